#include "state/board.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kt;

TEST(Board, SortedEntriesKeepTheSelection)
{
    Board b;
    EXPECT_TRUE(b.entries(0).isEmpty());
    EXPECT_EQ(b.caption(0), "VTM Default");
    EXPECT_EQ(b.colour(0), LabelColour::Red);

    b.addEntry(0, "-- VTM Default --");
    b.select(0, 0);
    b.addEntry(0, "mac-10");
    b.addEntry(0, "Beta");
    b.addEntry(0, "alpha");
    b.addEntry(0, "!first");
    EXPECT_EQ(b.entries(0), QStringList({"!first", "-- VTM Default --", "alpha", "Beta", "mac-10"}));
    EXPECT_EQ(b.selectedText(0), "-- VTM Default --");  // the selection stayed on its entry

    // Equal names in another case stand side by side; a duplicate is allowed.
    b.addEntry(0, "ALPHA");
    b.addEntry(0, "-- VTM Default --");
    EXPECT_EQ(b.entries(0), QStringList({"!first", "-- VTM Default --", "-- VTM Default --", "alpha", "ALPHA", "Beta", "mac-10"}));
    EXPECT_EQ(b.entries(0).count("-- VTM Default --"), 2);

    // Look-ups find the first equal entry; with case, the one spelt alike.
    EXPECT_EQ(b.indexOf(0, "Alpha", Qt::CaseInsensitive), 3);
    EXPECT_EQ(b.indexOf(0, "ALPHA", Qt::CaseSensitive), 4);
    EXPECT_EQ(b.indexOf(0, "Alpha", Qt::CaseSensitive), -1);
    EXPECT_EQ(b.indexOf(0, "!first", Qt::CaseSensitive), 0);
    EXPECT_EQ(b.indexOf(0, "zzz", Qt::CaseInsensitive), -1);

    EXPECT_TRUE(b.selectText(0, "MAC-10", Qt::CaseInsensitive));
    EXPECT_EQ(b.selectedText(0), "mac-10");
    EXPECT_FALSE(b.selectText(0, "none", Qt::CaseInsensitive));
    EXPECT_EQ(b.selectedText(0), "mac-10");
}

TEST(Board, SignalsAndLookups)
{
    Board b;
    QSignalSpy labels(&b, &Board::labelChanged);
    b.setLabel(3, "mac-10", LabelColour::Blue);
    b.setLabel(3, "mac-10", LabelColour::Blue);  // no change, no signal
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0][0].toInt(), 3);
    EXPECT_EQ(b.slotOfSelector("list_vknife"), 0);
    EXPECT_EQ(b.slotOfLabel("cur_sm4"), 54);
    EXPECT_EQ(b.slotOfSelector("list_nothing"), -1);
    EXPECT_EQ(rgbOf(LabelColour::Green).g, 135);
}
