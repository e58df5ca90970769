// Choices not applied yet: which slots they are, what the label then reads, putting
// the selectors back, and the question before the program ends.

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "state/session.h"
#include "state/unapplied.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

using namespace kt;

namespace {

class Unapplied : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As start-up leaves a clean game: every slot on the default entry, "VTM Default".
        for (const Slot &slot : allSlots()) {
            board.addEntry(slot.index, kDefaultEntry);
            board.selectText(slot.index, kDefaultEntry, Qt::CaseSensitive);
            board.setLabel(slot.index, kDefaultCaption, LabelColour::Green);
        }
        session.board = &board;
        session.dialogs = &dialogs;
    }
    int slot(const char *selector) const { return slotBySelectorName(selector)->index; }
    void choose(const char *selector, const QString &entry)
    {
        const int i = slot(selector);
        if (!board.hasEntry(i, entry, Qt::CaseSensitive))
            board.addEntry(i, entry);
        board.selectText(i, entry, Qt::CaseSensitive);
    }

    Board board;
    test::ScriptedDialogs dialogs;
    Session session;
};

TEST_F(Unapplied, LabelsShowWhatApplyWouldDoAndRevertPutsEverySelectorBack)
{
    EXPECT_TRUE(unappliedSlots(board).isEmpty());
    choose("list_vm4", "Desert Tan");                                      // a set over the default
    choose("list_sm4", "Desert Tan");                                      // a sound
    board.setLabel(slot("list_wknife"), "Old Knife", LabelColour::Blue);   // a set back to the default
    board.addEntry(slot("list_wknife"), "Old Knife");
    board.setLabel(slot("list_pknife"), kUnknownCaption, LabelColour::Red);  // unknown: as start-up left it
    board.setLabel(slot("list_vknife"), kUnknownCaption, LabelColour::Red);
    choose("list_vknife", "Shiny");                                        // unknown, a set chosen
    board.setLabel(slot("list_vmp5"), kOriginalCaption, LabelColour::Blue);
    choose("list_vmp5", kOriginalEntry);                                   // the originals, installed
    board.setLabel(slot("list_wmp5"), "Desert Tan", LabelColour::Blue);
    board.addEntry(slot("list_wmp5"), "Desert Tan");
    choose("list_wmp5", kOriginalEntry);                                   // the originals, chosen

    EXPECT_EQ(unappliedSlots(board), QList<int>({slot("list_vknife"), slot("list_wknife"), slot("list_wmp5"),
                                                 slot("list_vm4"), slot("list_sm4")}));
    EXPECT_EQ(pendingCaption(board, slot("list_vm4")), "VTM Default \u2192 Desert Tan");
    EXPECT_EQ(pendingCaption(board, slot("list_wknife")), "Old Knife \u2192 VTM Default");
    EXPECT_EQ(pendingCaption(board, slot("list_vknife")), "Unknown \u2192 Shiny");
    EXPECT_EQ(pendingCaption(board, slot("list_wmp5")), "Desert Tan \u2192 Original");
    EXPECT_EQ(pendingCaption(board, slot("list_vmp5")), "Original");
    EXPECT_EQ(pendingCaption(board, slot("list_pknife")), "Unknown");

    revertChoices(board);
    EXPECT_TRUE(unappliedSlots(board).isEmpty());
    EXPECT_EQ(board.selectedText(slot("list_vm4")), kDefaultEntry);
    EXPECT_EQ(board.selectedText(slot("list_wknife")), "Old Knife");
    EXPECT_EQ(board.selectedText(slot("list_vknife")), kDefaultEntry);
    EXPECT_EQ(board.selectedText(slot("list_vmp5")), kOriginalEntry);
    EXPECT_EQ(board.selectedText(slot("list_wmp5")), "Desert Tan");
    EXPECT_EQ(board.caption(slot("list_vm4")), kDefaultCaption);  // labels stay
    EXPECT_EQ(board.caption(slot("list_vknife")), kUnknownCaption);

    // A label in another letter case than its set: the twin is what start-up picks.
    board.setLabel(slot("list_vm4"), "desert tan", LabelColour::Blue);
    revertChoices(board);
    EXPECT_EQ(board.selectedText(slot("list_vm4")), "Desert Tan");
}

TEST_F(Unapplied, TheQuestionBeforeLeavingAndItsAnswers)
{
    int walks = 0;
    bool walkSucceeds = true;
    const auto walk = [&] {
        ++walks;
        return walkSucceeds;
    };
    // Nothing open: no question.
    EXPECT_TRUE(mayLeave(session, walk));
    EXPECT_EQ(dialogs.count("apply question"), 0);

    choose("list_vm4", "Desert Tan");
    struct Row {
        LeaveAnswer answer;
        bool walkOk;
        bool leaves;
        int walks;
    };
    const Row rows[] = {
        {LeaveAnswer::Cancel, true, false, 0},
        {LeaveAnswer::Discard, true, true, 0},
        {LeaveAnswer::Apply, true, true, 1},
        {LeaveAnswer::Apply, false, false, 1},  // the walk told its failure: the player stays
    };
    for (const Row &r : rows) {
        walks = 0;
        walkSucceeds = r.walkOk;
        dialogs.shown.clear();
        dialogs.leaveAnswers = {r.answer};
        EXPECT_EQ(mayLeave(session, walk), r.leaves) << int(r.answer);
        EXPECT_EQ(walks, r.walks) << int(r.answer);
        ASSERT_EQ(dialogs.count("apply question"), 1);
        EXPECT_EQ(dialogs.shown[0].title, kLeaveTitle);
        EXPECT_EQ(dialogs.shown[0].text, "Apply the changes before leaving?\n\nOne choice is not applied yet:\n"
                                         "M4, View Model: VTM Default \u2192 Desert Tan");
    }

    // Many: a few by name, the rest counted.
    for (const Slot &s : allSlots())
        choose(s.selectorName().toLatin1().constData(), "Desert Tan");
    dialogs.shown.clear();
    EXPECT_FALSE(mayLeave(session, walk));
    const QStringList lines = dialogs.shown.value(0).text.split('\n');
    EXPECT_EQ(lines.value(2), "55 choices are not applied yet:");
    EXPECT_EQ(lines.value(3), "Knife, View Model: VTM Default \u2192 Desert Tan");
    EXPECT_EQ(lines.last(), "and 47 more.");

    // The first run asks nothing.
    session.firstRun = true;
    dialogs.shown.clear();
    EXPECT_TRUE(mayLeave(session, walk));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

}  // namespace
