#include "platform/shell.h"
#include "platform/shellexec.h"
#include "platform/files.h"
#include "support/tree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kt;

TEST(ShellRunSplit, Cases)
{
    struct Case {
        QString command, file, parameters, folder, after;
    };
    const QString cwd = fs::currentFolder();
    const QList<Case> cases = {
        {"/games/game/hl.exe -game vantor -console", "/games/game/hl.exe", "-game vantor -console", "/games/game",
         "/games/game/hl.exe -game vantor -console"},
        // A game folder at the root keeps its separator.
        {"/hl.exe -game vantor", "/hl.exe", "-game vantor", "/", "/hl.exe -game vantor"},
        {"C:/hl.exe -x", "C:/hl.exe", "-x", "C:/", "C:/hl.exe -x"},
        // An empty command line setting.
        {"/games/game/hl.exe ", "/games/game/hl.exe", "", "/games/game", "/games/game/hl.exe "},
        // Leading blanks of the parameters go.
        {"/g/hl.exe    -game vantor", "/g/hl.exe", "-game vantor", "/g", "/g/hl.exe    -game vantor"},
        // A blank in the folder: where no longer head names a file, only the part before
        // the blank is the file.
        {"/my games/game/hl.exe -x", "/my", "games/game/hl.exe -x", "/", "/my games/game/hl.exe -x"},
        // Quotes are removed and the split comes after the closing one.
        {"\"/my games/hl.exe\" -game vantor", "/my games/hl.exe", "-game vantor", "/my games",
         "/my games/hl.exe -game vantor"},
        {"\"/my games/readme.txt\"", "/my games/readme.txt", "", "/my games", "/my games/readme.txt"},
        // No closing quote: the whole command is the file.
        {"\"/a b", "\"/a b", "", "\"", "\"/a b"},
        // No folder at all: the process's current folder.
        {"readme.txt", "readme.txt", "", cwd, "readme.txt"},
        {"/kitrack/readme.txt", "/kitrack/readme.txt", "", "/kitrack", "/kitrack/readme.txt"},
    };
    for (const Case &c : cases) {
        ShellSplit s = splitShellCommand(c.command);
        EXPECT_EQ(s.file, c.file) << c.command.toStdString();
        EXPECT_EQ(s.parameters, c.parameters) << c.command.toStdString();
        EXPECT_EQ(s.workingFolder, c.folder) << c.command.toStdString();
        EXPECT_EQ(s.command, c.after) << c.command.toStdString();
    }
}

namespace {

class RecordingLauncher : public Launcher {
public:
    int openResult = 42;
    bool startResult = true;
    QStringList calls;
    int shellOpen(const QString &file, const QString &params, const QString &folder, int mode) override
    {
        calls.append(QString("open|%1|%2|%3|%4").arg(file, params, folder).arg(mode));
        return openResult;
    }
    bool startProgram(const QString &commandLine, int mode, QString *error) override
    {
        calls.append(QString("start|%1|%2").arg(commandLine).arg(mode));
        if (!startResult && error)
            *error = "no such program";
        return startResult;
    }
};

// Waits for a file to appear and settle, as a detached program writes it.
QByteArray waitForFile(const QString &path)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QByteArray data = tree::readFile(path);
        if (data.contains("END"))
            return data;
        QThread::msleep(20);
    }
    return {};
}

}  // namespace

TEST(ShellRun, FallsBackToPlainStartAndRaisesWhenBothFail)
{
    RecordingLauncher rec;
    setLauncher(&rec);
    QString cmd = "\"/my games/hl.exe\" -game vantor";
    ShellRun(cmd, 4);
    EXPECT_EQ(cmd, "/my games/hl.exe -game vantor");  // the caller's text loses its quotes
    EXPECT_EQ(rec.calls, QStringList({"open|/my games/hl.exe|-game vantor|/my games|4"}));

    rec.calls.clear();
    rec.openResult = 2;
    cmd = "/games/hl.exe -console";
    ShellRun(cmd, 1);
    EXPECT_EQ(rec.calls, QStringList({"open|/games/hl.exe|-console|/games|1", "start|/games/hl.exe -console|1"}));

    rec.startResult = false;
    cmd = "/nothing/here.exe";
    EXPECT_THROW(ShellRun(cmd, 1), ShellRunError);
    setLauncher(nullptr);
}

TEST(ShellRun, RealLaunchPassesWordsAsPlainArguments)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    // A stand-in game that records its working folder and arguments.
    const QString script = "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo END; } > \"$(dirname \"$0\")/ran.txt\"\n";
    for (const QString &folder : {QString("game/"), QString("my games/game/")}) {
        tree::writeFile(root, folder + "hl.exe", script.toLocal8Bit());
        ::chmod(QFile::encodeName(root + folder + "hl.exe").constData(), 0755);
    }

    QString cmd = root + "game/hl.exe -game vantor ; rm -rf ~ $(touch " + root + "pwned)";
    ShellRun(cmd, 4);
    const QByteArray ran = waitForFile(root + "game/ran.txt");
    EXPECT_TRUE(ran.startsWith((root + "game\n").toLocal8Bit())) << ran.constData();
    EXPECT_TRUE(ran.contains("[-game]\n[vantor]\n[;]\n[rm]\n[-rf]\n[~]\n[$(touch")) << ran.constData();
    EXPECT_FALSE(tree::exists(root + "pwned"));

    // A game folder with a blank: the shell open fails, the plain start finds the program.
    cmd = root + "my games/game/hl.exe -game vantor";
    ShellRun(cmd, 4);
    const QByteArray ran2 = waitForFile(root + "my games/game/ran.txt");
    EXPECT_TRUE(ran2.contains("[-game]\n[vantor]\nEND")) << ran2.constData();

    cmd = root + "missing/hl.exe -game vantor";
    EXPECT_THROW(ShellRun(cmd, 4), ShellRunError);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
