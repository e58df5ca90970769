#pragma once
// launchCommand: every launch of the program goes through here (the game, the readme).

#include <QString>

#include <stdexcept>

namespace kt {

// Raised when neither the shell open nor the plain program start worked.
class LaunchError : public std::runtime_error {
public:
    LaunchError(const QString &command, const QString &reason);
    QString command;
    QString reason;
};

// How launchCommand splits a command; exposed for tests. An unquoted command is split at
// the end of its longest head that names an existing file, otherwise at its first blank.
struct ShellSplit {
    QString command;        // the command after quote removal
    QString file;
    QString parameters;
    QString workingFolder;
};
ShellSplit splitShellCommand(const QString &command);

// Opens the file at the head of `command` with the rest as parameters, in the file's
// folder; falls back to starting the whole command as a program. A command that
// begins with a double quote loses its quotes in the caller's text too. Throws
// LaunchError when both ways fail.
void launchCommand(QString &command, int showMode);

}  // namespace kt
