#include "shellexec.h"

#include "files.h"
#include "shell.h"

namespace kt {

LaunchError::LaunchError(const QString &cmd, const QString &why)
    : std::runtime_error(cmd.toStdString() + ": " + why.toStdString()), command(cmd), reason(why)
{
}

ShellSplit splitShellCommand(const QString &input)
{
    // Positions below count from 1, as in the description of the command line.
    ShellSplit out;
    QString cmd = input;
    qsizetype s = 0;
    if (cmd.startsWith(QLatin1Char('"'))) {
        qsizetype q = cmd.indexOf(QLatin1Char('"'), 1) + 1;  // 1-based, 0 when not found
        if (q > 0) {
            cmd = cmd.mid(1, q - 2) + cmd.mid(q);
            s = q - 1;
        }
    } else {
        s = cmd.indexOf(QLatin1Char(' ')) + 1;
        // A path with blanks that nobody quoted (a game or program folder such as
        // "My Games"): the longest head of the command that names an existing file is
        // the file, so neither a missing "My" nor a planted one is opened in its place.
        // Where no head names a file, the first blank splits as before.
        if (s > 0) {
            for (qsizetype i = cmd.size(); i >= s; i = cmd.lastIndexOf(QLatin1Char(' '), i - 1)) {
                if (fs::isFile(cmd.left(i))) {
                    s = i + 1;
                    break;
                }
            }
        }
    }
    if (s == 0)
        s = cmd.size() + 1;

    qsizetype b = 0;
    for (qsizetype i = s - 1; i >= 1; --i) {
        if (cmd[i - 1] == QLatin1Char('/')) {
            b = i;
            break;
        }
    }
    if (b > 0)
        out.workingFolder = (b == 1 || cmd[b - 2] == QLatin1Char(':')) ? cmd.left(b) : cmd.left(b - 1);
    else
        out.workingFolder = fs::currentFolder();

    out.command = cmd;
    out.file = cmd.left(s - 1);
    QString params = cmd.mid(s - 1);
    qsizetype lead = 0;
    while (lead < params.size() && params[lead] == QLatin1Char(' '))
        ++lead;
    out.parameters = params.mid(lead);
    return out;
}

void launchCommand(QString &command, int showMode)
{
    const ShellSplit split = splitShellCommand(command);
    command = split.command;
    if (launcher().shellOpen(split.file, split.parameters, split.workingFolder, showMode) >= 32)
        return;
    QString error;
    if (!launcher().startProgram(command, showMode, &error))
        throw LaunchError(command, error.isEmpty() ? QStringLiteral("The program could not be started.") : error);
}

}  // namespace kt
