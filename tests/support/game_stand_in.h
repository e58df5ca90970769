#pragma once
// Stand-in games for the launch tests. Each appends one record to launch.log beside
// itself for every start: its working folder and its arguments. The record format is
// the same for the script and the Windows program (windows_game.c):
//     run / cwd <folder> / arg <argument>... / end    (one per line)

#include <QList>
#include <QString>
#include <QStringList>

namespace kt::test {

// Writes a shell script stand-in to `path` (any name, such as HL.EXE), executable.
void writeGameScript(const QString &path);
// The Windows stand-in built with the tests, or empty when no MinGW compiler was found.
QString windowsGamePath();

struct Launch {
    QString folder;
    QStringList args;
};
// The complete records of the log beside the stand-in at `program`, oldest first.
QList<Launch> launches(const QString &program);
// Waits until the log beside `program` holds `count` complete records, at most
// `seconds`, and gives what is there by then.
QList<Launch> waitForLaunches(const QString &program, int count = 1, int seconds = 60);
QString launchLog(const QString &program);

}  // namespace kt::test
