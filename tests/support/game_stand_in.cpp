/*
 * Provides a shell script to launch in place of the game and reads back what it logged. Each run
 * appends its working folder and arguments to launch.log beside the program, and launches() parses
 * that log into records, oldest first.
 */
#include "game_stand_in.h"

#include "tree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

namespace kt::test {

// The script finds the log through $0, so the working folder it is started in does not matter.
void writeGameScript(const QString &path)
{
    // One group with one redirection: the record is appended as a whole.
    tree::writeFile(QString(), path,
                    "#!/bin/sh\n"
                    "log=\"$(dirname -- \"$0\")/launch.log\"\n"
                    "{ printf 'run\\ncwd %s\\n' \"$(pwd)\"; for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; "
                    "printf 'end\\n'; } >> \"$log\"\n");
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

QString windowsGamePath()
{
#ifdef KITRACK_WINDOWS_GAME
    return QStringLiteral(KITRACK_WINDOWS_GAME);
#else
    return QString();
#endif
}

QString launchLog(const QString &program) { return QFileInfo(program).absolutePath() + QStringLiteral("/launch.log"); }

QList<Launch> launches(const QString &program)
{
    QList<Launch> out;
    Launch current;
    // True between run and end. A record still being written is left out, and a new run line
    // discards an unfinished one.
    bool open = false;
    const QList<QByteArray> lines = tree::readFile(launchLog(program)).split('\n');
    for (const QByteArray &raw : lines) {
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line == QLatin1String("run")) {
            current = Launch();
            open = true;
        } else if (open && line.startsWith(QLatin1String("cwd "))) {
            current.folder = line.mid(4);
        } else if (open && line.startsWith(QLatin1String("arg "))) {
            // An empty argument is logged as the bare prefix and comes back as an empty string.
            current.args.append(line.mid(4));
        } else if (open && line == QLatin1String("end")) {
            out.append(current);
            open = false;
        }
    }
    return out;
}

// On timeout it returns what is there, so the result can hold fewer than `count` records; it can
// also hold more.
QList<Launch> waitForLaunches(const QString &program, int count, int seconds)
{
    // The stand-in runs detached: look until its record is complete.
    QDeadlineTimer deadline(qint64(seconds) * 1000);
    QList<Launch> seen = launches(program);
    while (seen.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
        seen = launches(program);
    }
    return seen;
}

}  // namespace kt::test
