// Loadout files on a real program folder: written and read back with hostile set
// names, replaced under another letter case, names refused.

#include "catalogue/catalogue.h"
#include "state/board.h"
#include "state/loadout.h"
#include "support/file_size_limit.h"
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

// Replacing a loadout under another letter case writes the new file first: when that
// write fails (the file size limit stops it, as a full disk would), the old one is
// still there, whole, and the error says what the system said.
TEST(Loadout, CaseChangeThatFailsKeepsTheOldLoadout)
{
    QTemporaryDir temp;
    const QString P = temp.path() + QStringLiteral("/.local/share/vtm kitrack/");
    tree::makeDirs(P, QString());
    Loadout l;
    for (const Slot &slot : allSlots())
        l.texts.insert(slot.selectorName(), QStringLiteral("Mac-10"));
    QString error;
    ASSERT_TRUE(saveLoadout(P, QStringLiteral("night raid"), l, &error)) << error.toStdString();
    const QByteArray before = tree::readFile(loadoutsDir(P) + QStringLiteral("night raid.txt"));
    {
        test::FileSizeLimit limit(100);
        EXPECT_FALSE(saveLoadout(P, QStringLiteral("Night Raid"), l, &error));
    }
    EXPECT_TRUE(error.contains(QStringLiteral("large"), Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_EQ(tree::allFiles(loadoutsDir(P)), QStringList{QStringLiteral("night raid.txt")});
    EXPECT_EQ(tree::readFile(loadoutsDir(P) + QStringLiteral("night raid.txt")), before);
    ASSERT_TRUE(saveLoadout(P, QStringLiteral("Night Raid"), l, &error)) << error.toStdString();
    EXPECT_EQ(tree::allFiles(loadoutsDir(P)), QStringList{QStringLiteral("Night Raid.txt")});
}

// What a text editor writes is read: a byte-order mark, CR LF, blank and comment
// lines, blanks around "=". A refusal names the line and ends its sentence.
TEST(Loadout, ReaderTakesWhatEditorsWrite)
{
    Loadout l;
    for (const Slot &slot : allSlots())
        l.texts.insert(slot.selectorName(), slot.index % 2 ? QStringLiteral("Mac-10") : QStringLiteral("-- Original --"));
    QByteArray edited = "\xEF\xBB\xBF\r\n";
    const QList<QByteArray> lines = formatLoadout(l).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (i > 0 && line.contains('='))
            line.replace("=", "  =\t ");
        edited += line + " \r\n";
        if (i == 3)
            edited += "\r\n# my favourite\r\n   \r\n";
    }
    const LoadoutRead read = parseLoadout(edited);
    ASSERT_TRUE(read.loadout) << read.error.toStdString();
    EXPECT_EQ(read.loadout->texts, l.texts);

    struct Case {
        QByteArray broken;
        QByteArray says;
    };
    const QByteArray good = formatLoadout(l);
    const QByteArray first = allSlots()[0].selectorName().toUtf8(), second = allSlots()[1].selectorName().toUtf8();
    const Case cases[] = {
        {QByteArray(good).replace(second + "=", "list_nothing="), "Line 3 names no selector"},
        {good + "\n\n# end\n" + first + " = x\n", "Line 60 names " + first + " a second time."},
        {"\n" + QByteArray(good).replace(second + "=", second), "Line 4 names no selector"},
    };
    for (const Case &c : cases) {
        const LoadoutRead bad = parseLoadout(c.broken);
        EXPECT_FALSE(bad.loadout);
        EXPECT_TRUE(bad.error.contains(QString::fromUtf8(c.says))) << bad.error.toStdString();
        EXPECT_TRUE(bad.error.endsWith(QLatin1Char('.'))) << bad.error.toStdString();
    }
}

TEST(Loadout, NamesAreCheckedLikeFolderNames)
{
    for (const char *bad : {"", "   ", " lead", "trail ", ".hidden", "a/b", "a\\b", "tab\there", ".", "..", "a:b",
                            "what?", "star*", "\"quoted\"", "<x>", "pipe|", "dot.", "sixty-five characters are more than "
                                                                                     "a loadout name may have, a lot"})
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
