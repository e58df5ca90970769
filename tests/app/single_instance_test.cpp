// One program at a time on a program folder: a second kitrack hands its arguments to
// the running window and ends; kitrack-add and kitrack-defaults refuse while the window
// holds the folder. The real programs, started as a player starts them.

#include "app/single_instance.h"
#include "platform/folder_lock.h"
#include "tools/run_tool.h"
#include "support/tree.h"
#include "support/window_test.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

using namespace kt;
using namespace kt::test;

namespace {

class OneAtATime : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        inst.makePlayed();
        // The program as the player has it: the executable in its program folder.
        exe = inst.P() + "kitrack";
        ASSERT_TRUE(QFile::copy(KITRACK_EXE, exe));
        folder = QDir::cleanPath(inst.P());
    }

    // Starts the copied kitrack with `args` in `workingFolder`; waits (serving this
    // process's events) until it ends. Returns its exit code, -1 when it did not end.
    int runSecond(const QStringList &args, const QString &workingFolder)
    {
        QProcess p;
        p.setWorkingDirectory(workingFolder);
        p.start(exe, args);
        if (!p.waitForStarted() || !waitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    tree::Installation inst;
    QString exe, folder;
};

TEST_F(OneAtATime, ASecondStartHandsItsArgumentsToTheWindowAndEnds)
{
    app::SingleInstance first(folder);
    ASSERT_TRUE(first.claim());
    QWidget window;
    window.show();
    first.setWindow(&window);
    QSignalSpy received(&first, &app::SingleInstance::argumentsReceived);

    const QString downloads = inst.root() + "Downloads";
    tree::makeDirs(inst.root(), "Downloads");
    EXPECT_EQ(runSecond({"Desert M4.zip", "/elsewhere/knife pack.7z"}, downloads), 0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toStringList(), QStringList({downloads + "/Desert M4.zip", "/elsewhere/knife pack.7z"}));

    // No arguments at all: the window comes to the front all the same.
    EXPECT_EQ(runSecond({}, downloads), 0);
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[1][0].toStringList(), QStringList());
}

TEST_F(OneAtATime, TheToolsRefuseWhileTheWindowHoldsTheFolder)
{
    {
        app::SingleInstance window(folder);
        ASSERT_TRUE(window.claim());
        const ToolRun add = runTool(KITRACK_ADD_EXE, {"--program-folder", folder, inst.root() + "nothing.zip"});
        EXPECT_EQ(add.code, 1);
        EXPECT_TRUE(add.err.contains("kitrack-add: Kitrack is running on the program folder " + folder))
            << add.err.toStdString();
        const ToolRun defaults = runTool(KITRACK_DEFAULTS_EXE, {folder, inst.M()});
        EXPECT_EQ(defaults.code, 1);
        EXPECT_TRUE(defaults.err.contains("kitrack-defaults: Kitrack is running on the program folder"))
            << defaults.err.toStdString();
        EXPECT_EQ(defaults.out, QString());  // nothing copied
        // A second window on another program folder is no trouble.
        tree::Installation other;
        app::SingleInstance elsewhere(QDir::cleanPath(other.P()));
        EXPECT_TRUE(elsewhere.claim());
    }
    // Once the window has gone the tools work again.
    const ToolRun defaults = runTool(KITRACK_DEFAULTS_EXE, {folder, inst.M()});
    EXPECT_FALSE(defaults.err.contains("Kitrack is running")) << defaults.err.toStdString();
    // And a lock left by a tool that was killed is taken over.
    ProgramFolderLock lock(folder);
    EXPECT_TRUE(lock.tryLock());
}

TEST_F(OneAtATime, TwoRealStartsLeaveOneWindow)
{
    QProcess first;
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted());
    // The first has the folder once it listens on the folder's socket.
    ASSERT_TRUE(waitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(ProgramFolderLock::keyFor(folder));
            return probe.waitForConnected(100);
        },
        30000));
    EXPECT_EQ(runSecond({}, inst.root()), 0);
    EXPECT_EQ(first.state(), QProcess::Running);  // the first window stays
    first.terminate();
    first.waitForFinished(10000);
    if (first.state() != QProcess::NotRunning) {
        first.kill();
        first.waitForFinished();
    }
}

}  // namespace
