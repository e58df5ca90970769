// A game inside a Wine prefix, started through Run VTM with the real Wine and a small
// Windows stand-in game: Wine runs in the game's own prefix (not the default one), so
// the game sees its own folder on that prefix's drive C:, whichever way it starts.

#include "support/game_stand_in.h"
#include "support/tree.h"
#include "support/window_test.h"

#include "catalogue/paths.h"
#include "discovery/discovery.h"
#include "platform/shell.h"
#include "ui/exit_window.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace kt;
using kt::test::click;
using kt::test::whenVisible;

namespace {

// Runs a Wine tool to its end (at most `seconds`); gives its output on failure.
bool runWineTool(const QString &program, const QStringList &args, int seconds, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ended = p.waitForStarted(30000) && p.waitForFinished(seconds * 1000);
    if (!ended)
        p.kill(), p.waitForFinished(5000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ended && p.exitStatus() == QProcess::NormalExit;
}

class WineLaunchTest : public kt::test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        setLauncher(nullptr);  // the real launcher, and the real Wine
        wine = QStandardPaths::findExecutable("wine");
        wineboot = QStandardPaths::findExecutable("wineboot");
        wineserver = QStandardPaths::findExecutable("wineserver");
        if (wine.isEmpty() || wineboot.isEmpty() || wineserver.isEmpty())
            GTEST_SKIP() << "Wine is not installed (scripts/setup installs it)";
        if (kt::test::windowsGamePath().isEmpty())
            GTEST_SKIP() << "no MinGW compiler was found to build the Windows stand-in game";

        // A home of our own, so nothing touches the player's ~/.wine, and a prefix where
        // players keep them: below a dot folder, with a blank in its name.
        home = inst.root() + "home";
        prefix = home + "/.local/share/wineprefixes/game prefix";
        QDir().mkpath(prefix);
        for (const char *name : {"HOME", "WINEPREFIX", "WINEDLLOVERRIDES", "WINEDEBUG", "DISPLAY", "WAYLAND_DISPLAY"})
            saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("WINEPREFIX");  // Wine's default would be $HOME/.wine: not the game's prefix
        qputenv("WINEDLLOVERRIDES", "mscoree,mshtml=");  // no .NET or browser installers
        qputenv("WINEDEBUG", "-all");
        qunsetenv("DISPLAY");  // a console game needs no windows
        qunsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override
    {
        // Stop whatever still runs in the prefix, so its folder can go.
        if (!prefix.isEmpty() && !wineserver.isEmpty()) {
            qputenv("WINEPREFIX", QFile::encodeName(prefix));
            runWineTool(wineserver, {"-k"}, 60, nullptr);
            runWineTool(wineserver, {"-w"}, 120, nullptr);
        }
        for (const Saved &s : saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
        WindowTest::TearDown();
    }

    // Makes the prefix (the first run of Wine in it takes a while) and waits until
    // Wine has written it out.
    ::testing::AssertionResult makePrefix()
    {
        qputenv("WINEPREFIX", QFile::encodeName(prefix));
        QString out;
        const bool booted = runWineTool(wineboot, {"-i"}, 900, &out);
        QString waitOut;
        const bool settled = runWineTool(wineserver, {"-w"}, 600, &waitOut);
        qunsetenv("WINEPREFIX");
        if (!booted || !settled || !QFileInfo(prefix + "/drive_c").isDir() ||
            !QFileInfo(prefix + "/system.reg").isFile())
            return ::testing::AssertionFailure() << "wineboot did not make the prefix: " << out.toStdString()
                                                 << waitOut.toStdString();
        return ::testing::AssertionSuccess();
    }

    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved;
    const tree::Installation inst;
    QString wine, wineboot, wineserver, home, prefix;
    Session session;
};

// One prefix serves both ways of starting the game, also once its drive_c is a link.
TEST_F(WineLaunchTest, GameInAPrefixStartsThereInItsOwnFolder)
{
    ASSERT_TRUE(makePrefix());
    const QString game = prefix + "/drive_c/Program Files/Game/";
    const QString exe = game + kGameExecutable;
    QDir().mkpath(game + "vantor/models");
    ASSERT_TRUE(QFile::copy(kt::test::windowsGamePath(), exe));
    const QString inGame = "C:\\Program Files\\Game";
    const QStringList words = {"-game", "vantor", "-console"};

    // Run VTM in the exit window: the shell open.
    session.settings.modFolder = game + "vantor/";
    session.settings.commandLine = "-game vantor -console";
    ui::ExitWindow w(session, ui::ExitWindow::Hooks{{}, {}, {}, [] { endProgram(); }});
    whenVisible(&w, [&] { click(&w, "cmdrun"); });
    w.showModally();
    EXPECT_TRUE(ui::MessageBox::answered().isEmpty());
    QList<kt::test::Launch> runs = kt::test::waitForLaunches(exe, 1, 600);
    ASSERT_EQ(runs.size(), 1) << "the game never wrote its log";
    EXPECT_EQ(runs[0].folder, inGame);
    EXPECT_EQ(runs[0].args, words);

    // The plain program start, the fallback way: the same prefix and folder, not the
    // process's current folder (which Wine would show as Z:\...).
    QString error;
    ASSERT_TRUE(kt::launcher().startProgram(ui::ExitWindow::gameCommand(session.M(), session.settings.commandLine),
                                        ShowNoActivate, &error))
        << error.toStdString();
    runs = kt::test::waitForLaunches(exe, 2, 600);
    ASSERT_EQ(runs.size(), 2) << "the game never wrote its log";
    EXPECT_EQ(runs[1].folder, inGame);
    EXPECT_EQ(runs[1].args, words);

    // Neither start made Wine's default prefix in the home folder.
    EXPECT_FALSE(QFileInfo::exists(home + "/.wine"));

    // The prefix's drive_c moved to another disk and linked back: discovery gives the mod
    // folder below the prefix, and the game started from there still runs in the prefix.
    qputenv("WINEPREFIX", QFile::encodeName(prefix));
    runWineTool(wineserver, {"-w"}, 120, nullptr);
    qunsetenv("WINEPREFIX");
    const QString disk = inst.root() + "disk/";
    QDir().mkpath(disk);
    ASSERT_TRUE(QDir().rename(prefix + "/drive_c", disk + "drive_c"));
    ASSERT_TRUE(QFile::link(disk + "drive_c", prefix + "/drive_c"));

    const discovery::Found found = discovery::discover(home);
    ASSERT_EQ(found.modFolders, QStringList{game + "vantor"});
    EXPECT_EQ(found.driveCs, QStringList{prefix + "/drive_c"});

    session.settings.modFolder = found.modFolders.first() + "/";
    kt::test::freshStart();  // the first window's run ended the program
    ui::ExitWindow again(session, ui::ExitWindow::Hooks{{}, {}, {}, [] { endProgram(); }});
    whenVisible(&again, [&] { click(&again, "cmdrun"); });
    again.showModally();
    EXPECT_TRUE(ui::MessageBox::answered().isEmpty());
    runs = kt::test::waitForLaunches(exe, 3, 600);
    ASSERT_EQ(runs.size(), 3) << "the game never wrote its log";
    EXPECT_EQ(runs[2].folder, inGame);
    EXPECT_FALSE(QFileInfo::exists(home + "/.wine"));
}

}  // namespace
