// The game launch from game folders with hostile names: a stand-in hl.exe records its
// working folder and arguments. Nothing goes through a command shell: every argument
// arrives as a plain word and no "$(…)" or "`…`" is run.

#include "rig.h"

#include "catalogue/paths.h"
#include "platform/shell.h"
#include "platform/shellexec.h"
#include "ui/exit_window.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kt;
namespace tree = kt::tree;

namespace {

// Writes the working folder, a line end, then every argument ended by a NUL byte.
const QByteArray kStandIn = "#!/bin/sh\n"
                            "{ pwd; printf '%s\\0' \"$@\"; } > \"$KITRACK_LAUNCH_LOG.part\"\n"
                            "mv \"$KITRACK_LAUNCH_LOG.part\" \"$KITRACK_LAUNCH_LOG\"\n";

void writeProgram(const QString &path, const QByteArray &script)
{
    tree::writeFile(QString(), path, script);
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

struct Launched {
    QString folder;
    QStringList args;
    bool ok = false;
};

// Waits until the stand-in has written its log (it runs detached).
Launched waitForLaunch(const QString &log)
{
    Launched out;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && !QFile::exists(log))
        QThread::msleep(10);
    const QByteArray data = tree::readFile(log);
    const qsizetype nl = data.indexOf('\n');
    if (nl < 0)
        return out;
    out.ok = true;
    out.folder = QString::fromUtf8(data.left(nl));
    QByteArray rest = data.mid(nl + 1);
    if (rest.endsWith('\0'))
        rest.chop(1);
    if (!rest.isEmpty())
        for (const QByteArray &a : rest.split('\0'))
            out.args.append(QString::fromUtf8(a));
    QFile::remove(log);
    return out;
}

QStringList gameFolderNames()
{
    return {
        QStringLiteral("My Games"),
        QStringLiteral("Ünïcødé Gämes 游戏"),
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("semi;colon & amp | pipe"),
        QStringLiteral("$(touch pwned)"),
        QStringLiteral("`touch pwned`"),
        QStringLiteral("-rf --help"),
        QStringLiteral("%1 %L1 %s"),
        QString(127, QChar(0x00E4)) + QLatin1Char('x'),  // 255 bytes
    };
}

TEST(HostileLaunch, GameFoldersWithHostileNames)
{
    QTemporaryDir temp;
    const QString root = withTrailingSep(temp.path());
    const QString log = root + QStringLiteral("launch.log");
    qputenv("KITRACK_LAUNCH_LOG", QFile::encodeName(log));
    const QString commandLine =
        QStringLiteral("-game vantor +exec \"my cfg.cfg\" ; $(touch pwned) `touch pwned` -console");
    const QStringList words = {"-game", "vantor", "+exec", "my cfg.cfg", ";", "$(touch", "pwned)", "`touch", "pwned`",
                               "-console"};
    for (const QString &name : gameFolderNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString game = root + name + QLatin1Char('/');
        writeProgram(game + kGameExecutable, kStandIn);
        const QString M = game + QStringLiteral("vantor/");
        tree::makeDirs(M, "models");
        QString command = ui::ExitWindow::gameCommand(M, commandLine);
        ASSERT_NO_THROW(ShellRun(command, ShowNoActivate));
        const Launched l = waitForLaunch(log);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.folder, root + name);
        EXPECT_EQ(l.args, words);
    }
    for (const QString &rel : tree::allFiles(root))
        EXPECT_FALSE(rel == "pwned" || rel.endsWith("/pwned")) << rel.toStdString();
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
    qunsetenv("KITRACK_LAUNCH_LOG");
}

// An unquoted folder with a blank: whatever sits at the head before the blank is not
// what starts.
TEST(HostileLaunch, AFileAtTheHeadOfAFolderNameIsNotStarted)
{
    QTemporaryDir temp;
    const QString root = withTrailingSep(temp.path());
    const QString log = root + QStringLiteral("launch.log");
    qputenv("KITRACK_LAUNCH_LOG", QFile::encodeName(log));
    writeProgram(root + QStringLiteral("My Games/hl.exe"), kStandIn);
    writeProgram(root + QStringLiteral("My"), "#!/bin/sh\ntouch \"$KITRACK_LAUNCH_LOG.planted\"\n");
    QString command = ui::ExitWindow::gameCommand(root + QStringLiteral("My Games/vantor/"), "-game vantor");
    ShellRun(command, ShowNoActivate);
    const Launched l = waitForLaunch(log);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.folder, root + QStringLiteral("My Games"));
    EXPECT_EQ(l.args, QStringList({"-game", "vantor"}));
    EXPECT_FALSE(QFile::exists(log + ".planted"));
    qunsetenv("KITRACK_LAUNCH_LOG");
}

// The readme of a program folder with a blank is opened as one file.
TEST(HostileLaunch, ReadmeInAFolderWithBlanks)
{
    struct Recorder : Launcher {
        QStringList opened;
        int shellOpen(const QString &file, const QString &parameters, const QString &folder, int) override
        {
            opened.append(file + QLatin1Char('|') + parameters + QLatin1Char('|') + folder);
            return 42;
        }
        bool startProgram(const QString &, int, QString *) override { return false; }
    } recorder;
    QTemporaryDir temp;
    const QString P = withTrailingSep(temp.path()) + QStringLiteral("My Kitrack ; $(x)/");
    tree::writeFile(P, kReadmeFileName, "readme");
    setLauncher(&recorder);
    QString command = paths::readme(P);
    ShellRun(command, ShowNormal);
    setLauncher(nullptr);
    EXPECT_EQ(recorder.opened,
              QStringList{P + kReadmeFileName + QStringLiteral("||") + P.left(P.size() - 1)});
}

}  // namespace
