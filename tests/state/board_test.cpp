#include "state/board.h"
#include "state/entry_filter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kt;

namespace {

// What QAbstractItemModelTester reports (as warnings) while one is alive.
class TesterFailures {
public:
    TesterFailures()
    {
        s_sink = &m_failures;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            if (m.contains(QLatin1String("FAIL")))
                s_sink->append(m);
        });
    }
    ~TesterFailures() { take(); }
    // Stops listening and gives what was reported.
    QStringList take()
    {
        if (m_previous || s_sink == &m_failures) {
            qInstallMessageHandler(m_previous);
            m_previous = nullptr;
            s_sink = nullptr;
        }
        return m_failures;
    }
    std::string text() const { return m_failures.join('\n').toStdString(); }

private:
    static inline QStringList *s_sink = nullptr;
    QStringList m_failures;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace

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

// What a list view needs of a slot's model: every added entry one row inserted at its
// sorted place, the selection already moved with its entry when the view hears of the
// row, no resets or layout changes on the way, and the rows' texts those of the board.
TEST(Board, AnAddedEntryIsOneRowInsertedAtItsPlace)
{
    Board b;
    QAbstractListModel *model = b.model(7);
    TesterFailures failures;
    {
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy wholesale(model, &QAbstractItemModel::modelReset);
        QSignalSpy relaid(model, &QAbstractItemModel::layoutChanged);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QStringList selectedWhenHeard;
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                         [&] { selectedWhenHeard << b.selectedText(7); });

        const struct {
            const char *text;
            int row;
        } adds[] = {
            {"-- VTM Default --", 0}, {"mac-10", 1}, {"Beta", 1}, {"alpha", 1},
            {"!first", 0},            {"ALPHA", 3},  {"zulu", 6}, {"-- VTM Default --", 2},
        };
        for (const auto &a : adds) {
            inserted.clear();
            EXPECT_EQ(b.addEntry(7, a.text), a.row) << a.text;
            ASSERT_EQ(inserted.size(), 1) << a.text;
            EXPECT_EQ(inserted[0][1].toInt(), a.row) << a.text;
            EXPECT_EQ(inserted[0][2].toInt(), a.row) << a.text;
            if (b.selectedIndex(7) < 0)
                b.select(7, 0);  // the default entry, as list set-up selects it
        }
        EXPECT_EQ(selectedWhenHeard, QStringList({"", "-- VTM Default --", "-- VTM Default --", "-- VTM Default --",
                                                  "-- VTM Default --", "-- VTM Default --", "-- VTM Default --",
                                                  "-- VTM Default --"}));
        EXPECT_EQ(b.selectedIndex(7), 1);
        EXPECT_EQ(wholesale.size(), 0);
        EXPECT_EQ(relaid.size(), 0);
        EXPECT_EQ(changed.size(), 0);

        ASSERT_EQ(model->rowCount(), b.entries(7).size());
        for (int row = 0; row < model->rowCount(); ++row)
            EXPECT_EQ(model->index(row).data().toString(), b.entries(7)[row]);
        EXPECT_EQ(b.model(8)->rowCount(), 0);  // one model per slot

        // Clearing the board resets the model: no rows, nothing selected.
        b.clear();
        EXPECT_EQ(wholesale.size(), 1);
        EXPECT_EQ(model->rowCount(), 0);
        EXPECT_EQ(b.selectedIndex(7), -1);
        EXPECT_EQ(b.caption(7), "VTM Default");
    }
    EXPECT_TRUE(failures.take().isEmpty()) << failures.text();
}

// A renamed set's entry moves to its sorted place as one row and the selection stays on
// its entry; a removed set's entry is one row removed, a selection on it goes to the
// first entry. The model tester checks every signal against the rows.
TEST(Board, ARenamedEntryMovesAndARemovedOneGoesAsOneRow)
{
    Board b;
    QAbstractListModel *model = b.model(4);
    for (const char *e : {"-- VTM Default --", "Bravo", "Chrome", "Delta", "Echo"})
        b.addEntry(4, e);
    TesterFailures failures;
    {
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy wholesale(model, &QAbstractItemModel::modelReset);
        QSignalSpy selection(&b, &Board::selectionChanged);
        const struct {
            int from;
            const char *text;
            int selectBefore;
            QStringList after;
            QString selectedAfter;
        } renames[] = {
            // down past two entries, the selection on it
            {2, "Foxtrot", 2, {"-- VTM Default --", "Bravo", "Delta", "Echo", "Foxtrot"}, "Foxtrot"},
            // up to the top of the sets, the selection on another entry that moves down
            {4, "Alpha", 2, {"-- VTM Default --", "Alpha", "Bravo", "Delta", "Echo"}, "Delta"},
            // in place: only the letter case changes
            {2, "BRAVO", 2, {"-- VTM Default --", "Alpha", "BRAVO", "Delta", "Echo"}, "BRAVO"},
            // down, the selection on an entry it passes, which moves up
            {1, "Golf", 3, {"-- VTM Default --", "BRAVO", "Delta", "Echo", "Golf"}, "Delta"},
        };
        for (const auto &r : renames) {
            b.select(4, r.selectBefore);
            b.renameEntry(4, r.from, r.text);
            EXPECT_EQ(b.entries(4), r.after) << r.text;
            EXPECT_EQ(b.selectedText(4), r.selectedAfter) << r.text;
        }
        EXPECT_EQ(moved.size(), 3);  // the third stayed in its place

        selection.clear();
        b.removeEntry(4, 1);  // "BRAVO", before the selection
        EXPECT_EQ(b.selectedText(4), "Delta");
        EXPECT_EQ(selection.size(), 0);
        b.removeEntry(4, 1);  // "Delta" itself
        EXPECT_EQ(b.entries(4), QStringList({"-- VTM Default --", "Echo", "Golf"}));
        EXPECT_EQ(b.selectedIndex(4), 0);
        EXPECT_EQ(selection.size(), 1);
        EXPECT_EQ(removed.size(), 2);
        EXPECT_EQ(wholesale.size(), 0);
        for (int row = 0; row < model->rowCount(); ++row)
            EXPECT_EQ(model->index(row).data().toString(), b.entries(4)[row]);
    }
    EXPECT_TRUE(failures.take().isEmpty()) << failures.text();
}

// The filter a selector shows stays the board's list through renames and removals, with
// and without typed text: rows moved and removed as the board moves and removes them.
TEST(Board, TheFilterFollowsRenamedAndRemovedEntries)
{
    for (const QString typed : {QString(), QStringLiteral("o")}) {
        Board b;
        for (const char *e : {"-- VTM Default --", "Bravo", "Chrome", "Delta", "Echo", "Golf"})
            b.addEntry(4, e);
        EntryFilter filter(static_cast<SlotEntries *>(b.model(4)));
        TesterFailures failures;
        {
            QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::Warning);
            filter.setFilterText(typed);
            const auto shown = [&] {
                QStringList rows;
                for (int r = 0; r < filter.rowCount(); ++r)
                    rows << filter.index(r).data().toString();
                return rows;
            };
            const auto expected = [&] {
                QStringList rows;
                for (const QString &e : b.entries(4))
                    if (EntryFilter::foldForSearch(e).contains(EntryFilter::foldForSearch(typed)))
                        rows << e;
                return rows;
            };
            b.renameEntry(4, 2, "Zulu");     // "Chrome" moves to the end
            EXPECT_EQ(shown(), expected()) << typed.toStdString();
            b.renameEntry(4, 5, "Alpha");    // and back to the top of the sets
            EXPECT_EQ(shown(), expected()) << typed.toStdString();
            b.removeEntry(4, 3);             // "Delta"
            EXPECT_EQ(shown(), expected()) << typed.toStdString();
            b.removeEntry(4, 4);             // "Golf", the last
            EXPECT_EQ(shown(), expected()) << typed.toStdString();
            for (int r = 0; r < filter.rowCount(); ++r)
                EXPECT_EQ(b.entries(4).value(filter.sourceRow(r)), filter.index(r).data().toString());
        }
        EXPECT_TRUE(failures.take().isEmpty()) << failures.text();
    }
}
