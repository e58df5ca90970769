#include "shell.h"

#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace kt {

namespace {

SystemLauncher g_system;
Launcher *g_launcher = nullptr;
FolderOpener g_folderOpener = nullptr;

QByteArray head(const QString &path, int bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
}

// A Windows program: a file that begins with the "MZ" mark of Windows executables.
bool isWindowsProgram(const QString &path) { return head(path, 2) == "MZ"; }

// A program of this system: executable, and a script or a binary. A document that only
// carries execute bits (as files copied from some disks do) is opened, not run.
bool isNativeProgram(const QFileInfo &info)
{
    if (!info.isExecutable())
        return false;
    const QByteArray h = head(info.filePath(), 4);
    return h.startsWith("#!") || h == "\x7f" "ELF";
}

QString wine() { return QStandardPaths::findExecutable(QStringLiteral("wine")); }

// The Wine prefix a Windows program lies in: the nearest folder above it that holds
// drive_c and system.reg (Wine's own names), without a trailing separator; empty
// when it lies in none. The path is tried as given first (a prefix whose drive_c links
// to another disk lies above the game only that way), then with its links resolved (a
// game reached through a link into a prefix).
QString winePrefixOf(const QString &program)
{
    const auto above = [](const QString &path) {
        if (path.isEmpty())
            return QString();
        QDir dir(QFileInfo(path).absolutePath());
        for (;;) {
            if (QFileInfo(dir.filePath(QStringLiteral("drive_c"))).isDir() &&
                QFileInfo(dir.filePath(QStringLiteral("system.reg"))).isFile())
                return dir.absolutePath();
            if (!dir.cdUp())
                return QString();
        }
    };
    const QString asGiven = above(QDir::cleanPath(program));
    return asGiven.isEmpty() ? above(QFileInfo(program).canonicalFilePath()) : asGiven;
}

struct Start {
    QString program;
    QStringList arguments;
    QString folder;  // empty: the program's own folder
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// How a program file starts: a Windows program through Wine, in the prefix it lies in
// (so a game in another prefix than the default one finds its own drive C:). Every
// program starts in `folder`, by default the folder it lies in. False when a Windows
// program cannot start for want of Wine.
bool prepare(const QString &file, const QStringList &args, const QString &folder, Start *out)
{
    const QFileInfo info(file);
    out->folder = folder.isEmpty() ? info.absolutePath() : folder;
    if (!isWindowsProgram(file)) {
        out->program = info.absoluteFilePath();
        out->arguments = args;
        return true;
    }
    out->program = wine();
    if (out->program.isEmpty())
        return false;
    out->arguments = QStringList{info.absoluteFilePath()} + args;
    if (const QString prefix = winePrefixOf(info.absoluteFilePath()); !prefix.isEmpty())
        out->environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    return true;
}

bool startDetached(const Start &start, QString *error)
{
    QProcess p;
    p.setProgram(start.program);
    p.setArguments(start.arguments);
    p.setWorkingDirectory(start.folder);
    p.setProcessEnvironment(start.environment);
    p.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (p.startDetached(&pid))
        return true;
    if (error)
        *error = p.errorString();
    return false;
}

// The file a path names, under its stored name: the game's files are found without
// regard to letter case, so a launch of .../hl.exe starts .../HL.EXE.
QString storedPath(const QString &path) { return fs::resolve(path); }

}  // namespace

Launcher &launcher() { return g_launcher ? *g_launcher : g_system; }

void setLauncher(Launcher *l) { g_launcher = l; }

int SystemLauncher::shellOpen(const QString &file, const QString &parameters, const QString &workingFolder,
                              int /*showMode*/)
{
    // Window states are the desktop's business here; the program asks for none.
    const QString path = storedPath(file);
    QFileInfo info(path);
    if (!info.exists())
        return 2;
    if (info.isDir())
        return 31;
    const QString folder = workingFolder.isEmpty() ? QString() : storedPath(workingFolder);
    const QStringList args = QProcess::splitCommand(parameters);
    if (isWindowsProgram(path) || isNativeProgram(info)) {
        Start start;
        if (!prepare(path, args, folder, &start))
            return 31;  // a Windows program and no Wine to run it
        return startDetached(start, nullptr) ? 42 : 5;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return 31;
    Start start;
    start.program = opener;
    start.arguments = QStringList{info.absoluteFilePath()};
    start.folder = folder;
    return startDetached(start, nullptr) ? 42 : 31;
}

bool SystemLauncher::startProgram(const QString &commandLine, int /*showMode*/, QString *error)
{
    // An unquoted program path may hold blanks: as the desktop does, the longest head of
    // the command that names an existing file (in any letter case) is the program, the
    // rest its arguments.
    QStringList words;
    for (qsizetype i = commandLine.size(); i > 0; i = commandLine.lastIndexOf(QLatin1Char(' '), i - 1)) {
        const QString head = commandLine.left(i);
        if (!head.startsWith(QLatin1Char('"')) && fs::isFile(head)) {
            words = QStringList{storedPath(head)} + QProcess::splitCommand(commandLine.mid(i));
            break;
        }
        if (i == 0)
            break;
    }
    if (words.isEmpty())
        words = QProcess::splitCommand(commandLine);
    if (words.isEmpty()) {
        if (error)
            *error = QStringLiteral("The command is empty.");
        return false;
    }
    const QString head = words.takeFirst();
    Start start;
    if (fs::isFile(head)) {
        // A program named by its path starts in its own folder, as the shell open does.
        if (!prepare(storedPath(head), words, QString(), &start)) {
            if (error)
                *error = QStringLiteral("Wine is needed to run this Windows program; it is not installed.");
            return false;
        }
    } else {
        // A bare program name: found on the search path, started in the current folder.
        start.program = head;
        start.arguments = words;
    }
    return startDetached(start, error);
}

void setFolderOpener(FolderOpener opener) { g_folderOpener = opener; }

bool SystemLauncher::openFolder(const QString &folder, QString *error)
{
    const QString path = storedPath(folder);
    if (!fs::isDir(path)) {
        if (error)
            *error = QStringLiteral("The folder %1 is not there.").arg(folder);
        return false;
    }
    if (g_folderOpener) {
        if (g_folderOpener(path))
            return true;
        if (error)
            *error = QStringLiteral("The desktop has no program to show the folder %1 with.").arg(path);
        return false;
    }
    Start start;
    start.program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (start.program.isEmpty()) {
        if (error)
            *error = QStringLiteral("The desktop has no program to show folders with (xdg-open is not installed).");
        return false;
    }
    start.arguments = QStringList{path};
    start.folder = path;
    return startDetached(start, error);
}

}  // namespace kt
