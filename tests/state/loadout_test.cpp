// Loadout files on a real program folder: written and read back with hostile set
// names, replaced under another letter case, names refused.

#include "catalogue/catalogue.h"
#include "state/board.h"
#include "state/loadout.h"
#include "support/tree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kt;

namespace {

TEST(Loadout, SavedAndReadBackWithHostileNames)
{
    QTemporaryDir temp;
    const QString P = temp.path() + QStringLiteral("/.local/share/vtm kitrack/");
    tree::makeDirs(P, QString());
    Loadout l;
    const QStringList names{QStringLiteral("-- VTM Default --"), QStringLiteral("two\nlines"),
                            QStringLiteral("back\\slash = sign"), QStringLiteral("武器 ü ✓"),
                            QStringLiteral("$(touch pwned) `x` %1")};
    for (const Slot &slot : allSlots())
        l.texts.insert(slot.selectorName(), names[slot.index % names.size()]);

    QString error;
    ASSERT_TRUE(saveLoadout(P, QStringLiteral("Night raid"), l, &error)) << error.toStdString();
    const LoadoutRead back = readLoadout(P, QStringLiteral("night RAID"));
    ASSERT_TRUE(back.loadout) << back.error.toStdString();
    EXPECT_EQ(back.loadout->texts, l.texts);

    // Saving under another letter case replaces it: one file, the new name.
    ASSERT_TRUE(saveLoadout(P, QStringLiteral("NIGHT raid"), l, &error));
    EXPECT_EQ(loadoutNames(P), QStringList{QStringLiteral("NIGHT raid")});
    EXPECT_EQ(tree::allFiles(loadoutsDir(P)), QStringList{QStringLiteral("NIGHT raid.txt")});
    EXPECT_TRUE(deleteLoadout(P, QStringLiteral("night raid")));
    EXPECT_TRUE(loadoutNames(P).isEmpty());
}

TEST(Loadout, NamesAreCheckedLikeFolderNames)
{
    for (const char *bad : {"", "   ", " lead", "trail ", ".hidden", "a/b", "a\\b", "tab\there", ".", ".."})
        EXPECT_TRUE(loadoutNameProblem(QString::fromUtf8(bad))) << bad;
    for (const char *good : {"Night raid", "武器", "-rf --help", "a.b"})
        EXPECT_FALSE(loadoutNameProblem(QString::fromUtf8(good))) << good;
}

// Loading picks the exact name before one that differs only in letter case.
TEST(Loadout, ExactNameFirst)
{
    Board board;
    const int i = board.slotOfSelector(QStringLiteral("list_vknife"));
    board.addEntry(i, QStringLiteral("-- VTM Default --"));
    board.addEntry(i, QStringLiteral("mac-10"));
    board.addEntry(i, QStringLiteral("Mac-10"));
    Loadout l;
    l.texts.insert(QStringLiteral("list_vknife"), QStringLiteral("Mac-10"));
    l.texts.insert(QStringLiteral("list_wknife"), QStringLiteral("gone"));
    const QStringList left = selectLoadout(board, l);
    EXPECT_EQ(board.selectedText(i), QStringLiteral("Mac-10"));
    EXPECT_EQ(left, QStringList{QStringLiteral("Knife, World Model: gone")});
}

}  // namespace
