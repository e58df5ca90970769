// The Loadouts menu's flows without a window: every question and message goes through
// the scripted player, and the program folder is real.

#include "startup/model_scan.h"
#include "startup/scan_fixture.h"
#include "state/loadout.h"
#include "state/loadout_flows.h"

#include <gtest/gtest.h>

using namespace kt;

namespace {

// Gives each test a program folder with one knife set, already scanned onto the board. Answers to
// questions are queued in f.dialogs.yesNo, and the messages shown collect in f.dialogs.shown until
// a test clears them.
class LoadoutFlows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The set must be on disk before the scan, which is what turns it into the "Mac-10" entry
        // that the tests select.
        f.inst.addSet("knife", "Mac-10", {"v_knife.mdl"});
        scanModelSets(f.session);
    }
    QString file(const QString &name) const { return loadoutsDir(f.inst.P()) + name + ".txt"; }
    int vknife() const { return f.board.slotOfLabel("cur_vknife"); }

    test::ScanFixture f;
};

TEST_F(LoadoutFlows, SaveRefusesBadNamesAndReplacesOnlyOnYes)
{
    // The leading blank makes the name invalid. The refusal comes before anything is written, so
    // not even the loadouts folder appears.
    EXPECT_FALSE(saveSelectionAsLoadout(f.session, f.dialogs, " night"));
    ASSERT_EQ(f.dialogs.shown.size(), 1);
    EXPECT_EQ(f.dialogs.shown[0].title, "Error");
    EXPECT_FALSE(tree::exists(loadoutsDir(f.inst.P())));

    f.board.selectText(vknife(), "Mac-10", Qt::CaseSensitive);
    ASSERT_TRUE(saveSelectionAsLoadout(f.session, f.dialogs, "Night raid"));
    const QByteArray saved = tree::readFile(file("Night raid"));
    EXPECT_TRUE(saved.contains("list_vknife=Mac-10")) << saved.toStdString();

    // The same name in other letters asks; No keeps the old file, Yes replaces it.
    f.board.selectText(vknife(), kDefaultEntry, Qt::CaseSensitive);
    f.dialogs.shown.clear();
    // Answers are used up in order: the first save below gets No, the second gets Yes.
    f.dialogs.yesNo = {false, true};
    EXPECT_FALSE(saveSelectionAsLoadout(f.session, f.dialogs, "NIGHT RAID"));
    // The board now selects the default entry, so a save in spite of No would have changed these
    // bytes.
    EXPECT_EQ(tree::readFile(file("Night raid")), saved);
    EXPECT_TRUE(saveSelectionAsLoadout(f.session, f.dialogs, "NIGHT RAID"));
    ASSERT_EQ(f.dialogs.shown.size(), 2);
    EXPECT_EQ(f.dialogs.shown[0].kind, "question");
    // The question quotes the name as it is stored, "Night raid", not the "NIGHT RAID" just asked
    // for.
    EXPECT_TRUE(f.dialogs.shown[0].text.contains("\"Night raid\" exists already")) << f.dialogs.shown[0].text.toStdString();
    EXPECT_EQ(loadoutNames(f.inst.P()), QStringList{"NIGHT RAID"});
}

TEST_F(LoadoutFlows, LoadSelectsFirstThenWarnsAboutGoneSetsAndADamagedFileChangesNothing)
{
    f.board.selectText(vknife(), "Mac-10", Qt::CaseSensitive);
    ASSERT_TRUE(saveSelectionAsLoadout(f.session, f.dialogs, "raid"));
    f.board.selectText(vknife(), kDefaultEntry, Qt::CaseSensitive);
    bool selectedFirst = false;
    // The callback notes whether it ran before any message appeared. Nothing is missing in this
    // first load, so here it mainly proves that the callback runs; the order is put to the test in
    // the second load, which does warn.
    EXPECT_TRUE(loadLoadoutOntoBoard(f.session, f.dialogs, "raid", [&] { selectedFirst = f.dialogs.shown.isEmpty(); }));
    EXPECT_TRUE(selectedFirst);
    EXPECT_EQ(f.board.selectedText(vknife()), "Mac-10");
    EXPECT_TRUE(f.dialogs.shown.isEmpty());

    // The set is gone: the slot stays, the warning names it, after the selection.
    f.board.selectText(vknife(), kDefaultEntry, Qt::CaseSensitive);
    // The set's folder stays on disk; only its board entry goes. A set therefore counts as gone
    // when the slot's list does not offer it, and the load still returns true.
    f.board.clear();
    offerDefaultEntries(f.board);
    selectedFirst = false;
    EXPECT_TRUE(loadLoadoutOntoBoard(f.session, f.dialogs, "raid", [&] { selectedFirst = f.dialogs.shown.isEmpty(); }));
    EXPECT_TRUE(selectedFirst);
    EXPECT_EQ(f.board.selectedText(vknife()), kDefaultEntry);
    ASSERT_EQ(f.dialogs.shown.size(), 1);
    EXPECT_EQ(f.dialogs.shown[0].title, "Loadout");
    EXPECT_TRUE(f.dialogs.shown[0].text.contains("Knife, View Model: Mac-10")) << f.dialogs.shown[0].text.toStdString();

    // A damaged file: nothing selected, the callback never runs, the error says so.
    tree::writeFile(loadoutsDir(f.inst.P()), "broken.txt", "not a loadout");
    // Drops the warning of the load before, so that the count below covers the damaged file alone.
    f.dialogs.shown.clear();
    bool called = false;
    EXPECT_FALSE(loadLoadoutOntoBoard(f.session, f.dialogs, "broken", [&] { called = true; }));
    EXPECT_FALSE(called);
    ASSERT_EQ(f.dialogs.shown.size(), 1);
    EXPECT_EQ(f.dialogs.shown[0].title, "Error");
    EXPECT_TRUE(f.dialogs.shown[0].text.contains("is damaged")) << f.dialogs.shown[0].text.toStdString();
}

TEST_F(LoadoutFlows, DeleteSaysWhenThereIsNoneAndDeletesOnlyOnYes)
{
    // The empty result comes with its own message, so a caller has nothing to add.
    EXPECT_TRUE(loadoutsToDelete(f.session, f.dialogs).isEmpty());
    ASSERT_EQ(f.dialogs.shown.size(), 1);
    EXPECT_EQ(f.dialogs.shown[0].text, "There are no saved loadouts.");

    ASSERT_TRUE(saveSelectionAsLoadout(f.session, f.dialogs, "raid"));
    f.dialogs.shown.clear();
    EXPECT_EQ(loadoutsToDelete(f.session, f.dialogs), QStringList{"raid"});
    EXPECT_TRUE(f.dialogs.shown.isEmpty());
    // No must leave the file in place and Yes must remove it, with one question asked for each
    // attempt.
    f.dialogs.yesNo = {false, true};
    EXPECT_FALSE(deleteLoadoutAsked(f.session, f.dialogs, "raid"));
    EXPECT_TRUE(tree::exists(file("raid")));
    EXPECT_TRUE(deleteLoadoutAsked(f.session, f.dialogs, "raid"));
    EXPECT_FALSE(tree::exists(file("raid")));
    ASSERT_EQ(f.dialogs.shown.size(), 2);
    EXPECT_EQ(f.dialogs.shown[1].text, "Delete the loadout \"raid\"?");
}

}  // namespace
