// The first run's decisions without its window: the scripted player answers, the
// program folder and the mod folder are real.

#include "apply/first_run.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/scripted_dialogs.h"
#include "support/tree.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace kt;

namespace {

class FirstRunSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.programFolder = inst.P();
        session.dialogs = &dialogs;
        session.settings.commandLine = QStringLiteral("  -game vantor  ");
    }
    void TearDown() override { fs::clearFaults(); }

    tree::Installation inst;
    test::ScriptedDialogs dialogs;
    Session session;
};

// The folder named "vantor" in any letter case, or the game's folder that holds one (the
// name as stored); any other asks to retry.
TEST_F(FirstRunSteps, TheModFolderIsTheFolderNamedVantorOrTheOneInTheGamesFolder)
{
    tree::makeDirs(inst.root(), "Program Files/Game Studio/Game/VanTor/models");
    tree::makeDirs(inst.root(), "Program Files/Other Game/vantor.bak");
    tree::writeFile(inst.root(), "Program Files/Third Game/vantor", "a file, not a folder");
    const struct {
        const char *folder;  // below the installation's root
        QList<bool> answers;
        ModFolderPick pick;
        const char *taken;  // below the root, when taken
    } cases[] = {
        {"game/VANTOR", {}, ModFolderPick::Taken, "game/VANTOR/"},
        {"game/Vantor/", {}, ModFolderPick::Taken, "game/Vantor/"},
        {"Program Files/Game Studio/Game", {}, ModFolderPick::Taken, "Program Files/Game Studio/Game/VanTor/"},
        {"Program Files/Game Studio/Game/", {}, ModFolderPick::Taken, "Program Files/Game Studio/Game/VanTor/"},
        {"Program Files/Game Studio", {true}, ModFolderPick::Retry, ""},  // two levels up
        {"Program Files/Other Game", {true}, ModFolderPick::Retry, ""},
        {"Program Files/Third Game", {false}, ModFolderPick::Cancelled, ""},
        {"game/vantor/models", {true}, ModFolderPick::Retry, ""},
        {"game/vantor backup", {false}, ModFolderPick::Cancelled, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        dialogs.shown.clear();
        dialogs.yesNo = c.answers;
        session.settings.modFolder = QStringLiteral("unchanged");
        const QString folder = inst.root() + QString::fromLatin1(c.folder);
        EXPECT_EQ(pickModFolder(session, dialogs, folder), c.pick);
        if (c.pick == ModFolderPick::Taken) {
            EXPECT_EQ(session.M(), inst.root() + QString::fromLatin1(c.taken));
            EXPECT_TRUE(dialogs.shown.isEmpty());
        } else {
            EXPECT_EQ(session.M(), "unchanged");
            ASSERT_EQ(dialogs.shown.size(), 1);
            EXPECT_EQ(dialogs.shown[0].title, "Bzzt!");
            EXPECT_EQ(dialogs.shown[0].text, "That is not your Vantorium folder, please retry.");
        }
    }
}

// The settings file: written with the first run's text, or the player hears why not
// and the session keeps its settings.
TEST_F(FirstRunSteps, TheSettingsFileIsWrittenOrTheFailureIsTold)
{
    session.settings.modFolder = inst.M();
    fs::injectFault(fs::FaultOp::Write, ENOSPC);
    EXPECT_FALSE(writeFirstRunSettings(session, dialogs));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, "Error");
    EXPECT_TRUE(dialogs.shown[0].text.startsWith("Error: unable to write " + inst.P() + "kitrack.ini"))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(fs::errorMessage(ENOSPC)));
    EXPECT_FALSE(tree::exists(inst.P() + "kitrack.ini"));
    EXPECT_EQ(session.settings.commandLine, "  -game vantor  ");

    dialogs.shown.clear();
    EXPECT_TRUE(writeFirstRunSettings(session, dialogs));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(tree::readFile(inst.P() + "kitrack.ini"), firstRunIniText(inst.M()).toLocal8Bit());
    EXPECT_EQ(session.settings.commandLine, kDefaultCommandLine);
    EXPECT_EQ(session.settings.text, firstRunIniText(inst.M()));

    // A mod folder chosen again is kept as the close step keeps settings; a failed write
    // says the new folder lasts until the program closes.
    session.settings.modFolder = inst.root() + "other/vantor/";
    fs::injectFault(fs::FaultOp::Write, ENOSPC);
    keepChosenModFolder(session, dialogs);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.endsWith("The new mod folder is used until Kitrack is closed."))
        << dialogs.shown[0].text.toStdString();
    keepChosenModFolder(session, dialogs);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(tree::readFile(inst.P() + "kitrack.ini").contains("other/vantor/"));
}

// What the backup came to: complete says nothing; some standard files missing warns and
// goes on; a failure ends the first run with the error.
TEST_F(FirstRunSteps, TheBackupResultDecidesWhetherTheFirstRunGoesOn)
{
    session.settings.modFolder = inst.M();
    BackupResult some;
    some.missing = 1;
    some.installed = 66;
    some.missingFiles = {"knife/VTM Default/v_knife.mdl"};
    BackupResult failed;
    failed.failed = 1;
    failed.failures = {"models/v_knife.mdl: no backup: No space left on device"};
    failed.firstCode = ENOSPC;
    const struct {
        const char *what;
        BackupResult result;
        bool goesOn;
        const char *title;  // empty: nothing shown
    } cases[] = {
        {"complete", BackupResult{}, true, ""},
        {"some missing", some, true, "Warning!"},
        {"a failure", failed, false, "Error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.shown.clear();
        EXPECT_EQ(tellFirstRunBackup(session, dialogs, c.result), c.goesOn);
        if (*c.title == 0) {
            EXPECT_TRUE(dialogs.shown.isEmpty());
            continue;
        }
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].title, c.title);
        EXPECT_EQ(dialogs.shown[0].text, firstRunReport(c.result, inst.P(), inst.M()));
    }
}

}  // namespace
