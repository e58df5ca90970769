/*
 * Builds a freedesktop menu entry for one program folder and writes it to or removes it from the
 * user's data folder. The paths and the text are worked out from the program folder path, the
 * environment and the icon files found, so installing and removing reach the same file without
 * stored state. Installing goes in a fixed order: text, applications folder, icon if none is
 * there, entry last. A failure at one step ends the install with a message, and what earlier steps
 * made stays.
 */
#include "desktop_entry.h"

#include "platform/files.h"
#include "ui/picture_store.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QIcon>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

namespace kt::app {

namespace {

// A string value of a desktop file: backslashes and control characters escaped.
QString escapeValue(const QString &s)
{
    QString out;
    for (const QChar c : s) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

// One argument of an Exec line, quoted so blanks and the reserved characters stay in it.
QString execArgument(const QString &s)
{
    // Quoting comes first and escapeValue runs on the result, because a reader undoes the two in
    // the opposite order. A folder "/a$b" becomes "/a\$b" here and "/a\\$b" in the file; one
    // backslash in the path ends up as four.
    QString quoted;
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        // A single percent sign would start a field code such as %F, so a literal one is doubled.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString folderWithoutSep(const QString &P)
{
    QString folder = P;
    // The size check keeps the root folder "/" from becoming empty.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

}  // namespace

QStringList archiveMimeTypes()
{
    return {QStringLiteral("application/zip"),
            QStringLiteral("application/x-7z-compressed"),
            QStringLiteral("application/vnd.rar"),
            QStringLiteral("application/x-tar"),
            QStringLiteral("application/x-compressed-tar"),
            QStringLiteral("application/x-bzip-compressed-tar"),
            QStringLiteral("application/x-xz-compressed-tar"),
            QStringLiteral("application/x-lzma-compressed-tar"),
            QStringLiteral("application/zstd"),
            QStringLiteral("application/x-zstd-compressed-tar")};
}

QString applicationsFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an unset one, as the base directory specification
    // asks.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/applications");
}

QString entryIconPath(const QString &P)
{
    const QString own = folderWithoutSep(P) + QStringLiteral("/desktop/") + kAppId + QStringLiteral(".svg");
    if (fs::isFile(own))
        return own;
    // The path() call drops the last part: ".../share/applications" gives ".../share", the parent
    // of the icon theme.
    return QFileInfo(applicationsFolder()).path() + QStringLiteral("/icons/hicolor/256x256/apps/") + kAppId +
           QStringLiteral(".png");
}

QString desktopEntryPath(const QString &P)
{
    // The trailing separator is cut before hashing, so "/opt/k/" and "/opt/k" name the same entry.
    // Changing the hash or its length of 12 hex digits would leave entries already installed
    // unfindable for removal.
    const QByteArray hash = QCryptographicHash::hash(folderWithoutSep(P).toUtf8(), QCryptographicHash::Sha1).toHex();
    return applicationsFolder() + QLatin1Char('/') + kAppId + QLatin1Char('-') + QString::fromLatin1(hash.left(12)) +
           QStringLiteral(".desktop");
}

QString desktopEntryText(const QString &P, QString *error)
{
    const QString folder = folderWithoutSep(P);
    // Each key takes one line, so a break in the path would end the value early and start a bogus
    // line.
    if (folder.contains(QLatin1Char('\n')) || folder.contains(QLatin1Char('\r'))) {
        if (error)
            *error = QStringLiteral("The program folder's path holds a line break, which a menu entry cannot hold. "
                                    "Move the program folder to a path without one.");
        return {};
    }
    const QString program = folder + QStringLiteral("/kitrack");
    // Only Exec gets argument quoting; TryExec, Path and Icon are plain strings and are just
    // escaped. The %F stands outside the quotes, where the desktop replaces it with the chosen
    // files.
    QStringList lines = {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Version=1.0"),
        QStringLiteral("Name=VTM Kitrack"),
        QStringLiteral("GenericName=Weapon set manager"),
        QStringLiteral("Comment=Choose the weapon models and fire sounds of VTM"),
        QStringLiteral("Exec=") + escapeValue(execArgument(program)) + QStringLiteral(" %F"),
        QStringLiteral("TryExec=") + escapeValue(program),
        QStringLiteral("Path=") + escapeValue(folder),
        QStringLiteral("Icon=") + escapeValue(entryIconPath(P)),
        QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=Game;"),
        QStringLiteral("Keywords=weapons;models;sounds;mod;"),
        QStringLiteral("MimeType=") + archiveMimeTypes().join(QLatin1Char(';')) + QLatin1Char(';'),
        QStringLiteral("StartupNotify=true"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool installDesktopEntry(const QString &P, QString *error)
{
    // Made before anything touches the disk, so a refused path leaves no folder or icon behind.
    // Unlike there, error must not be null here.
    const QString text = desktopEntryText(P, error);
    if (text.isEmpty())
        return false;
    const QString folder = applicationsFolder();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("The folder %1 could not be made (%2). Check that it can be written.")
                     .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A program folder without its desktop files (a copy of the program alone, a build
    // tree): the program paints its icon where the entry looks for it.
    if (const QString icon = entryIconPath(P); !fs::isFile(icon)) {
        // Reached only when no icon file exists, so one painted earlier is kept. It is written
        // before the entry, which therefore never appears after a failed icon write.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ui::PictureStore::iconPicture(256).toImage().save(&buffer, "PNG");
        const QString iconFolder = QFileInfo(icon).path();
        // A folder that cannot be made is turned into a failed WriteResult, so one check below
        // reports both cases.
        const fs::WriteResult w =
            QDir().mkpath(iconFolder) ? fs::writeWholeFile(icon, png, true) : fs::WriteResult{false, QString::fromLocal8Bit(std::strerror(errno)), errno};
        if (!w.ok) {
            *error = QStringLiteral("The menu entry's icon %1 could not be written (%2). Check that the folder can be "
                                    "written.")
                         .arg(icon, w.error);
            return false;
        }
    }
    const fs::WriteResult r = fs::writeWholeFile(desktopEntryPath(P), text.toUtf8(), true);
    if (!r.ok) {
        *error = QStringLiteral("The menu entry %1 could not be written (%2). Check that the folder can be written.")
                     .arg(desktopEntryPath(P), r.error);
        return false;
    }
    return true;
}

bool removeDesktopEntry(const QString &P, QString *error)
{
    const QString path = desktopEntryPath(P);
    QFile file(path);
    // An entry that is already missing counts as removed, and error stays untouched.
    if (!file.exists() || file.remove())
        return true;
    *error = QStringLiteral("The menu entry %1 could not be removed (%2). Remove the file by hand.")
                 .arg(path, file.errorString());
    return false;
}

}  // namespace kt::app
