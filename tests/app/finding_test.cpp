// Finding a set by typing, through the real window on a library of 10,000 sets below a
// dot folder: any part of the name, letter case and accents ignored; an empty result
// says so; Escape restores; the open list shows whole names.

#include "support/window_test.h"
#include "app/program.h"
#include "catalogue/paths.h"
#include "state/unapplied.h"
#include "support/tree.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace kt;
using namespace kt::test;

namespace {

const QString kLongName = QStringLiteral("Desert Storm Tactical Camouflage with a Long Range Scope and Rails");

class Finding : public WindowTest {
protected:
    static void SetUpTestSuite()
    {
        inst = new tree::Installation;
        generated.clear();
        inst->makePlayed();
        // 10,000 sets of the M4, each with a view model, as a large library holds them.
        const QStringList words = {"Desert", "Storm", "Urban", "Night", "Arctic", "Forest", "Gold", "Chrome"};
        for (int i = 0; i < 10000 - 4; ++i) {
            generated << QStringLiteral("%1 %2 %3").arg(words[i % 8], words[(i / 8) % 8]).arg(i, 4, 10, QLatin1Char('0'));
            tree::writeSized(inst->P(), "m4/" + generated.last() + "/v_m4.mdl", 64);
        }
        generated.sort(Qt::CaseInsensitive);
        for (const QString &name : {QStringLiteral("Café Noir"), QStringLiteral("CAFE RACER"), QStringLiteral("Señor Ñandú"), kLongName})
            tree::writeSized(inst->P(), "m4/" + name + "/v_m4.mdl", 64);
    }
    static void TearDownTestSuite()
    {
        delete inst;
        inst = nullptr;
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        QString own = inst->P();
        own.chop(1);
        program = std::make_unique<app::Program>(own);
        program->start();
        ASSERT_TRUE(waitFor([&] { return program->main.isVisible(); }, 30000));
        program->main.tabClick("m4");
        combo = program->main.findChild<QComboBox *>("list_vm4");
        ASSERT_NE(combo, nullptr);
        slot = program->board.slotOfSelector("list_vm4");
    }
    void TearDown() override
    {
        if (program && !programEnding()) {
            revertChoices(program->board);  // nothing to ask about
            program->main.close();
        }
        program.reset();
        WindowTest::TearDown();
    }
    // Types on the focused, closed selector, as a player does.
    void typeOnSelector(const QString &text)
    {
        combo->setFocus();
        QTest::keyClicks(combo, text);
        ASSERT_TRUE(combo->view()->isVisible());
    }
    QStringList shownNames() const
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    QLineEdit *filterLine() const { return combo->view()->findChild<QLineEdit *>("filter"); }
    QLabel *noMatch() const { return combo->view()->findChild<QLabel *>("nomatch"); }

    static tree::Installation *inst;
    static QStringList generated;  // the names of the 9,996 sets made by number, sorted
    std::unique_ptr<app::Program> program;
    QComboBox *combo = nullptr;
    int slot = -1;
};

tree::Installation *Finding::inst = nullptr;
QStringList Finding::generated;

TEST_F(Finding, AnyPartOfTheNameWithoutCaseOrAccentsAndEnterChooses)
{
    ASSERT_EQ(combo->count(), 10000 + 2);  // the default entry, mac-10 and the 10,000
    EXPECT_EQ(program->board.selectedText(slot), kDefaultEntry);

    struct Row {
        QString typed;
        QStringList names;
    };
    const Row rows[] = {
        {"cafe", {"CAFE RACER", "Café Noir"}},
        {"CAFÉ", {"CAFE RACER", "Café Noir"}},
        {"nandu", {"Señor Ñandú"}},
        {"ÑAND", {"Señor Ñandú"}},
        {"range scope", {kLongName}},
        {"gold CHROME 99", generated.filter("Gold Chrome 99")},
        {"ight 12", generated.filter("ight 12")},
    };
    ASSERT_EQ(rows[5].names.size(), 2);  // Gold Chrome 9918 and 9982
    ASSERT_GT(rows[6].names.size(), 5);
    for (const Row &r : rows) {
        typeOnSelector(r.typed);
        EXPECT_EQ(filterLine()->text(), r.typed);
        EXPECT_EQ(shownNames(), r.names) << r.typed.toStdString();
        EXPECT_EQ(combo->view()->currentIndex().data().toString(), r.names.value(0));
        // Typing chose nothing, and the closed box still names the choice.
        EXPECT_EQ(program->board.selectedText(slot), kDefaultEntry);
        EXPECT_EQ(program->main.findChild<QLabel *>("cur_vm4")->text(), "VTM Default");
        QTest::keyClick(combo->view(), Qt::Key_Escape);
        QTRY_VERIFY(!combo->view()->isVisible());
        QTRY_COMPARE(combo->count(), 10002);
        EXPECT_EQ(combo->currentText(), kDefaultEntry);
    }

    // Backspace takes letters back; Down and Enter choose among what is left.
    typeOnSelector("cafex");
    EXPECT_EQ(combo->count(), 0);
    QTest::keyClick(combo->view(), Qt::Key_Backspace);
    EXPECT_EQ(shownNames(), QStringList({"CAFE RACER", "Café Noir"}));
    // The board hears of the choice once, and of nothing on the way.
    QStringList heard;
    const QMetaObject::Connection listening =
        QObject::connect(&program->board, &Board::selectionChanged, combo, [&](int changed) {
        if (changed == slot)
            heard << program->board.selectedText(slot);
    });
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QTRY_VERIFY(!combo->view()->isVisible());
    QObject::disconnect(listening);
    EXPECT_EQ(heard, QStringList({"Café Noir"}));
    EXPECT_EQ(program->board.selectedText(slot), "Café Noir");
    EXPECT_EQ(combo->currentText(), "Café Noir");
    QTRY_COMPARE(combo->count(), 10002);
    EXPECT_EQ(program->board.selectedText(slot), "Café Noir");
    EXPECT_EQ(program->main.findChild<QLabel *>("cur_vm4")->text(), "VTM Default \u2192 Café Noir");

    // A click on a row chooses it as well.
    typeOnSelector("racer");
    QAbstractItemView *list = combo->view();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTRY_VERIFY(!list->isVisible());
    EXPECT_EQ(program->board.selectedText(slot), "CAFE RACER");
}

TEST_F(Finding, AnEmptyResultSaysSoAndEscapeRestores)
{
    program->board.selectText(slot, "mac-10", Qt::CaseSensitive);
    typeOnSelector("zzq");
    EXPECT_EQ(combo->count(), 0);
    ASSERT_NE(noMatch(), nullptr);
    EXPECT_TRUE(noMatch()->isVisible());
    EXPECT_EQ(noMatch()->text(), "No set matches \u201czzq\u201d.");
    // Enter on nothing chooses nothing.
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QTRY_VERIFY(!combo->view()->isVisible());
    QTRY_COMPARE(combo->count(), 10002);
    EXPECT_EQ(combo->currentText(), "mac-10");
    EXPECT_EQ(program->board.selectedText(slot), "mac-10");

    // The next opening starts with nothing typed and the message gone.
    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    EXPECT_TRUE(filterLine()->text().isEmpty());
    EXPECT_FALSE(noMatch()->isVisible());
    EXPECT_EQ(combo->view()->currentIndex().data().toString(), "mac-10");
    QTest::keyClick(combo->view(), Qt::Key_Escape);
}

TEST_F(Finding, TheOpenListShowsWholeNamesUpToTheScreensWidth)
{
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY(list->isVisible());
    const int longest = list->fontMetrics().horizontalAdvance(kLongName);
    EXPECT_GT(longest, combo->width());  // the name is wider than the box
    EXPECT_GE(list->viewport()->width(), longest);
    const QRect screen = combo->screen()->availableGeometry();
    EXPECT_LE(list->window()->width(), screen.width());
    EXPECT_TRUE(screen.contains(list->window()->geometry()));
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY(!list->isVisible());

    // A name wider than the screen: the list is as wide as the screen, no wider.
    const QString huge = QString("A Very Long Name ").repeated(50).trimmed();  // not the last row
    program->board.addEntry(slot, huge);
    combo->showPopup();
    QTRY_VERIFY(list->isVisible());
    EXPECT_EQ(list->window()->width(), screen.width());
    EXPECT_TRUE(screen.contains(list->window()->geometry()));
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY(!list->isVisible());

    // Once that name is gone (a set moved to the trash), the list is measured again.
    program->board.removeEntry(slot, program->board.indexOf(slot, huge, Qt::CaseSensitive));
    combo->showPopup();
    QTRY_VERIFY(list->isVisible());
    EXPECT_LT(list->window()->width(), screen.width());
    EXPECT_GE(list->viewport()->width(), longest);
    QTest::keyClick(list, Qt::Key_Escape);
}

}  // namespace
