/*
 * Runs a real main window against a temporary program folder and board, and checks what the player
 * sees and what reaches the disk. The fixture fills a session, builds the window on it and
 * destroys it again, so each test starts from the load step with the knife's tab selected. Tests
 * drive the window through its public calls or synthetic mouse and key events, then read back the
 * widgets, the board, the session or the settings file. Sounds, desktop launches and message boxes
 * are recorded by the test support: queued answers are used up in order, and the lists of calls
 * grow until a test clears them. Modal windows block their caller, so their checks are queued on a
 * zero timer before the window is opened.
 */
#include "support/window_test.h"

#include "audio/sounds.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "settings/settings.h"
#include "state/entry_filter.h"
#include "state/session.h"
#include "support/tree.h"
#include "ui/about_box.h"
#include "ui/first_run_window.h"
#include "ui/look.h"
#include "ui/main_window.h"
#include "ui/picture_options.h"
#include "ui/options_window.h"
#include "ui/picture_store.h"
#include "ui/readme_window.h"
#include "ui/window_dialogs.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <memory>

using namespace kt;
using namespace kt::ui;
using kt::test::WindowTest;

namespace {

// Owns the installation, the board and the session that the window works on. Tests change
// `session` and `board` directly after the window is made and expect the window to follow, so
// these must outlive it.
class MainWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // `inst.P()` ends in a slash: tests append file names straight to it, and chop one
        // character off where a bare folder is expected.
        session.programFolder = inst.P();
        session.board = &board;
        session.settings.modFolder = inst.M();
        session.settings.sprites = SpriteSwitch::On;
        // Built last, when the session already points at the board and holds its settings. A test
        // that needs other settings changes the session afterwards.
        main = std::make_unique<MainWindow>(session);
    }
    void TearDown() override
    {
        // The window goes before the base class tears down and while the board and session it uses
        // are still alive. Left to the member's destructor, it would outlast
        // `WindowTest::TearDown()`.
        main.reset();
        WindowTest::TearDown();
    }

    // Finds a descendant by object name and type. A missing one is recorded as a failure with its
    // name, but null is still returned, because a fatal gtest assertion can't be used in a
    // function that returns a value. Callers that dereference the result rely on the name being
    // right.
    template <typename T = QWidget>
    T *child(const QString &name) const
    {
        T *w = main->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLabel *tab(const QString &key) const { return child<QLabel>(QLatin1String("h_") + key); }
    // Compares cache keys, not pixels: two pixmaps share a key only when they share the same data.
    // The check therefore relies on the store giving the same shared picture for a name each time,
    // and it tells apart two pictures that happen to look alike.
    bool shows(QLabel *label, const QString &picture) const
    {
        return label->pixmap().cacheKey() == PictureStore::picture(picture).cacheKey();
    }
    QString iniText() const { return QString::fromLocal8Bit(tree::readFile(paths::settingsFile(inst.P()))); }

    tree::Installation inst;
    Board board;
    Session session;
    // Declared after the objects it uses, so even without the explicit reset it would be destroyed
    // before them.
    std::unique_ptr<MainWindow> main;
};

TEST_F(MainWindowTest, ControlsAreLaidOutByName)
{
    int selectors = 0, labels = 0;
    // The bool from `startsWith` adds 0 or 1, so this counts the combo boxes whose names carry the
    // prefix; other combo boxes don't disturb the total.
    for (QComboBox *c : main->findChildren<QComboBox *>())
        selectors += c->objectName().startsWith(QLatin1String("list_"));
    for (QLabel *l : main->findChildren<QLabel *>())
        labels += l->objectName().startsWith(QLatin1String("cur_"));
    EXPECT_EQ(selectors, 55);
    EXPECT_EQ(labels, 55);
    // The totals alone could hide a misnamed control. This ties each slot of the catalogue to its
    // own selector, and each sound slot to its preview button as well.
    for (const Slot &s : allSlots()) {
        EXPECT_NE(main->findChild<QComboBox *>(s.selectorName()), nullptr) << s.selectorName().toStdString();
        if (s.isSound()) {
            EXPECT_NE(main->findChild<QPushButton *>(s.previewButtonName()), nullptr);
        }
    }

    // Positions are in the layout's own units, which `twRect` turns into pixels. `geometry()` is
    // relative to the parent widget, which is why `list_vknife` and `list_sm4` can both stand at
    // 4680, 300 though they belong to different classes.
    struct Place {
        const char *name;
        int left, top, width, height;
    };
    const Place places[] = {
        {"picholder", 240, 360, 2790, 7320}, {"h_knife", 3360, 120, 1920, 1260}, {"h_akimbo", 6840, 120, 1920, 1260},
        {"h_m4", 10560, 1320, 1920, 1260},   {"headline", 5160, 2760, 5760, 480}, {"f_knife", 3350, 3360, 9120, 2055},
        {"f_akimbob", 3350, 3360, 9120, 1575}, {"f_sberetta", 3350, 5780, 9135, 1095}, {"f_smp5", 3350, 5780, 9120, 1095},
        {"f_sm4", 3350, 5420, 9135, 855},     {"l_text", 4320, 7080, 5760, 435},   {"cmd_apply", 6120, 7680, 2055, 735},
        {"list_vknife", 4680, 300, 2535, 315}, {"cur_pnvknife", 2040, 1440, 2535, 255},
        {"cmd_slmp5", 7320, 600, 350, 350},   {"cmd_sm4", 7320, 280, 350, 350},    {"list_sm4", 4680, 300, 2535, 315},
    };
    for (const Place &p : places)
        EXPECT_EQ(child(QLatin1String(p.name))->geometry(), twRect(p.left, p.top, p.width, p.height)) << p.name;

    EXPECT_EQ(main->windowTitle(), "VTM Kitrack");
    EXPECT_EQ(child<QLabel>("l_text")->text(),
              "Switch between the tabs to select and change your custom models. When you're done, press \"Apply\" "
              "to make changes permanent.");
    EXPECT_EQ(child<QLabel>("cap_pnvknife")->text(), "Nightvision");
    EXPECT_EQ(child<QLabel>("cap_slberetta")->text(), "Silenced Sound:");
    EXPECT_EQ(child<QLabel>("cur_vknife")->text(), "VTM Default");
    EXPECT_EQ(child<QLabel>("cur_vknife")->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // Load step: only the knife's model frame shows, every tab normal.
    for (const WeaponClass &c : classes()) {
        // The window hasn't been shown here, so `isVisible()` would be false for every child.
        // `isHidden()` tells whether the frame itself was hidden, which is what the load step
        // decides.
        EXPECT_EQ(child(c.modelFrameName())->isHidden(), c.tabKey != "knife") << c.tabKey.toStdString();
        if (!c.soundFrameName().isEmpty()) {
            EXPECT_TRUE(child(c.soundFrameName())->isHidden());
        }
        EXPECT_TRUE(shows(tab(c.tabKey), "n_" + c.tabKey));
    }
    EXPECT_TRUE(shows(child<QLabel>("headline"), "hl_knife"));
    EXPECT_TRUE(shows(child<QLabel>("picholder"), "l33t_knife"));
    EXPECT_TRUE(child("dirlist")->isHidden());
    EXPECT_TRUE(child("sndlist")->isHidden());

    // Menus, in order, with their names.
    const QMenu *menu = child<QMenu>("m_menu");
    QStringList items;
    // Each action becomes "name=text" with the access key's ampersand taken out, and a separator
    // becomes "-". One list comparison then covers order, names, captions and grouping together.
    for (QAction *a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + "=" + QString(a->text()).remove('&'));
    EXPECT_EQ(items, QStringList({"m_add=Add sets...", "m_addfolder=Add folder...", "-", "m_reset=Reset all to VTM Default...",
                                  "m_restore=Restore original files...",
                                  "m_revert=Revert choices", "-", "m_options=Options...",
                                  "m_preview=Preview...", "m_desktop=Add to applications menu", "-", "m_exit=Exit"}));
    items.clear();
    for (QAction *a : child<QMenu>("m_help2")->actions())
        items << a->objectName() + "=" + QString(a->text()).remove('&');
    EXPECT_EQ(items, QStringList({"m_help=Help...", "m_about=About VTM Kitrack..."}));
}

TEST_F(MainWindowTest, SelectorsAndLabelsFollowTheBoard)
{
    const int slot = board.slotOfSelector("list_wm4");
    auto *combo = child<QComboBox>("list_wm4");
    // The list shows the board's entries themselves, through the filter of what is typed.
    auto *filter = qobject_cast<EntryFilter *>(combo->model());
    ASSERT_NE(filter, nullptr);
    // The filter must sit on the board's own model, not on a copy; the additions made to the board
    // below reach the combo box only through it.
    EXPECT_EQ(filter->source(), board.model(slot));
    // A list picks the first row when one arrives in it; the board's selection stands.
    board.addEntry(slot, kDefaultEntry);
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(board.selectedIndex(slot), -1);
    board.addEntry(slot, "mac-10");
    board.select(slot, 0);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), kDefaultEntry);
    // The default entry moves from row 0 to row 1 and "mac-10" from row 1 to row 2. A selection
    // kept as a bare row number would now point at "!early".
    board.addEntry(slot, "!early");  // sorts first; the selection stays on its entry
    EXPECT_EQ(combo->itemText(0), "!early");
    EXPECT_EQ(combo->currentText(), kDefaultEntry);

    // Row 2 is "mac-10" after the insertion above. This is the opposite direction from
    // `board.select`: the widget changes and the board has to follow.
    combo->setCurrentIndex(2);  // the player's choice goes back to the board
    EXPECT_EQ(board.selectedText(slot), "mac-10");

    // The label is set apart from the selection: its text and colour come from `setLabel`, and
    // changing the selector doesn't enter into it here.
    board.setLabel(slot, "mac-10", LabelColour::Blue);
    auto *label = child<QLabel>("cur_wm4");
    EXPECT_EQ(label->text(), "mac-10");
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    board.setLabel(slot, kDefaultCaption, LabelColour::Green);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 135, 0));
}

// A selector of thousands of sets opens as a list of a few rows with a scroll bar, and
// typing keeps the names that hold the text; only Enter chooses.
TEST_F(MainWindowTest, ThousandsOfEntriesOpenAsAShortListAndTypingFindsAName)
{
    const int slot = board.slotOfSelector("list_vm4");
    board.addEntry(slot, kDefaultEntry);
    board.select(slot, 0);
    // 7919 and 5000 have no common factor, so the remainders run through 0 to 4999 once each in
    // scattered order: i = 1 gives "set 2919", i = 2 gives "set 0838". The board has to sort them,
    // and the padding to four digits makes text order equal number order. The largest product,
    // about 39.6 million, fits in an int.
    for (int i = 0; i < 5000; ++i)
        board.addEntry(slot, QStringLiteral("set %1").arg(i * 7919 % 5000, 4, 10, QLatin1Char('0')));
    board.addEntry(slot, "mac-10");
    board.addEntry(slot, "Zebra");
    main->show();
    // At load only the knife's frame is shown. The m4 tab has to be selected before its selector
    // can be visible, open a list or take keys.
    main->tabClick("m4");
    auto *combo = child<QComboBox>("list_vm4");
    // The 5000 numbered sets, the default entry, "mac-10" and "Zebra".
    ASSERT_EQ(combo->count(), 5003);
    EXPECT_EQ(combo->currentText(), kDefaultEntry);

    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY(list->isVisible());
    const int rowHeight = list->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    QTRY_VERIFY(list->verticalScrollBar()->isVisible());
    // Whole rows that fit in the viewport. The bounds allow for different fonts and styles while
    // still ruling out a list that grows with its 5003 entries.
    const int rowsShown = list->viewport()->height() / rowHeight;
    EXPECT_GE(rowsShown, 5);
    EXPECT_LE(rowsShown, combo->maxVisibleItems());
    EXPECT_LE(combo->maxVisibleItems(), 20);
    EXPECT_LT(list->window()->height(), main->height());

    // In the open list: the letters keep the names that hold them, the first one current;
    // nothing is chosen until Enter.
    QTest::keyClicks(list, "set 42");
    EXPECT_EQ(combo->count(), 100);
    EXPECT_EQ(list->currentIndex().data().toString(), "set 4200");
    EXPECT_EQ(board.selectedText(slot), kDefaultEntry);
    // One step down from "set 4200" makes "set 4201" current, and Return chooses it. The row
    // number is that of the filtered list, so the choice must be carried to the board by entry and
    // not by row.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
    EXPECT_EQ(combo->currentText(), "set 4201");
    EXPECT_EQ(board.selectedText(slot), "set 4201");
    // The typed filter is dropped once the list has closed, possibly a moment later, hence the
    // wait. The selected entry must survive the return from 100 rows to 5003, where its row number
    // is different.
    QTRY_COMPARE(combo->count(), 5003);
    EXPECT_EQ(combo->currentText(), "set 4201");

    // On the closed box, letters open the list with them typed, without regard to case;
    // any part of a name finds it.
    combo->setFocus();
    // Of all the names only "Zebra" holds these letters, in its middle and in another case, so one
    // match proves both rules at once.
    QTest::keyClicks(combo, "EBR");
    QTRY_VERIFY(list->isVisible());
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(list->currentIndex().data().toString(), "Zebra");
    EXPECT_EQ(board.selectedText(slot), "set 4201");
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
    EXPECT_EQ(board.selectedText(slot), "Zebra");

    // The arrow keys on the closed box step through the whole list, as ever.
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(board.selectedText(slot), "set 4999");
}

TEST_F(MainWindowTest, TabClickShowsTheClassAndKeepsTabPictures)
{
    // `isVisible()` is true only when all parents are shown too, so the window must be on screen
    // for the frame checks below.
    main->show();
    QTest::mouseClick(tab("beretta"), Qt::LeftButton);
    EXPECT_EQ(main->selectedTab(), "beretta");
    for (const WeaponClass &c : classes()) {
        const bool mine = c.tabKey == "beretta";
        EXPECT_EQ(child(c.modelFrameName())->isVisible(), mine) << c.tabKey.toStdString();
        // A class without sounds returns an empty frame name, and looking that up would record a
        // false failure.
        if (!c.soundFrameName().isEmpty()) {
            EXPECT_EQ(child(c.soundFrameName())->isVisible(), mine) << c.tabKey.toStdString();
        }
        EXPECT_TRUE(shows(tab(c.tabKey), "n_" + c.tabKey));  // a click lights nothing
    }
    EXPECT_TRUE(shows(child<QLabel>("headline"), "hl_beretta"));
    EXPECT_TRUE(shows(child<QLabel>("picholder"), "l33t_beretta"));

    // Classes without sounds hide every sound frame.
    for (const char *key : {"akimbo", "knife"}) {
        main->tabClick(key);
        for (const WeaponClass &c : classes())
            if (!c.soundFrameName().isEmpty()) {
                EXPECT_FALSE(child(c.soundFrameName())->isVisible()) << key;
            }
        EXPECT_TRUE(child(classByTabKey(key)->modelFrameName())->isVisible());
    }
    main->tabClick("knife");  // again: nothing changes
    EXPECT_TRUE(child("f_knife")->isVisible());
    // Selecting tabs plays nothing; the switch sound belongs to hovering.
    EXPECT_TRUE(sound.images.isEmpty());
}

TEST_F(MainWindowTest, HoverLightsATabOnceAndBareBackgroundPutsItOut)
{
    main->show();
    const QByteArray click = readWaveResource(audio::kSwitchSound);
    // An empty resource would make the comparison of played sounds below say nothing about which
    // sound it was.
    ASSERT_FALSE(click.isEmpty());

    QLabel *knife = tab("knife");
    // Four moves inside one tab must count as a single entry: the picture changes and the sound
    // plays on the first, and the other three find the tab already lit.
    for (QPoint p : {QPoint(20, 20), QPoint(30, 25), QPoint(60, 40), QPoint(90, 70)})
        QTest::mouseMove(knife, p);
    EXPECT_TRUE(main->isLit("knife"));
    EXPECT_TRUE(shows(knife, "a_knife"));
    EXPECT_EQ(sound.images, QList<QByteArray>({click}));  // once, on entry

    // Straight onto the neighbour: it lights, the first goes out, one more click.
    QTest::mouseMove(tab("shotgun"), QPoint(40, 40));
    EXPECT_TRUE(main->isLit("shotgun"));
    EXPECT_FALSE(main->isLit("knife"));
    EXPECT_TRUE(shows(knife, "n_knife"));
    EXPECT_EQ(sound.images.size(), 2);

    // Controls keep it lit: the frame, a selector, the headline, the Apply button.
    for (const char *name : {"f_knife", "list_vknife", "headline", "picholder", "cmd_apply", "l_text"})
        QTest::mouseMove(child(name), QPoint(4, 4));
    EXPECT_TRUE(main->isLit("shotgun"));

    // Bare background puts every tab out, silently.
    QWidget *client = child("client");
    const QPoint bare(4, 4);
    // Makes sure that the point really is empty ground of the client area. If a later layout put a
    // control there, the move would test the wrong rule.
    ASSERT_EQ(client->childAt(bare), nullptr);
    QTest::mouseMove(client, bare);
    EXPECT_FALSE(main->isLit("shotgun"));
    EXPECT_TRUE(shows(tab("shotgun"), "n_shotgun"));
    EXPECT_EQ(sound.images.size(), 2);

    // dimOtherTabs keeps the named tab.
    main->tabHover("m4");
    main->tabHover("hc");
    main->dimOtherTabs("hc");
    EXPECT_TRUE(main->isLit("hc"));
    // "null" matches no class's tab key, so no tab is spared and all of them go out.
    main->dimOtherTabs("null");
    for (const WeaponClass &c : classes())
        EXPECT_FALSE(main->isLit(c.tabKey));
}

TEST_F(MainWindowTest, PreviewsPlayTheSelectedSetsSoundFile)
{
    // Gives a selector two sets and picks one on the board without applying it. The preview reads
    // that selection.
    const auto fill = [&](const char *selector, const QString &pick) {
        const int slot = board.slotOfSelector(selector);
        board.addEntry(slot, kDefaultEntry);
        board.addEntry(slot, "mac-10");
        board.selectText(slot, pick, Qt::CaseSensitive);
    };
    fill("list_sberetta", kDefaultEntry);
    fill("list_slmp5", "mac-10");
    fill("list_shc", "mac-10");
    fill("list_sm4", kDefaultEntry);

    // The expected path is program folder, class folder, selected set, then the sound file. The
    // class folder needn't equal the tab key ("hc" lies in "handcannon"), and the silenced mp5
    // sound is a file of its own, `sl_fire.wav`, beside the `fire.wav` of the others.
    const struct {
        const char *button;
        QString path;
    } cases[] = {
        {"cmd_sberetta", inst.P() + "beretta/VTM Default/sound/fire.wav"},
        {"cmd_slmp5", inst.P() + "mp5/mac-10/sound/sl_fire.wav"},
        {"cmd_shc", inst.P() + "handcannon/mac-10/sound/fire.wav"},
        {"cmd_sm4", inst.P() + "m4/VTM Default/sound/fire.wav"},
    };
    for (const auto &c : cases) {
        // The recorder only appends, so it is emptied before each click; the list of exactly one
        // path then also shows that a click plays once.
        sound.files.clear();
        child<QPushButton>(c.button)->click();
        EXPECT_EQ(sound.files, QStringList({c.path})) << c.button;
    }

    // The preview follows the selector at once, applied or not.
    child<QComboBox>("list_sberetta")->setCurrentIndex(board.indexOf(board.slotOfSelector("list_sberetta"), "mac-10", Qt::CaseSensitive));
    sound.files.clear();
    child<QPushButton>("cmd_sberetta")->click();
    EXPECT_EQ(sound.files, QStringList({inst.P() + "beretta/mac-10/sound/fire.wav"}));
}

TEST_F(MainWindowTest, HelpOpensTheReadmeOrSaysWhyNot)
{
    const QString readme = inst.P() + "readme.txt";
    main->showReadme();
    // The recorded call holds the file and its folder, the folder without its closing slash. When
    // this first attempt succeeds, no second way is tried and no box appears.
    EXPECT_EQ(launcher.calls, QStringList({"open|" + readme + "||" + inst.P().chopped(1) + "|1"}));
    EXPECT_TRUE(MessageBox::answered().isEmpty());

    // The desktop cannot open it, nor can it be started: the program shows it itself,
    // beside the main window, once however often Help is chosen.
    launcher.calls.clear();
    // With both the open and the start failing, the window falls through to its own readme window.
    // These two settings stay in force to the end of the test, so the missing readme further down
    // takes the same route.
    launcher.openResult = 2;
    launcher.startWorks = false;
    tree::writeFile(inst.P(), "readme.txt", "VTM Kitrack\r\n<b>not markup</b>\r\n");
    MessageBox::setNextAnswer(QMessageBox::Ok);  // for errors, which must not come
    MessageBox::setNextAnswer(QMessageBox::Ok);
    main->showReadme();
    main->showReadme();
    EXPECT_TRUE(MessageBox::hasPendingAnswers()) << "an error was shown";
    // The unused answers are thrown away, or they would answer the real error box later in this
    // test.
    MessageBox::clearAnswers();
    // Only the first two calls are compared, as Help was chosen twice and the second time may add
    // its own.
    EXPECT_EQ(launcher.calls.mid(0, 2),
              QStringList({"open|" + readme + "||" + inst.P().chopped(1) + "|1", "start|" + readme + "|1"}));
    EXPECT_TRUE(MessageBox::answered().isEmpty());
    const QList<ui::ReadmeWindow *> shown = main->findChildren<ui::ReadmeWindow *>("readme");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0]->isVisible());
    EXPECT_FALSE(shown[0]->isModal());
    auto *text = shown[0]->findChild<QPlainTextEdit *>("readme_text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    // The tags come through as typed, because the file is shown as plain text, and the CR LF line
    // ends are read as single line feeds.
    EXPECT_EQ(text->toPlainText(), "VTM Kitrack\n<b>not markup</b>\n");
    shown[0]->findChild<QPushButton *>("readme_close")->click();
    // Closing must remove the window and not just hide it. Deletion may need a turn of the event
    // loop, so the test waits for it.
    EXPECT_TRUE(kt::test::waitFor([&] { return main->findChildren<ui::ReadmeWindow *>("readme").isEmpty(); }));

    // Only a readme that cannot be read is an error, with the system's reason.
    ASSERT_TRUE(QFile::remove(readme));
    MessageBox::setNextAnswer(QMessageBox::Ok);
    main->showReadme();
    ASSERT_EQ(MessageBox::answered().size(), 1);
    EXPECT_EQ(MessageBox::answered()[0].title, "Error");
    EXPECT_TRUE(MessageBox::answered()[0].text.startsWith("Error: unable to load " + readme + "\n\nNo such file or "
                                                          "directory\n\n"))
        << MessageBox::answered()[0].text.toStdString();
    EXPECT_EQ(MessageBox::answered()[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(main->findChildren<ui::ReadmeWindow *>("readme").isEmpty());
    EXPECT_FALSE(programEnding());
}

TEST_F(MainWindowTest, DialogsSpeakThroughMessageBoxes)
{
    WindowDialogs dialogs;
    dialogs.setParentWindow(main.get());
    // Answers are taken in the order queued: Ok goes to the message, No makes the first question
    // false, and Yes makes the second true.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::setNextAnswer(QMessageBox::No);
    MessageBox::setNextAnswer(QMessageBox::Yes);
    dialogs.showMessage("Error", kCopyErrorMessage, MessageIcon::Critical);
    EXPECT_FALSE(dialogs.askYesNo("Warning!", "Sure?", MessageIcon::Question));
    EXPECT_TRUE(dialogs.askYesNo("Warning!", "Sure?", MessageIcon::Question));
    ASSERT_EQ(MessageBox::answered().size(), 3);
    EXPECT_EQ(MessageBox::answered()[0].text, kCopyErrorMessage);
    EXPECT_EQ(MessageBox::answered()[1].title, "Warning!");

    // The model dialog is the application's to give; until then nothing is saved and
    // nothing overwritten.
    int saves = 0;
    // With no `modelDialog` set, the answer is `Keep` and the save callback is never called, which
    // the count of 0 confirms.
    EXPECT_EQ(dialogs.runModelDialog("msg", "name", "v_m4.mdl", [&](const QString &) { return ++saves > 0; }),
              ModelChoice::Keep);
    EXPECT_EQ(saves, 0);
    QString seen;
    // Once set, the function receives the proposed name and the save callback unchanged, and its
    // result becomes that of `runModelDialog`. It saves once, so the count goes from 0 to 1.
    dialogs.modelDialog = [&](const QString &, const QString &proposed, const QString &,
                              const std::function<bool(const QString &)> &save) {
        seen = proposed;
        save(proposed);
        return ModelChoice::Overwrite;
    };
    EXPECT_EQ(dialogs.runModelDialog("msg", "mac-10", "v_m4.mdl", [&](const QString &) { return ++saves > 0; }),
              ModelChoice::Overwrite);
    EXPECT_EQ(seen, "mac-10");
    EXPECT_EQ(saves, 1);
}

TEST_F(MainWindowTest, ApplyAndResetRunTheirHooks)
{
    QStringList calls;
    auto *apply = child<QPushButton>("cmd_apply");
    main->resetAll = [&] { calls << "reset"; };
    // Notes whether the button was still enabled while the walk ran. The expected plain "walk"
    // shows that Apply is disabled before the walk starts, so it can't be clicked again during it.
    main->applyWalk = [&] { calls << (apply->isEnabled() ? "walk enabled" : "walk"); return true; };
    main->showExitWindow = [&] { calls << "exit window"; };
    main->resetAllFromMenu();
    apply->click();
    EXPECT_EQ(calls, QStringList({"reset", "walk", "exit window"}));
    EXPECT_FALSE(apply->isEnabled());  // the exit window's return button enables it again

    // A walk that ends the program opens nothing after it.
    calls.clear();
    // `click()` does nothing on a disabled button, and the empty list expected below would then
    // prove nothing.
    apply->setEnabled(true);
    // The walk reports success and yet ends the program. The ending must win over the result, or
    // the exit window would open in a program that is closing.
    main->applyWalk = [&] { endProgram(); return true; };
    apply->click();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MainWindowTest, OptionsWindowTakesTheCommandLineOnClose)
{
    OptionsWindow *options = main->optionsWindow();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->objectName(), "options");
    EXPECT_EQ(options->windowTitle(), "Options");
    // Room for the mod folder, and taller by the frame of the pictures in the lists.
    EXPECT_EQ(options->size(), QSize(tw(6495), tw(5925) + pictureOptionsRoom()));
    auto *box = options->findChild<QCheckBox *>("m_copyspr");
    auto *line = options->findChild<QLineEdit *>("commandline");
    ASSERT_TRUE(box && line);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(line->text(), "-game vantor -console");

    bool sawModal = false;
    // `showOptions()` returns only when the window has closed. The zero timer fires inside its
    // event loop, so the steps run while the window is open, and the last one closes it.
    QTimer::singleShot(0, options, [&] {
        sawModal = options->isVisible() && options->isModal();
        box->click();  // clears the tick: sprites off at once
        EXPECT_EQ(session.settings.sprites, SpriteSwitch::Off);
        line->setText("  -game vantor -dev  ");
        // The two controls differ: the tick reaches the session at the click, but the command line
        // only when the window closes.
        EXPECT_EQ(session.settings.commandLine, kDefaultCommandLine);  // typing alone changes nothing
        options->findChild<QPushButton *>("cmdclose")->click();
    });
    main->showOptions();
    EXPECT_TRUE(sawModal);
    EXPECT_FALSE(options->isVisible());
    // The surrounding spaces are kept here; the main window's close step trims them before writing
    // the file.
    EXPECT_EQ(session.settings.commandLine, "  -game vantor -dev  ");  // untrimmed until the close step

    // Its own close box takes the text too, and the window keeps its state.
    QTimer::singleShot(0, options, [&] {
        EXPECT_FALSE(box->isChecked());
        line->setText("-game vantor");
        options->close();
    });
    main->showOptions();
    EXPECT_EQ(session.settings.commandLine, "-game vantor");
    EXPECT_EQ(session.settings.sprites, SpriteSwitch::Off);
}

// Cancel and Escape put back what the window opened with, the switch included; the
// next opening shows that.
TEST_F(MainWindowTest, OptionsCancelAndEscapeDiscardTheEdits)
{
    OptionsWindow *options = main->optionsWindow();
    auto *box = options->findChild<QCheckBox *>("m_copyspr");
    auto *line = options->findChild<QLineEdit *>("commandline");
    auto *cancel = options->findChild<QPushButton *>("cmdcancel");
    ASSERT_TRUE(box && line && cancel);
    EXPECT_EQ(cancel->text(), "C&ancel");
    const QList<std::pair<const char *, std::function<void()>>> ways = {
        {"Escape in the command line", [&] { QTest::keyClick(line, Qt::Key_Escape); }},
        {"Escape on the check box", [&] { QTest::keyClick(box, Qt::Key_Escape); }},
        {"Cancel", [&] { cancel->click(); }},
    };
    // Each pass starts from what the previous one put back, so the tick asserted at the start of
    // the second and third also checks the discard before it.
    for (const auto &[name, discard] : ways) {
        SCOPED_TRACE(name);
        bool done = false;
        QTimer::singleShot(0, options, [&] {
            ASSERT_TRUE(box->isChecked());
            box->click();
            line->setFocus();
            line->setText("-game vantor -dev");
            discard();
            // Reached only when every step in the timer ran. A failed assertion inside the lambda
            // leaves just the lambda, and this flag makes that show in the test itself.
            done = true;
        });
        main->showOptions();
        EXPECT_TRUE(done);
        EXPECT_FALSE(options->isVisible());
        // The click had already switched this off in the session, so discarding has to write the
        // old value back and not merely reset the check box.
        EXPECT_EQ(session.settings.sprites, SpriteSwitch::On);
        EXPECT_EQ(session.settings.commandLine, kDefaultCommandLine);
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(line->text(), kDefaultCommandLine);
    }
}

// Within each window and each step of it, every access key names one control.
TEST_F(MainWindowTest, OptionsAndTheFirstRunHaveAccessKeysThatNeverClash)
{
    // Collects the access keys a window offers in its present step. Repeats are kept, so that a
    // clash can be seen, and the result is sorted, so that the order of the child widgets doesn't
    // matter.
    auto keysOf = [](QWidget *window) {
        QStringList keys;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // Asks whether the widget would show if the window did, so the options window can be
            // examined without opening it, and controls of other steps are left out.
            if (!w->isVisibleTo(window))
                continue;
            QString text;
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                text = b->text();
            else if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy())
                text = l->text();
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                text = g->title();
            // Finds an ampersand followed by another character: in "C&ancel" it stands at 1 and
            // the key is the character at 2, "a". Lower case makes A and a count as the same key.
            const qsizetype at = text.indexOf(QRegularExpression("&[^&]"));
            if (at >= 0)
                keys << text.mid(at + 1, 1).toLower();
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // A set drops repeats, so the sizes differ when a key occurs twice: "a", "a", "b" gives 2
    // against 3.
    auto unique = [](const QStringList &keys) { return QSet<QString>(keys.begin(), keys.end()).size() == keys.size(); };

    OptionsWindow *options = main->optionsWindow();
    const QStringList optionKeys = keysOf(options);
    // C is CLOSE's, a picture button's shortcut, so Cancel takes A.
    EXPECT_EQ(optionKeys, QStringList({"a", "e", "f", "h", "i", "m", "p", "s", "v"})) << optionKeys.join(',').toStdString();

    session.firstRun = true;
    FirstRunWindow firstRun(session, {});
    firstRun.show();
    EXPECT_EQ(keysOf(&firstRun), QStringList({"a", "n"}));
    kt::test::click(&firstRun, "agree");
    const QStringList folderKeys = keysOf(&firstRun);
    EXPECT_EQ(folderKeys, QStringList({"d", "f", "p"})) << folderKeys.join(',').toStdString();
    // The folder is given through the step's own list instead of the session, with its closing
    // slash removed by `cleanPath`. Proceeding then leads to the confirming step, where one access
    // key is left.
    session.settings.modFolder.clear();
    firstRun.findChild<ui::flow::FolderList *>("Dir1")->setFolder(QDir::cleanPath(inst.M()));
    kt::test::click(&firstRun, "cmd_proceed1");
    const QStringList confirmKeys = keysOf(&firstRun);
    EXPECT_EQ(confirmKeys, QStringList({"p"})) << confirmKeys.join(',').toStdString();
    for (const QStringList &keys : {optionKeys, folderKeys, confirmKeys})
        EXPECT_TRUE(unique(keys));
    firstRun.hide();
}

TEST_F(MainWindowTest, OptionsLoadKeepsTheTickForAnUnsetSwitch)
{
    OptionsWindow *options = main->optionsWindow();
    auto *box = options->findChild<QCheckBox *>("m_copyspr");
    Settings s;
    s.sprites = SpriteSwitch::Off;
    s.commandLine = "x";
    options->loadSettings(s);
    EXPECT_FALSE(box->isChecked());
    s.sprites = SpriteSwitch::Unset;  // [sprites=2]
    options->loadSettings(s);
    // An unset switch leaves the box as it was. Checked from both sides: here it stays clear after
    // Off, and below it stays ticked after being set by hand, so neither state can be a fixed
    // default.
    EXPECT_FALSE(box->isChecked());
    options->findChild<QCheckBox *>("m_copyspr")->setChecked(true);
    options->loadSettings(s);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(options->findChild<QLineEdit *>("commandline")->text(), "x");
}

TEST_F(MainWindowTest, AboutBoxShowsTheSameTextsEveryTime)
{
    QList<QStringList> seen;
    for (int i = 0; i < 2; ++i) {
        // The box is looked up inside the timer because it exists only while `showAboutBox()`
        // runs. The context object is the main window, which outlives both rounds.
        QTimer::singleShot(0, main.get(), [&] {
            auto *about = main->findChild<AboutBox *>("about");
            ASSERT_NE(about, nullptr);
            EXPECT_TRUE(about->isModal());
            seen << QStringList({about->windowTitle(), about->findChild<QLabel *>("lblTitle")->text(),
                                 about->findChild<QLabel *>("lblVersion")->text(),
                                 about->findChild<QLabel *>("lblabout")->text()});
            about->close();
        });
        main->showAboutBox();
    }
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0][0], "About VTM Kitrack");
    EXPECT_EQ(seen[0][1], "VTM Kitrack");
    // The version is the build's (the project's version 1.0.8 written as 1.08) and
    // nothing in the box is a date or an address that is not there.
    EXPECT_EQ(seen[0][2], QStringLiteral("Version %1.%2%3").arg(KITRACK_VERSION_MAJOR).arg(KITRACK_VERSION_MINOR).arg(KITRACK_VERSION_PATCH));
    // The credits are six lines joined by CR LF, with the first and the fourth left empty as
    // spacing.
    const QStringList credits = seen[0][3].split("\r\n");
    ASSERT_EQ(credits.size(), 6);
    EXPECT_TRUE(credits[0].isEmpty());
    EXPECT_TRUE(credits[3].isEmpty());
    EXPECT_EQ(credits[4], QStringLiteral("VTM Kitrack %1.%2.%3, built with Qt " QT_VERSION_STR)
                              .arg(KITRACK_VERSION_MAJOR).arg(KITRACK_VERSION_MINOR).arg(KITRACK_VERSION_PATCH));
    const QRegularExpression madeUp(QStringLiteral("\\d+/\\d+/\\d+|@|https?:|example"));
    for (const QString &text : seen[0])
        EXPECT_FALSE(text.contains(madeUp)) << text.toStdString();
    EXPECT_EQ(main->findChild<AboutBox *>("about"), nullptr);  // gone once closed
}

TEST_F(MainWindowTest, CloseStepWritesSettingsClosesWindowsAndEndsOnce)
{
    // The old file is longer than the one about to be written. If the write didn't replace it
    // whole, the tail of the old command line would remain and the exact comparison below would
    // fail.
    inst.writeSettings(inst.M(), "1", "-game vantor -console -with-a-longer-tail");
    session.settings.sprites = SpriteSwitch::Unset;  // [sprites=2]: written as 0
    session.settings.commandLine = "  -game vantor  ";
    // Plain widgets are enough, since the close step is only expected to make them disappear. They
    // live on this test's stack and the main window must not delete them.
    QWidget splash, store, firstRun;
    splash.show();
    store.show();
    firstRun.show();
    main->setSplashWindow(&splash);
    main->setPictureStore(&store);
    main->setFirstRunWindow(&firstRun);
    main->show();

    main->close();
    // The lines are separated by CR LF with none after the last, and the command line is trimmed
    // both in the file and in the session.
    EXPECT_EQ(iniText(), "[path=" + inst.M() + "]\r\n[sprites=0]\r\n[commandline=-game vantor]");
    EXPECT_EQ(session.settings.commandLine, "-game vantor");
    // The session's copy of the file's text is brought up to date by the same step, so it matches
    // what is now on disk.
    EXPECT_EQ(session.settings.text, iniText());
    EXPECT_TRUE(programEnding());
    EXPECT_TRUE(main->closeStepDone());
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(store.isVisible());
    EXPECT_FALSE(firstRun.isVisible());

    // Any further route to closing does nothing more.
    session.settings.commandLine = "changed";
    main->exitFromMenu();
    main->close();
    EXPECT_EQ(iniText(), "[path=" + inst.M() + "]\r\n[sprites=0]\r\n[commandline=-game vantor]");
}

TEST_F(MainWindowTest, ExitMenuRunsTheCloseStep)
{
    main->show();
    main->exitFromMenu();
    EXPECT_EQ(iniText(), "[path=" + inst.M() + "]\r\n[sprites=1]\r\n[commandline=-game vantor -console]");
    EXPECT_TRUE(programEnding());
    EXPECT_FALSE(main->isVisible());
}

TEST_F(MainWindowTest, FirstRunCloseWritesNothing)
{
    session.firstRun = true;
    main->close();  // never shown, as during a first run
    // A first run that is broken off must not leave a settings file behind, though the program
    // still ends, and without a message.
    EXPECT_FALSE(tree::exists(paths::settingsFile(inst.P())));
    EXPECT_TRUE(programEnding());
    EXPECT_TRUE(MessageBox::answered().isEmpty());
}

TEST_F(MainWindowTest, CloseStepReportsAFailedWriteAndKeepsTheOldFile)
{
    inst.writeSettings("/old/mod/", "0", "-old");
    const QByteArray before = tree::readFile(paths::settingsFile(inst.P()));
    // Makes the next write fail as on a full disk, so the failure comes after the close step has
    // begun its work on the file.
    fs::injectFault(fs::FaultOp::Write, ENOSPC);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    main->close();
    EXPECT_EQ(tree::readFile(paths::settingsFile(inst.P())), before);
    // Names starting with a dot are listed with hidden files included, as a leftover temporary
    // file would not show in a plain listing.
    EXPECT_EQ(QDir(inst.P()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());  // no temporary file left
    ASSERT_EQ(MessageBox::answered().size(), 1);
    const ShownBox &box = MessageBox::answered()[0];
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, MessageIcon::Critical);
    EXPECT_TRUE(box.text.contains(paths::settingsFile(inst.P()))) << box.text.toStdString();
    // The system's wording for the error depends on the locale and library, so either its exact
    // text or the word "space" is accepted.
    EXPECT_TRUE(box.text.contains(QString::fromLocal8Bit(strerror(ENOSPC)), Qt::CaseInsensitive) ||
                box.text.contains("space", Qt::CaseInsensitive))
        << box.text.toStdString();
    // A failed write is reported but doesn't keep the program open.
    EXPECT_TRUE(programEnding());
}

}  // namespace
