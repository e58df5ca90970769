/*
 * Runs the start-up sequence on installations laid out for each case and checks what it reports,
 * in what order and after what wait. Status texts and window calls go into one string list, so a
 * single comparison covers their order relative to each other. The board is then read to see which
 * entries, captions and colours the scan and detection left. Delays are shortened through a
 * setting that outlives a single test, as does the ended state of the program, so the fixture sets
 * both before a test and restores them after it.
 */
#include "scan_fixture.h"

#include "platform/delay.h"
#include "startup/sequence.h"
#include "support/fresh_start.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <functional>

using namespace kt;
using namespace kt::tree;
using kt::test::ScanFixture;

namespace {

// The windows' side of start-up, recording what was asked of it and when.
class RecordingWindows : public StartupWindows {
public:
    // The list is borrowed and must outlive this object; the tests declare it first.
    explicit RecordingWindows(QStringList *log) : m_log(log) {}
    void startFirstRun() override { m_log->append("first run"); }
    void reportCorruptSettings() override { m_log->append("corrupt"); }
    void showMainWindow() override
    {
        m_log->append("show main");
        shownAfterMs = clock.elapsed();
    }
    void hideStartupWindow() override { m_log->append("hide start-up"); }

    // Has to be started before the sequence runs, since elapsed() on a timer that was never
    // started has no defined value.
    QElapsedTimer clock;
    // Stays -1 for as long as the main window has not been shown.
    qint64 shownAfterMs = -1;

private:
    QStringList *m_log;
};

constexpr double kScale = 0.2;  // a second of waiting lasts 200 ms

class Sequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::startAfterEnd();  // a case before may have ended the program
        setDelayScale(kScale);
        // Start-up begins from freshly made windows.
        f.board.clear();
        f.inst.writeSettings(f.inst.M());
        // Replaces the recorder ScanFixture installed, so that texts land in the same list as the
        // window calls.
        f.session.status = [this](const QString &text) { log.append("status: " + text); };
        windows.clock.start();
    }
    void TearDown() override
    {
        // The scale is not tied to this object: left at 0.2 it would also shorten the waits of
        // later tests.
        setDelayScale(1.0);
        test::startAfterEnd();
    }
    // The folder is handed over without its trailing slash; LibraryStartShowsWhatIsInstalled
    // checks that the session ends up with the slash.
    void run() { runStartup(f.session, windows, f.inst.P().chopped(1)); }

    ScanFixture f;
    QStringList log;
    RecordingWindows windows{&log};
};

}  // namespace

TEST_F(Sequence, StagesInOrder)
{
    QStringList names;
    for (const StartupStage &stage : startupStages())
        names.append(stage.name);
    EXPECT_EQ(names, QStringList({"settings", "list set-up", "list subfolders", "finish start-up", "show main window"}));
}

// The ways a start can go: what the status line and the windows show, how long the
// wait before the main window lasts, and whether the missing library is reported.
TEST_F(Sequence, StartsByWhatTheProgramFolderHolds)
{
    using Lay = std::function<void(tree::Installation &)>;
    // Builds a layout with nothing but the settings file and at most one subfolder. The wipe takes
    // the settings file too, so it is written again. The inner lambda copies the name because it
    // runs after this call has returned.
    const auto only = [](const QString &sub) {
        return [sub](tree::Installation &inst) {
            QDir(inst.P()).removeRecursively();
            makeDirs(inst.P(), sub);
            inst.writeSettings(inst.M());
        };
    };
    const struct {
        const char *name;
        Lay lay;
        QStringList log;
        double waitSeconds;  // before the main window; none for a first run
        bool warned;
    } cases[] = {
        {"library",
         [](tree::Installation &inst) {
             inst.addSet("m4", "mac-10", {"v_m4.mdl"});
             // One class folder accounts for two of the expected status lines, Beretta and Akimbo
             // Beretta.
             inst.addSet("beretta", "duo", {"v_akimbob.mdl", "sound/fire.wav"});
         },
         {"status: Scanning: Beretta", "status: Scanning: Akimbo Beretta", "status: Scanning: M4",
          "status: Scanning for sounds", "status: Loading...", "show main", "hide start-up"},
         2, false},
        {"no subfolders", only(QString()), {"status: Loading...", "show main", "hide start-up"}, 1, true},
        {"backups folder alone", only("backups"),
         {"status: Scanning for sounds", "status: Loading...", "show main", "hide start-up"}, 2, false},
        {"no settings file",
         [](tree::Installation &inst) {
             QFile::remove(inst.P() + kSettingsFileName);
             inst.addSet("m4", "mac-10", {"v_m4.mdl"});
         },
         {"first run"}, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScanFixture start;
        // Comes before the layout step, so that a case can remove the file again to provoke a
        // first run.
        start.inst.writeSettings(start.inst.M());
        // ScanFixture has already offered the default entries; without this the check that a first
        // run sets up no list would fail.
        start.board.clear();
        c.lay(start.inst);
        QStringList seen;
        RecordingWindows shown{&seen};
        qint64 loadingAt = -1;
        start.session.status = [&](const QString &text) {
            seen.append("status: " + text);
            // Each text overwrites the time, so what remains is that of the last one,
            // "Loading...", where the wait is measured from.
            loadingAt = shown.clock.elapsed();
        };
        shown.clock.start();
        runStartup(start.session, shown, start.inst.P().chopped(1));

        EXPECT_EQ(seen, c.log);
        EXPECT_EQ(start.dialogs.shown.size(), c.warned ? 1 : 0);
        if (c.waitSeconds > 0) {
            const qint64 waited = shown.shownAfterMs - loadingAt;
            // Allows 5 ms for timer rounding: a wait of 2 seconds must last at least 2 * 1000 *
            // 0.2 - 5 = 395 ms, one of 1 second at least 195 ms.
            EXPECT_GE(waited, qint64(c.waitSeconds * 1000 * kScale) - 5);
            // Only the short wait has an upper limit, 400 ms, which tells it from the long one.
            if (c.waitSeconds < 2) {
                EXPECT_LT(waited, qint64(2 * 1000 * kScale)) << "the short wait";
            }
        } else {
            EXPECT_TRUE(start.board.entries(0).isEmpty()) << "a first run sets up no list";
        }
    }
}

TEST_F(Sequence, LibraryStartShowsWhatIsInstalled)
{
    f.inst.addSet("m4", "mac-10", {"v_m4.mdl"});
    // Detection can name the set only because the game holds a file installed from it.
    f.inst.installFromSet("m4", "mac-10", "v_m4.mdl", "models/v_m4.mdl");
    f.inst.addSet("beretta", "duo", {"v_akimbob.mdl", "sound/fire.wav"});
    run();
    EXPECT_EQ(f.session.P(), f.inst.P());
    const int vm4 = f.board.slotOfLabel("cur_vm4");
    EXPECT_EQ(f.board.caption(vm4), "mac-10");
    EXPECT_EQ(f.board.colour(vm4), LabelColour::Blue);
    EXPECT_EQ(f.board.selectedText(vm4), "mac-10");
    EXPECT_EQ(f.board.entries(f.board.slotOfLabel("cur_sberetta")), QStringList({kDefaultEntry, "duo"}));
    EXPECT_EQ(f.board.colour(f.board.slotOfLabel("cur_vknife")), LabelColour::Green);
}

// After a first run the sequence goes on past the settings stage with the settings the
// first run left: no settings file is read (one that failed to be written gives no second
// first run), the library is scanned, the labels detected and the main window shown.
TEST_F(Sequence, AfterAFirstRunTheStagesAfterTheSettingsRun)
{
    QFile::remove(f.inst.P() + kSettingsFileName);
    f.inst.addSet("m4", "mac-10", {"v_m4.mdl"});
    f.inst.installFromSet("m4", "mac-10", "v_m4.mdl", "models/v_m4.mdl");
    // No settings stage runs here to supply the folders, and continueAfterFirstRun takes no path,
    // so the session must already hold them.
    f.session.programFolder = f.inst.P();
    f.session.settings.modFolder = f.inst.M();
    f.session.firstRun = true;
    continueAfterFirstRun(f.session, windows);
    EXPECT_FALSE(f.session.firstRun);
    EXPECT_EQ(log, QStringList({"status: Scanning: M4", "status: Scanning for sounds", "status: Loading...",
                                "show main", "hide start-up"}));
    const int vm4 = f.board.slotOfLabel("cur_vm4");
    EXPECT_EQ(f.board.caption(vm4), "mac-10");
    EXPECT_EQ(f.board.colour(vm4), LabelColour::Blue);
    EXPECT_EQ(f.board.selectedText(vm4), "mac-10");
}

TEST_F(Sequence, NoSubfoldersWarnsAndOffersOnlyTheDefaults)
{
    // Only the settings file: no class folders, no backups folder.
    ScanFixture bare;
    // Removes the default sets as well, while the game folder keeps the files installed from them.
    QDir(bare.inst.P()).removeRecursively();
    makeDirs(bare.inst.P(), QString());
    bare.inst.writeSettings(bare.inst.M());
    bare.board.clear();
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
    for (const Slot &slot : allSlots()) {
        EXPECT_EQ(bare.board.entries(slot.index), QStringList({kDefaultEntry}));
        EXPECT_EQ(bare.board.selectedIndex(slot.index), 0);
        // The clean game's files against default sets that are not there.
        EXPECT_EQ(bare.board.caption(slot.index), kUnknownCaption);
    }
}

TEST_F(Sequence, WarningShowsTheProgramFolderInLowerCase)
{
    // A fixed path with capitals shows the lower-casing whatever the case of the test folder's own
    // path.
    EXPECT_EQ(noSubfoldersWarning("/Games/Models/"),
              "VTM Kitrack hasn't found any subfolders in /games/models/ . Please make sure all your replacement "
              "models are in subfolders of your VTM Kitrack folder. For instance: /games/models/mac-10/");
}

TEST_F(Sequence, EndingDuringTheWaitStopsTheSequence)
{
    // The timer can fire only while events are processed, so the wait has to keep them running.
    // endProgram does not leave the process: run() still returns, and the log shows that the
    // sequence stopped after "Loading...".
    QTimer::singleShot(20, [] { endProgram(0); });
    run();
    EXPECT_FALSE(log.contains("show main"));
    EXPECT_FALSE(log.contains("hide start-up"));
    EXPECT_TRUE(log.contains("status: Loading..."));
}
