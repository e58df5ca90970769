#include "scan_fixture.h"

#include "platform/delay.h"
#include "startup/sequence.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

using namespace kt;
using namespace kt::tree;
using kt::test::ScanFixture;

namespace {

// The windows' side of start-up, recording what was asked of it and when.
class RecordingWindows : public StartupWindows {
public:
    explicit RecordingWindows(QStringList *log) : m_log(log) {}
    void FirstRun() override { m_log->append("FirstRun"); }
    void reportCorruptSettings() override { m_log->append("corrupt"); }
    void showMainWindow() override
    {
        m_log->append("show main");
        shownAfterMs = clock.elapsed();
    }
    void hideStartupWindow() override { m_log->append("hide start-up"); }

    QElapsedTimer clock;
    qint64 shownAfterMs = -1;

private:
    QStringList *m_log;
};

constexpr double kScale = 0.2;  // a second of waiting lasts 200 ms

class Sequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProgramEnding();
        setDelayScale(kScale);
        // Start-up begins from freshly made windows.
        f.board.clear();
        f.inst.writeSettings(f.inst.M());
        f.session.status = [this](const QString &text) { log.append("status: " + text); };
        windows.clock.start();
    }
    void TearDown() override
    {
        setDelayScale(1.0);
        resetProgramEnding();
    }
    void run() { runStartup(f.session, windows, f.inst.P().chopped(1)); }
    qint64 msAfterLoading() const { return windows.shownAfterMs - loadingAtMs; }

    ScanFixture f;
    QStringList log;
    RecordingWindows windows{&log};
    qint64 loadingAtMs = 0;
};

}  // namespace

TEST_F(Sequence, StagesInOrder)
{
    QStringList names;
    for (const StartupStage &stage : startupStages())
        names.append(stage.name);
    EXPECT_EQ(names, QStringList({"settings", "list set-up", "list subfolders", "finish start-up", "show main window"}));
}

TEST_F(Sequence, LibraryStartScansDetectsAndWaitsTwoSeconds)
{
    f.inst.addSet("m4", "mac-10", {"v_m4.mdl"});
    f.inst.installFromSet("m4", "mac-10", "v_m4.mdl", "models/v_m4.mdl");
    f.inst.addSet("beretta", "duo", {"v_akimbob.mdl", "sound/fire.wav"});
    f.session.status = [this](const QString &text) {
        log.append("status: " + text);
        loadingAtMs = windows.clock.elapsed();
    };
    run();
    EXPECT_EQ(log, QStringList({"status: Scanning: Beretta", "status: Scanning: Akimbo Beretta", "status: Scanning: M4",
                                "status: Scanning for sounds", "status: Loading...", "show main", "hide start-up"}));
    EXPECT_TRUE(f.dialogs.shown.isEmpty());
    EXPECT_EQ(f.session.P(), f.inst.P());
    const int vm4 = f.board.slotOfLabel("cur_vm4");
    EXPECT_EQ(f.board.caption(vm4), "mac-10");
    EXPECT_EQ(f.board.colour(vm4), LabelColour::Blue);
    EXPECT_EQ(f.board.selectedText(vm4), "mac-10");
    EXPECT_EQ(f.board.entries(f.board.slotOfLabel("cur_sberetta")), QStringList({kDefaultEntry, "duo"}));
    EXPECT_EQ(f.board.colour(f.board.slotOfLabel("cur_vknife")), LabelColour::Green);
    EXPECT_GE(msAfterLoading(), qint64(2 * 1000 * kScale) - 5);
}

TEST_F(Sequence, NoSubfoldersWarnsAndWaitsOneSecond)
{
    // Only the settings file: no class folders, no backups folder.
    ScanFixture bare;
    QDir(bare.inst.P()).removeRecursively();
    makeDirs(bare.inst.P(), QString());
    bare.inst.writeSettings(bare.inst.M());
    bare.board.clear();
    bare.session.status = [this](const QString &text) {
        log.append("status: " + text);
        loadingAtMs = windows.clock.elapsed();
    };
    const QString P = bare.inst.P();
    runStartup(bare.session, windows, P.chopped(1));

    ASSERT_EQ(bare.dialogs.shown.size(), 1);
    const auto &box = bare.dialogs.shown[0];
    EXPECT_EQ(box.title, "Warning!");
    EXPECT_EQ(box.icon, MessageIcon::Critical);
    EXPECT_EQ(box.text, "VTM Kitrack hasn't found any subfolders in " + P.toLower() +
                            " . Please make sure all your replacement models are in subfolders of your VTM Kitrack "
                            "folder. For instance: " +
                            P.toLower() + "mac-10/");
    EXPECT_EQ(log, QStringList({"status: Loading...", "show main", "hide start-up"}));
    for (const Slot &slot : allSlots()) {
        EXPECT_EQ(bare.board.entries(slot.index), QStringList({kDefaultEntry}));
        EXPECT_EQ(bare.board.selectedIndex(slot.index), 0);
        // The clean game's files against default sets that are not there.
        EXPECT_EQ(bare.board.caption(slot.index), kUnknownCaption);
    }
    EXPECT_GE(msAfterLoading(), qint64(1000 * kScale) - 5);
    EXPECT_LT(msAfterLoading(), qint64(2 * 1000 * kScale));
}

TEST_F(Sequence, WarningShowsTheProgramFolderInLowerCase)
{
    EXPECT_EQ(noSubfoldersWarning("/Games/Models/"),
              "VTM Kitrack hasn't found any subfolders in /games/models/ . Please make sure all your replacement "
              "models are in subfolders of your VTM Kitrack folder. For instance: /games/models/mac-10/");
}

TEST_F(Sequence, BackupsFolderAloneCountsAsALibrary)
{
    ScanFixture bare;
    QDir(bare.inst.P()).removeRecursively();
    makeDirs(bare.inst.P(), "backups");
    bare.inst.writeSettings(bare.inst.M());
    bare.board.clear();
    bare.session.status = [this](const QString &text) { log.append("status: " + text); };
    runStartup(bare.session, windows, bare.inst.P().chopped(1));
    EXPECT_TRUE(bare.dialogs.shown.isEmpty());
    EXPECT_EQ(log, QStringList({"status: Scanning for sounds", "status: Loading...", "show main", "hide start-up"}));
}

TEST_F(Sequence, EndingDuringTheWaitStopsTheSequence)
{
    QTimer::singleShot(20, [] { endProgram(0); });
    run();
    EXPECT_FALSE(log.contains("show main"));
    EXPECT_FALSE(log.contains("hide start-up"));
    EXPECT_TRUE(log.contains("status: Loading..."));
}

TEST_F(Sequence, NoSettingsFileRunsNoScan)
{
    QFile::remove(f.inst.P() + kSettingsFileName);
    f.inst.addSet("m4", "mac-10", {"v_m4.mdl"});
    run();
    EXPECT_EQ(log, QStringList({"FirstRun"}));
    EXPECT_TRUE(f.board.entries(0).isEmpty());
}
