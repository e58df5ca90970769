// The keyboard reaches everything in the main window, the windows of their own look
// like the program, long names are cut with their whole text in a tool tip, questions
// that destroy answer No to Enter, and windows stay on the screen.

#include "support/window_test.h"

#include "catalogue/catalogue.h"
#include "state/loadout.h"
#include "state/session.h"
#include "support/tree.h"
#include "ui/add_dialog.h"
#include "ui/loadout_dialog.h"
#include "ui/look.h"
#include "ui/main_window.h"
#include "ui/picture_store.h"
#include "ui/window_dialogs.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <memory>

using namespace kt;
using namespace kt::ui;
using kt::test::waitFor;

namespace {

class KeyboardLookTest : public kt::test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        session.programFolder = inst.P();
        session.board = &board;
        session.dialogs = &dialogs;
        session.settings.modFolder = inst.M();
        main = std::make_unique<MainWindow>(session);
        dialogs.setParentWindow(main.get());
    }
    void TearDown() override
    {
        main.reset();
        WindowTest::TearDown();
    }
    void showMain()
    {
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    template <typename T = QWidget>
    T *child(const QString &name) const
    {
        T *w = main->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    static QWidget *focus() { return QApplication::focusWidget(); }
    // Runs `act` on the next modal window once it is up (the loadout dialogs).
    static void onModal(std::function<void(QWidget *)> act)
    {
        QTimer::singleShot(0, [act] {
            if (!waitFor([] { return QApplication::activeModalWidget() != nullptr; })) {
                ADD_FAILURE() << "no modal window";
                return;
            }
            QWidget *w = QApplication::activeModalWidget();
            act(w);
            if (w->isVisible()) {
                ADD_FAILURE() << "modal window still up";
                w->close();
            }
        });
    }

    tree::Installation inst;
    Board board;
    WindowDialogs dialogs;
    Session session;
    std::unique_ptr<MainWindow> main;
};

TEST_F(KeyboardLookTest, TabReachesTheTabStripArrowsMoveAndSpaceShowsTheTab)
{
    showMain();
    child("cmd_apply")->setFocus();
    // The tab strip is one stop: Tab from Apply wraps round to it.
    QStringList stops;
    for (int i = 0; i < 60 && !focus()->objectName().startsWith("h_"); ++i) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        stops << focus()->objectName();
    }
    ASSERT_EQ(focus()->objectName(), "h_knife") << stops.join(' ').toStdString();
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_FALSE(focus()->objectName().startsWith("h_")) << "one stop for all ten tabs";
    QTest::keyClick(focus(), Qt::Key_Backtab);
    ASSERT_EQ(focus()->objectName(), "h_knife");

    // Left from the first tab wraps to the last, M4; the focus lights it as the pointer does.
    QTest::keyClick(focus(), Qt::Key_Left);
    EXPECT_EQ(focus()->objectName(), "h_m4");
    EXPECT_TRUE(main->isLit("m4"));
    EXPECT_EQ(main->selectedTab(), "knife") << "moving the stop shows nothing yet";
    QTest::keyClick(focus(), Qt::Key_Space);
    EXPECT_EQ(main->selectedTab(), "m4");
    EXPECT_TRUE(child("f_m4")->isVisible());
    EXPECT_TRUE(child("f_sm4")->isVisible());
    EXPECT_FALSE(child("f_knife")->isVisible());
    QTest::keyClick(focus(), Qt::Key_Right);
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_EQ(main->selectedTab(), "knife");
    EXPECT_EQ(main->tabStop(), "knife");

    // From a selector, Ctrl+Tab and Ctrl+Shift+Tab step through the tabs; the focus
    // leaves the hidden selector for the tab strip.
    child("list_vknife")->setFocus();
    QTest::keyClick(focus(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(main->selectedTab(), "beretta");
    EXPECT_TRUE(focus()->isVisible());
    QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(main->selectedTab(), "m4");

    // A click still shows a tab and hands it the stop, without taking the focus.
    child("cmd_apply")->setFocus();
    main->tabClick("hc");
    EXPECT_EQ(main->tabStop(), "hc");
    EXPECT_EQ(focus()->objectName(), "cmd_apply");
}

TEST_F(KeyboardLookTest, EnterPressesTheFocusedButtonAndMenusHaveAccessKeys)
{
    int applies = 0;
    main->applyWalk = [&] { ++applies; return true; };
    showMain();
    child("cmd_apply")->setFocus();
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_EQ(applies, 1);

    // Every menu and every item has an access key, none twice in one menu.
    const auto keysOf = [](const QList<QAction *> &actions) {
        QStringList keys;
        for (QAction *a : actions) {
            if (a->isSeparator())
                continue;
            const QString t = QString(a->text()).replace("&&", "");
            const int at = t.indexOf('&');
            EXPECT_GE(at, 0) << a->text().toStdString();
            if (at >= 0)
                keys << t.mid(at + 1, 1).toLower();
        }
        return keys;
    };
    main->refreshLoadoutsMenu();
    QList<QList<QAction *>> menus = {main->menuBar()->actions()};
    for (QAction *m : main->menuBar()->actions())
        menus << m->menu()->actions();
    for (const QList<QAction *> &actions : menus) {
        const QStringList keys = keysOf(actions);
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << keys.join(',').toStdString();
    }
    EXPECT_EQ(child<QMenu>("m_menu")->menuAction()->text(), "&Menu");

    // Alt+M opens the menu.
    auto *menu = child<QMenu>("m_menu");
    QTest::keyClick(main.get(), Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return menu->isVisible(); }));
    menu->close();
}

TEST_F(KeyboardLookTest, QuestionsThatDestroyAnswerNoToEnter)
{
    QString error;
    ASSERT_TRUE(saveLoadout(inst.P(), "Night", currentLoadout(board), &error)) << error.toStdString();

    // Replacing a loadout: the question's default is No.
    MessageBox::setNextAnswer(QMessageBox::No);
    onModal([](QWidget *w) {
        w->findChild<QLineEdit *>("txt_loadout")->setText("Night");
        kt::test::click(w, "cmd_ok");
        kt::test::click(w, "cmd_cancel");
    });
    main->saveLoadoutFromMenu();
    ASSERT_EQ(MessageBox::answered().size(), 1);
    EXPECT_EQ(MessageBox::answered()[0].defaultButton, QMessageBox::No);

    // Deleting one: the same.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    onModal([](QWidget *w) { kt::test::click(w, "cmd_ok"); });
    main->deleteLoadoutFromMenu();
    ASSERT_EQ(MessageBox::answered().size(), 2);
    EXPECT_EQ(MessageBox::answered()[1].title, "Delete loadout");
    EXPECT_EQ(MessageBox::answered()[1].defaultButton, QMessageBox::No);
    EXPECT_TRUE(loadoutNames(inst.P()).isEmpty());
}

TEST_F(KeyboardLookTest, MoreThanFifteenLoadoutsGoToAListWindowAndLongNamesAreCut)
{
    const QString longName = QString(64, 'W');
    for (int slot = 0; slot < Board::kSlotCount; ++slot)
        board.select(slot, board.addEntry(slot, "-- VTM Default --"));
    QString error;
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names << QStringLiteral("Loadout %1").arg(i, 2, 10, QLatin1Char('0'));
    names << longName;
    for (const QString &n : names)
        ASSERT_TRUE(saveLoadout(inst.P(), n, currentLoadout(board), &error)) << error.toStdString();
    main->refreshLoadoutsMenu();
    auto *menu = child<QMenu>("m_loadouts");
    int listed = 0;
    for (QAction *a : menu->actions())
        listed += a->objectName() == "m_loadout";
    EXPECT_EQ(listed, 15);
    QAction *more = nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == "m_moreloadouts")
            more = a;
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(QString(more->text()).remove('&'), "More loadouts...");

    // The list window holds them all; Enter on one loads it.
    QStringList shown;
    onModal([&](QWidget *w) {
        auto *list = w->findChild<QListWidget *>("list_loadouts");
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        EXPECT_LE(w->frameGeometry().height(), w->screen()->availableGeometry().height());
        EXPECT_EQ(w->palette().color(QPalette::Window), main->palette().color(QPalette::Window));
        list->setCurrentRow(int(shown.indexOf(longName)));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
    });
    MessageBox::setNextAnswer(QMessageBox::Ok);  // the slots the loadout could not select
    more->trigger();
    for (const ShownBox &b : MessageBox::answered())
        ADD_FAILURE() << b.text.toStdString();
    MessageBox::clearAnswers();
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), QSet<QString>(names.begin(), names.end()));

    // The hint names the loaded loadout, cut to stay within its box; the tool tip has it whole.
    auto *hint = child<QLabel>("l_text");
    EXPECT_TRUE(hint->text().startsWith("Loadout \"W")) << hint->text().toStdString();
    EXPECT_FALSE(hint->text().contains(longName));
    EXPECT_TRUE(hint->toolTip().contains(longName));
    const QRect need = hint->fontMetrics().boundingRect(QRect(0, 0, hint->width(), 1000), Qt::TextWordWrap, hint->text());
    EXPECT_LE(need.height(), hint->height()) << hint->text().toStdString();
}

TEST_F(KeyboardLookTest, LongSetNamesAreCutInLabelsWithTheWholeNameAsPlainTip)
{
    const int slot = board.slotOfSelector("list_vknife");
    const QString longName = "<b>" + QString(120, 'x') + "</b>";
    board.setLabel(slot, longName, LabelColour::Green);
    auto *label = child<QLabel>(allSlots()[slot].labelName());
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    // Shown as typed: the markup is text, not bold.
    EXPECT_TRUE(label->toolTip().contains("&lt;b&gt;")) << label->toolTip().toStdString();
    board.setLabel(slot, "Short", LabelColour::Green);
    EXPECT_EQ(label->text(), "Short");
    // A name shown whole is not repeated; the tip says what the colours mean.
    EXPECT_FALSE(label->toolTip().contains("Short")) << label->toolTip().toStdString();
    EXPECT_FALSE(label->toolTip().contains("xxxx")) << label->toolTip().toStdString();
    EXPECT_TRUE(label->toolTip().contains("blue")) << label->toolTip().toStdString();
}

TEST_F(KeyboardLookTest, NewDialogsLookLikeTheProgramAndFitTheScreen)
{
    const QColor grey = main->palette().color(QPalette::Window);
    ASSERT_EQ(grey, QColor(192, 192, 192));

    // The add dialog of an archive with a 300-character name.
    library::Inspection in;
    in.plan.source = inst.root() + "x.zip";
    in.plan.sourceName = QString(300, 'N') + ".zip";
    in.plan.proposedName = QString(300, 'N');
    AddDialog add(inst.P(), in, main.get());
    add.show();
    const QRect screen = add.screen()->availableGeometry();
    EXPECT_LE(add.frameGeometry().width(), screen.width());
    EXPECT_LE(add.frameGeometry().height(), screen.height());
    EXPECT_TRUE(screen.contains(add.frameGeometry().topLeft()));
    EXPECT_TRUE(add.addButton()->isDefault());
    auto *source = add.findChild<QLabel *>("l_source");
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->text().contains(in.plan.sourceName));
    EXPECT_TRUE(source->toolTip().contains(in.plan.sourceName));

    LoadoutDialog save(LoadoutDialog::Mode::Save, {}, [](const QString &) { return true; }, main.get());
    LoadoutDialog remove(LoadoutDialog::Mode::Delete, {QString(200, 'L')}, [](const QString &) { return true; },
                         main.get());
    remove.show();
    EXPECT_LE(remove.frameGeometry().width(), screen.width());
    for (QWidget *w : {static_cast<QWidget *>(&add), static_cast<QWidget *>(&save), static_cast<QWidget *>(&remove)}) {
        EXPECT_EQ(w->palette().color(QPalette::Window), grey) << w->objectName().toStdString();
        EXPECT_EQ(w->palette().color(QPalette::WindowText), main->palette().color(QPalette::WindowText));
        EXPECT_TRUE(w->font().bold()) << w->objectName().toStdString();
        EXPECT_TRUE(w->autoFillBackground());
    }
}

TEST_F(KeyboardLookTest, WindowsArePlacedWithTheirTopLeftOnTheScreen)
{
    // Centred where there is room; a window larger than the free area keeps its title
    // bar and menu on it.
    const struct {
        QRect available;
        QSize outer;
        QPoint at;
    } cases[] = {
        {QRect(0, 0, 1920, 1080), QSize(853, 614), QPoint(533, 233)},
        {QRect(0, 0, 512, 384), QSize(853, 614), QPoint(0, 0)},           // 1024 x 768 at scale 2
        {QRect(100, 30, 800, 570), QSize(853, 300), QPoint(100, 165)},    // a panel on the left and top
        {QRect(-1280, 0, 1280, 1024), QSize(400, 300), QPoint(-839, 362)},  // a screen left of the first
    };
    for (const auto &c : cases)
        EXPECT_EQ(placeWithin(c.available, c.outer).topLeft(), c.at) << c.outer.width() << " in " << c.available.width();

    // A small window beside a busy one hides none of it where the screen has room.
    const QRect full(0, 0, 1920, 1080);
    const QSize small(400, 120);
    const struct {
        const char *where;
        QRect busy;
        QPoint at;
    } beside[] = {
        {"below", QRect(533, 233, 853, 614), QPoint(759, 855)},
        {"above when the bottom is short", QRect(533, 400, 853, 614), QPoint(759, 272)},
        {"right when the window is as tall as the screen", QRect(0, 0, 1000, 1080), QPoint(1008, 479)},
        {"left", QRect(920, 0, 1000, 1080), QPoint(512, 479)},
        {"the corner that hides least of a wide window", QRect(200, 0, 1720, 1000), QPoint(0, 960)},
        {"within the free area over a maximised one", full, QPoint(759, 960)},
    };
    for (const auto &c : beside) {
        const QRect r = placeBeside(full, c.busy, small);
        EXPECT_EQ(r.topLeft(), c.at) << c.where;
        EXPECT_TRUE(full.contains(r)) << c.where;
    }

    // On the test screen the form fits (smaller screens: the scale test).
    showMain();
    const QRect screen = main->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(main->frameGeometry().topLeft()));
    // The outer size is the window's own whatever frame the window system gives it.
    EXPECT_EQ(main->frameGeometry().size(), QSize(tw(12800), tw(9210)));
}

}  // namespace
