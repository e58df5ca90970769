#include "catalogue/paths.h"
#include "platform/shell.h"
#include "platform/shellexec.h"
#include "platform/files.h"
#include "support/game_stand_in.h"
#include "support/stand_ins.h"
#include "support/tree.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kt;

TEST(LaunchCommandSplit, Cases)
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

TEST(LaunchCommand, FallsBackToPlainStartAndRaisesWhenBothFail)
{
    test::RecordingLauncher rec;
    setLauncher(&rec);
    QString cmd = "\"/my games/hl.exe\" -game vantor";
    launchCommand(cmd, 4);
    EXPECT_EQ(cmd, "/my games/hl.exe -game vantor");  // the caller's text loses its quotes
    EXPECT_EQ(rec.calls, QStringList({"open|/my games/hl.exe|-game vantor|/my games|4"}));

    rec.calls.clear();
    rec.openResult = 2;
    cmd = "/games/hl.exe -console";
    launchCommand(cmd, 1);
    EXPECT_EQ(rec.calls, QStringList({"open|/games/hl.exe|-console|/games|1", "start|/games/hl.exe -console|1"}));

    rec.startWorks = false;
    cmd = "/nothing/here.exe";
    EXPECT_THROW(launchCommand(cmd, 1), LaunchError);
    setLauncher(nullptr);
}

// The real launcher with a stand-in game: the words of the command line arrive as plain
// arguments (no shell ever sees them), the game is found in any letter case and started
// under its stored name, and both ways start it in its own folder.
TEST(LaunchCommand, RealLaunchFindsTheGameInAnyCaseAndStartsItInItsFolder)
{
    const tree::Installation inst;
    const QString root = inst.root();
    const struct {
        QString game;  // as stored on disk
        QString command;
        QStringList words;
    } cases[] = {
        {"game/hl.exe", root + "game/hl.exe -game vantor ; rm -rf ~ $(touch pwned)",
         {"-game", "vantor", ";", "rm", "-rf", "~", "$(touch", "pwned)"}},
        {"upper/HL.EXE", root + "upper/hl.exe -game vantor", {"-game", "vantor"}},
        {"Mixed Case/Hl.exe", root + "mixed case/hl.exe -console", {"-console"}},
        {"my games/game/hl.exe", root + "my games/game/hl.exe -game vantor", {"-game", "vantor"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.game.toStdString());
        const QString game = root + c.game;
        const QString folder = game.left(game.lastIndexOf('/'));
        test::writeGameScript(game);
        // The shell open, as Run VTM uses it.
        QString cmd = c.command;
        ASSERT_NO_THROW(launchCommand(cmd, 4));
        QList<test::Launch> runs = test::waitForLaunches(game, 1);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].folder, folder);
        EXPECT_EQ(runs[0].args, c.words);
        // The plain program start, the fallback: the same, not the process's folder.
        QString error;
        ASSERT_TRUE(launcher().startProgram(c.command, 4, &error)) << error.toStdString();
        runs = test::waitForLaunches(game, 2);
        ASSERT_EQ(runs.size(), 2);
        EXPECT_EQ(runs[1].folder, folder);
        EXPECT_EQ(runs[1].args, c.words);
    }
    for (const QString &rel : tree::allFiles(root))
        EXPECT_FALSE(rel.endsWith("pwned")) << rel.toStdString();

    QString cmd = root + "missing/hl.exe -game vantor";
    EXPECT_THROW(launchCommand(cmd, 4), LaunchError);
}

// A text file that merely carries execute rights (as files copied from some disks do)
// is a document: the shell open hands it to the desktop's opener rather than running it.
TEST(LaunchCommand, ADocumentWithExecuteRightsIsOpenedNotRun)
{
    const tree::Installation inst;
    const QString readme = inst.P() + "readme.txt";
    tree::writeFile(QString(), readme, "/usr/bin/touch ran\n");
    ::chmod(QFile::encodeName(readme).constData(), 0755);
    const QString opener = inst.root() + "bin/xdg-open";  // stands in for the desktop's
    test::writeGameScript(opener);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(inst.root() + "bin") + ":/usr/bin:/bin");
    const int result = launcher().shellOpen(readme, QString(), inst.P().chopped(1), 1);
    qputenv("PATH", path);
    EXPECT_GE(result, 32);
    const QList<test::Launch> runs = test::waitForLaunches(opener);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].args, QStringList({readme}));
    EXPECT_FALSE(tree::exists(inst.P() + "ran"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The system's launcher hands the desktop a folder that is there, under its stored
// name (a set's folder reached in another letter case), and says why when it cannot.
TEST(OpenFolder, TheDesktopGetsTheStoredFolderOrTheReason)
{
    tree::PlayerRoot root;
    tree::makeDirs(root.path(), "kitrack/knife/Bowie");
    static QStringList handed;
    static bool takes = true;
    handed.clear();
    setFolderOpener([](const QString &folder) {
        handed << folder;
        return takes;
    });
    SystemLauncher system;
    QString error;
    EXPECT_TRUE(system.openFolder(root.path() + "kitrack/KNIFE/bowie/", &error)) << error.toStdString();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(withTrailingSep(handed[0]), root.path() + "kitrack/knife/Bowie/");

    takes = false;
    EXPECT_FALSE(system.openFolder(root.path() + "kitrack/knife/Bowie/", &error));
    EXPECT_TRUE(error.contains("no program to show the folder")) << error.toStdString();
    EXPECT_FALSE(system.openFolder(root.path() + "kitrack/knife/Gone/", &error));
    EXPECT_EQ(error, "The folder " + root.path() + "kitrack/knife/Gone/ is not there.");
    EXPECT_EQ(handed.size(), 2);  // a missing folder never reaches the desktop
    setFolderOpener(nullptr);
    takes = true;
}
