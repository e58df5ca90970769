#include "shell.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kt {

namespace {

SystemLauncher g_system;
Launcher *g_launcher = nullptr;

// A Windows program: a file that begins with the "MZ" mark of Windows executables.
bool isWindowsProgram(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(2) == "MZ";
}

QString wine() { return QStandardPaths::findExecutable(QStringLiteral("wine")); }

bool startDetached(const QString &program, const QStringList &args, const QString &folder, QString *error)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(folder);
    p.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (p.startDetached(&pid))
        return true;
    if (error)
        *error = p.errorString();
    return false;
}

}  // namespace

Launcher &launcher() { return g_launcher ? *g_launcher : g_system; }

void setLauncher(Launcher *l) { g_launcher = l; }

int SystemLauncher::shellOpen(const QString &file, const QString &parameters, const QString &workingFolder,
                              int /*showMode*/)
{
    // Window states are the desktop's business here; the program asks for none.
    QFileInfo info(file);
    if (!info.exists())
        return 2;
    if (info.isDir())
        return 31;
    const QStringList args = QProcess::splitCommand(parameters);
    if (isWindowsProgram(file)) {
        const QString w = wine();
        if (w.isEmpty())
            return 31;
        return startDetached(w, QStringList{info.absoluteFilePath()} + args, workingFolder, nullptr) ? 42 : 5;
    }
    if (info.isExecutable())
        return startDetached(info.absoluteFilePath(), args, workingFolder, nullptr) ? 42 : 5;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return 31;
    return startDetached(opener, {info.absoluteFilePath()}, workingFolder, nullptr) ? 42 : 31;
}

bool SystemLauncher::startProgram(const QString &commandLine, int /*showMode*/, QString *error)
{
    // An unquoted program path may hold blanks: as the desktop does, the longest head of
    // the command that names an existing file is the program, the rest its arguments.
    QStringList words;
    for (qsizetype i = commandLine.size(); i > 0; i = commandLine.lastIndexOf(QLatin1Char(' '), i - 1)) {
        const QString head = commandLine.left(i);
        if (!head.startsWith(QLatin1Char('"')) && QFileInfo(head).isFile()) {
            words = QStringList{head} + QProcess::splitCommand(commandLine.mid(i));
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
    QString program = words.takeFirst();
    if (isWindowsProgram(program)) {
        const QString w = wine();
        if (!w.isEmpty()) {
            words.prepend(program);
            program = w;
        }
    }
    return startDetached(program, words, QString(), error);
}

}  // namespace kt
