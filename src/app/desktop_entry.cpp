/*
 * Builds the text of a desktop menu entry for one program folder and writes or deletes the file
 * that holds it. The folder path is the only key: with trailing slashes cut, it goes into the
 * entry's lines and, hashed, into the file name. Installing and removing both derive that name
 * afresh from the path, so nothing is remembered between calls. Removal therefore finds an entry
 * only when given the same folder path it was installed with.
 */
#include "desktop_entry.h"

#include "platform/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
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
    QString quoted;
    for (const QChar c : s) {
        // A backslash ends up escaped twice: doubled here, then doubled again by escapeValue, so
        // one in the path becomes four in the file. Likewise a$b becomes a\$b here and a\\$b in
        // the file.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        // A lone percent sign would start a field code such as %F, so "50%" is written as "50%%".
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString folderWithoutSep(const QString &P)
{
    QString folder = P;
    // "/opt/kit//" becomes "/opt/kit"; the size test keeps the root "/" from shrinking to an empty
    // path.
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
            QStringLiteral("application/x-xz-compressed-tar")};
}

QString applicationsFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored like an unset one, since it would make the folder depend on the
    // working directory.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/applications");
}

QString desktopEntryPath(const QString &P)
{
    // Trailing slashes are cut before hashing, so "/opt/kit" and "/opt/kit/" share one entry.
    // Changing the hash or its length would orphan entries already installed.
    const QByteArray hash = QCryptographicHash::hash(folderWithoutSep(P).toUtf8(), QCryptographicHash::Sha1).toHex();
    return applicationsFolder() + QLatin1Char('/') + kAppId + QLatin1Char('-') + QString::fromLatin1(hash.left(12)) +
           QStringLiteral(".desktop");
}

QString desktopEntryText(const QString &P, QString *error)
{
    const QString folder = folderWithoutSep(P);
    if (folder.contains(QLatin1Char('\n')) || folder.contains(QLatin1Char('\r'))) {
        if (error)
            *error = QStringLiteral("The program folder's path holds a line break, which a menu entry cannot hold. "
                                    "Move the program folder to a path without one.");
        return {};
    }
    const QString program = folder + QStringLiteral("/kitrack");
    // Only Exec needs the argument quoting, applied before the value escaping; the other paths
    // take the escaping alone. %F is appended last, outside the quotes, so its percent sign is not
    // doubled.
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
        QStringLiteral("Icon=") + escapeValue(folder + QStringLiteral("/desktop/") + kAppId + QStringLiteral(".svg")),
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
    const QString text = desktopEntryText(P, error);
    // A built entry is never empty, so empty text can only mean a refused path, and the reason is
    // already in the error.
    if (text.isEmpty())
        return false;
    const QString folder = applicationsFolder();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("The folder %1 could not be made (%2). Check that it can be written.")
                     .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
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
    // An entry that is already gone counts as removed, so a repeated call succeeds.
    if (!file.exists() || file.remove())
        return true;
    *error = QStringLiteral("The menu entry %1 could not be removed (%2). Remove the file by hand.")
                 .arg(path, file.errorString());
    return false;
}

}  // namespace kt::app
