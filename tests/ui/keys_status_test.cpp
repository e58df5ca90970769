// Keys everywhere and words without a box: every window's access keys (a table of
// windows, walked by a checker that sees every shown control), the Loadouts menu's
// steady keys, Enter on Reset all answering No, a clear focus frame on picture buttons
// and lists, the status line for outcomes that need no answer, and the tool tips.

#include "support/access_key_check.h"
#include "support/window_test.h"

#include "apply/apply.h"
#include "catalogue/catalogue.h"
#include "startup/detection.h"
#include "startup/lists.h"
#include "startup/model_scan.h"
#include "startup/sequence.h"
#include "startup/sound_scan.h"
#include "state/loadout.h"
#include "state/session.h"
#include "support/archives.h"
#include "support/apply_session.h"
#include "support/tree.h"
#include "ui/access_keys.h"
#include "ui/add_dialog.h"
#include "ui/exit_window.h"
#include "ui/loadout_dialog.h"
#include "ui/main_window.h"
#include "ui/model_dialog.h"
#include "ui/options_window.h"
#include "ui/readme_window.h"
#include "ui/window_dialogs.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace kt;
using namespace kt::ui;
using kt::test::waitFor;

namespace {

// Each test gets its own installation on disk, a session detected from it and a main window on
// that session. Tests send key events or call the window's methods, then read back label texts,
// recorded message boxes, played sound files or pixels. Calls that open a modal window block, so
// the code that answers it is queued with onModal beforehand.
class KeysStatusTest : public kt::test::WindowTest {
protected:
    void SetUp() override
    {
        // The order matters: the sets have to be on disk and installed before the session is
        // detected from them, and the window is built from the finished session.
        WindowTest::SetUp();
        inst.addDefaultSets();
        inst.installDefaults();
        kt::test::startDetectedSession(session, inst, board, dialogs);
        main = std::make_unique<MainWindow>(session);
        dialogs.setParentWindow(main.get());
        // As the program wires it: outcomes go to the main window's status line.
        dialogs.outcomeLine = [this](const QString &text) { main->showStatus(text); };
    }
    void TearDown() override
    {
        // The answer for the add dialog is static, so one left over would reach the next test. The
        // window then goes before the base class tears down; outcomeLine dereferences main, so no
        // outcome may be reported after the reset.
        AddDialog::setNextAnswer(nullptr);
        main.reset();
        WindowTest::TearDown();
    }
    void showMain()
    {
        // Qt gives a widget the keyboard focus only in the active window, so tests that send keys
        // or look for a focus frame wait here until activation has happened.
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    // Runs `act` on the next modal window once it is up; it is to close it.
    static void onModal(std::function<void(QWidget *)> act)
    {
        // The timer is queued first and fires inside the event loop of the modal window that the
        // caller opens next. The lambda keeps its own copy of `act`, but whatever `act` captures
        // by reference must live until the modal call returns.
        QTimer::singleShot(0, [act] {
            if (!waitFor([] { return QApplication::activeModalWidget() != nullptr; })) {
                ADD_FAILURE() << "no modal window";
                return;
            }
            QWidget *w = QApplication::activeModalWidget();
            act(w);
            // A window left open would keep the caller blocked for good, so it is reported and
            // closed. Reading `w` after `act` works because the modal call beneath this callback
            // cannot return before the callback ends.
            if (w->isVisible()) {
                ADD_FAILURE() << "modal window still up: " << w->objectName().toStdString();
                w->close();
            }
        });
    }
    QStringList menuTexts() const
    {
        main->refreshLoadoutsMenu();
        QStringList texts;
        for (QAction *a : main->findChild<QMenu *>("m_loadouts")->actions())
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    }
    // Pixels of the focus frame's amber in a picture of `w`.
    static int amberPixels(QWidget *w)
    {
        // grab() paints the widget with its children into a picture, and only exact matches count:
        // a blended edge pixel adds nothing.
        const QImage img = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == QColor(255, 196, 0);
        return n;
    }

    // Members are destroyed in reverse order, so the window goes before the session, and the
    // session before the dialogs, board and files it was started with. Keep `main` last.
    tree::Installation inst;
    Board board;
    WindowDialogs dialogs;
    Session session;
    std::unique_ptr<MainWindow> main;
};

QString joined(const QStringList &l) { return l.join(QStringLiteral("\n")); }

// Every window: each shown button, check box and label that names a field has an
// access key, and no key is there twice. A window added later is one more row.
TEST_F(KeysStatusTest, EveryWindowHasAccessKeysThatNeverClash)
{
    inst.addSet("m4", "Desert M4", {"v_m4.mdl"});
    library::Inspection in;
    in.plan.source = inst.root() + "Desert M4.zip";
    in.plan.sourceName = "Desert M4.zip";
    in.plan.proposedName = "Desert M4";  // taken: the dialog offers "Use ..."
    // A placement's `entry` is the number of one of these entries: 0 is v_m4.mdl, placed as a
    // model in class m4, and 1 is boom.wav, placed as sound/fire.wav. The plan thus holds both
    // kinds.
    in.plan.entries = {library::Entry{0, "v_m4.mdl", {}, "v_m4.mdl"}, library::Entry{1, "boom.wav", {}, "boom.wav"}};
    library::Placement model;
    model.entry = 0;
    model.classFolder = "m4";
    model.relTarget = "v_m4.mdl";
    library::Placement sound;
    sound.entry = 1;
    sound.sound = true;
    sound.relTarget = "sound/fire.wav";
    in.plan.placements = {model, sound};

    // The rows hold factories instead of windows, so each window is built in its own turn of the
    // loop and destroyed before the next. The lambdas refer to `in` and the fixture, which outlive
    // the table.
    const struct Row {
        const char *window;
        std::function<std::unique_ptr<QWidget>()> make;
    } rows[] = {
        {"options", [&] { return std::make_unique<OptionsWindow>(session.settings); }},
        {"model dialog", [&] { return std::make_unique<ModelDialog>(); }},
        {"exit window", [&] { return std::make_unique<ExitWindow>(session, ExitWindow::Hooks{}); }},
        {"add dialog", [&] { return std::make_unique<AddDialog>(inst.P(), in); }},
        {"save loadout",
         [&] { return std::make_unique<LoadoutDialog>(LoadoutDialog::Mode::Save, QStringList{}, [](const QString &) { return true; }); }},
        {"load loadout", [&] {
             return std::make_unique<LoadoutDialog>(LoadoutDialog::Mode::Load, QStringList{"Night", "Day"},
                                                    [](const QString &) { return true; });
         }},
        {"delete loadout", [&] {
             return std::make_unique<LoadoutDialog>(LoadoutDialog::Mode::Delete, QStringList{"Night"},
                                                    [](const QString &) { return true; });
         }},
        {"readme", [&] { return std::make_unique<ReadmeWindow>("/x/readme.txt", "text"); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.window);
        std::unique_ptr<QWidget> w = row.make();
        // Child widgets count as visible only once their window is shown, so the check has to come
        // after this.
        w->show();
        const QStringList problems = kt::test::accessKeyProblems(w.get());
        EXPECT_TRUE(problems.isEmpty()) << joined(problems).toStdString();
        // With no buttons the list of problems could be empty for want of anything to look at, and
        // the row would pass without testing a thing.
        EXPECT_FALSE(w->findChildren<QAbstractButton *>().isEmpty()) << "a window with nothing to check";
        w->hide();
    }

    // The main window on every weapon tab, the menu bar's titles included; each menu.
    showMain();
    // Each tab brings other controls into view, so the keys are checked again after every switch.
    // Two tabs may share a letter, as their controls are not shown together.
    for (const WeaponClass &c : classes()) {
        SCOPED_TRACE(c.tabKey.toStdString());
        main->tabClick(c.tabKey);
        const QStringList problems = kt::test::accessKeyProblems(main.get());
        EXPECT_TRUE(problems.isEmpty()) << joined(problems).toStdString();
    }
    main->refreshLoadoutsMenu();
    // Every title in the menu bar must own a menu, since menu() is used without a null check. Keys
    // are compared within one menu at a time.
    for (QAction *m : main->menuBar()->actions()) {
        const QStringList problems = kt::test::menuKeyProblems(m->menu()->actions());
        EXPECT_TRUE(problems.isEmpty()) << m->text().toStdString() << "\n" << joined(problems).toStdString();
    }

    // Message boxes of every kind, as the player gets them.
    const std::function<void()> boxes[] = {
        [&] { dialogs.showMessage("Error", "Something failed.", MessageIcon::Critical); },
        [&] { dialogs.askYesNo("Question", "Choose again?", MessageIcon::Question); },
        [&] { dialogs.askYesNoDefaultNo("Question", "Delete it?", MessageIcon::Question); },
        [&] { dialogs.askRetry("Error", "Try again?", MessageIcon::Critical); },
    };
    for (const auto &box : boxes) {
        // The starting text is itself a problem, so the check below fails if the callback never
        // gets to see a box.
        QStringList problems{"never shown"};
        onModal([&](QWidget *w) {
            problems = kt::test::accessKeyProblems(w);
            // Escape closes these boxes whatever their buttons are, which lets one callback serve
            // all four kinds.
            QTest::keyClick(w, Qt::Key_Escape);
        });
        box();
        EXPECT_TRUE(problems.isEmpty()) << joined(problems).toStdString();
    }
}

TEST_F(KeysStatusTest, AltAndTheLetterPressTheButton)
{
    showMain();
    int applies = 0;
    // The hook stands in for the real apply walk, so the key press is counted and no files are
    // installed.
    main->applyWalk = [&] {
        ++applies;
        return true;
    };
    // A key pressed shows the button pressed for a moment, then clicks it.
    QTest::keyClick(main.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return applies == 1; }));
    main->applyButton()->setEnabled(true);

    // The loudspeakers of the weapon shown: Alt+R the regular sound, Alt+S the silenced.
    inst.addSet("beretta", "Quiet", {"sound/fire.wav", "sound/sl_fire.wav"});
    // The set was added after SetUp had detected the session, so the sounds are scanned again.
    // Without an item called Quiet, setCurrentText would leave a combo box that cannot be edited
    // as it was.
    scanSoundSets(session);
    main->tabClick("beretta");
    main->findChild<QComboBox *>("list_sberetta")->setCurrentText("Quiet");
    main->findChild<QComboBox *>("list_slberetta")->setCurrentText("Quiet");
    QTest::keyClick(main.get(), Qt::Key_R, Qt::AltModifier);
    // Waiting for the first sound before pressing the second key fixes the order of the two
    // records, and the ASSERT keeps the indexes below in range.
    ASSERT_TRUE(waitFor([&] { return sound.files.size() == 1; }));
    QTest::keyClick(main.get(), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return sound.files.size() == 2; }));
    EXPECT_TRUE(sound.files[0].endsWith("Quiet/sound/fire.wav")) << sound.files[0].toStdString();
    EXPECT_TRUE(sound.files[1].endsWith("Quiet/sound/sl_fire.wav")) << sound.files[1].toStdString();

    // The model dialog: Alt+O overwrites.
    ModelDialog dialog;
    // This is set up before runModelDialog because that call blocks. The key press closes the
    // dialog, and the call then returns the choice compared below.
    kt::test::whenVisible(&dialog, [&] {
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
        EXPECT_TRUE(waitFor([&] { return !dialog.isVisible(); }));
    });
    EXPECT_EQ(dialog.runModelDialog("m", "n", "v_knife.mdl", [](const QString &) { return true; }),
              ModelChoice::Overwrite);
}

TEST_F(KeysStatusTest, TheLoadoutsMenuKeepsItsKeysAndNumbersTheFirstNine)
{
    QString error;
    int saved = 0;
    // `saved` carries over from round to round, so each one adds only the difference: none, then
    // 00 to 02, 03 to 11 and 12 to 15. The padded numbers make the order by name the order by
    // number.
    for (const int count : {0, 3, 12, 16}) {
        SCOPED_TRACE(count);
        for (; saved < count; ++saved)
            ASSERT_TRUE(saveLoadout(inst.P(), QStringLiteral("Set %1").arg(saved, 2, 10, QLatin1Char('0')),
                                    currentLoadout(board), &error))
                << error.toStdString();
        main->refreshLoadoutsMenu();
        const QList<QAction *> actions = main->findChild<QMenu *>("m_loadouts")->actions();
        // Loadouts past the ninth have no key: a letter of theirs would move as loadouts come and go.
        QList<QAction *> keyed;
        // `listed` goes up only for loadout items, because the || stops at any other name. With 12
        // loadouts, nine join the fixed items in `keyed` and the last three must have no key.
        int listed = 0;
        for (QAction *a : actions)
            if (a->objectName() != "m_loadout" || ++listed <= 9)
                keyed << a;
            else
                EXPECT_TRUE(accessKeyOf(a->text()).isNull()) << a->text().toStdString();
        const QStringList problems = kt::test::menuKeyProblems(keyed);
        EXPECT_TRUE(problems.isEmpty()) << joined(problems).toStdString();
        // Loadout items share one object name and overwrite each other here, so the table serves
        // only to look up the fixed items.
        QHash<QString, QString> texts;
        int number = 0;
        for (QAction *a : actions) {
            texts.insert(a->objectName(), a->text());
            if (a->objectName() == "m_loadout" && ++number <= 9)
                EXPECT_EQ(a->text(), QStringLiteral("&%1 Set %2").arg(number).arg(number - 1, 2, 10, QLatin1Char('0')));
        }
        // The menu lists at most 15 loadouts: 12 saved give 12 items, while 16 give 15 and the
        // item that leads to the rest.
        EXPECT_EQ(number, qMin(count, 15));
        EXPECT_EQ(texts.value("m_saveloadout"), "&Save current selection as...");
        EXPECT_EQ(texts.value("m_deleteloadout"), "&Delete loadout...");
        EXPECT_EQ(texts.value("m_exportloadout"), "&Export loadout...");
        if (count > 15)
            EXPECT_EQ(texts.value("m_moreloadouts"), "&More loadouts...");
    }
}

TEST_F(KeysStatusTest, EnterOnResetAllsQuestionAnswersNoAndNothingIsReset)
{
    inst.addSet("knife", "Night", {"v_knife.mdl"}, 777);
    inst.installFromSet("knife", "Night", "v_knife.mdl", "models/v_knife.mdl");
    // The new set has to be known before detection can match the installed file to it. Detection
    // then makes Night the caption.
    scanModelSets(session);
    scanAndDetect(session);
    const int slot = board.slotOfSelector("list_vknife");
    // Starting from a set other than the default is what gives the test its force: a reset would
    // change the caption, the selection and the file, all compared at the end.
    ASSERT_EQ(board.caption(slot), "Night");
    const QByteArray installed = tree::readFile(inst.modModel("v_knife.mdl"));
    QString asked;
    onModal([&](QWidget *w) {
        // Qt gives the text label of a QMessageBox this object name. If it is not found, the
        // question mark makes the comparison below fail instead of crashing on null.
        asked = w->findChild<QLabel *>("qt_msgbox_label") ? w->findChild<QLabel *>("qt_msgbox_label")->text() : "?";
        QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_FALSE(resetAllToStandard(session));
    EXPECT_EQ(asked, kResetQuestion);
    EXPECT_EQ(board.caption(slot), "Night");
    EXPECT_EQ(board.selectedText(slot), "Night");
    EXPECT_EQ(tree::readFile(inst.modModel("v_knife.mdl")), installed);
}

TEST_F(KeysStatusTest, TheFocusIsAClearFrameOnPictureButtonsAndLists)
{
    showMain();
    QWidget *apply = main->applyButton();
    // The focus is moved away first, so this count holds only amber that belongs to the button's
    // own picture. It is subtracted below to leave the frame.
    main->findChild<QWidget *>("h_knife")->setFocus();
    const int without = amberPixels(apply);
    apply->setFocus();
    ASSERT_TRUE(apply->hasFocus());
    // Round the whole button, two pixels wide.
    EXPECT_GE(amberPixels(apply) - without, 2 * (apply->width() + apply->height())) << without;

    // A selector, whose style marks the focus with a thin line.
    auto *selector = main->findChild<QWidget *>("list_vknife");
    selector->setFocus();
    // The bound rules out a frame one pixel wide. At 100 by 20 such a frame has 236 pixels, the
    // bound is 240, and a full frame two pixels wide has 464.
    EXPECT_GE(amberPixels(selector), 2 * (selector->width() + selector->height()));

    OptionsWindow options(session.settings);
    options.show();
    auto *close = options.findChild<QPushButton *>("cmdclose");
    options.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&options));
    close->setFocus();
    EXPECT_GE(amberPixels(close), 2 * (close->width() + close->height()));
    options.hide();

    ExitWindow exit(session, ExitWindow::Hooks{});
    exit.show();
    exit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&exit));
    auto *run = exit.findChild<QWidget *>("cmdrun");
    auto *back = exit.findChild<QWidget *>("cmdreturn");
    run->setFocus();
    EXPECT_GE(amberPixels(run), 2 * (run->width() + run->height()));
    // The button without the focus shows no amber at all, so the pixels counted on its neighbour
    // come from the focus and not from the picture.
    EXPECT_EQ(amberPixels(back), 0);
    exit.hide();

    LoadoutDialog load(LoadoutDialog::Mode::Load, {"Night"}, [](const QString &) { return true; });
    load.show();
    load.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&load));
    auto *list = load.findChild<QListWidget *>("list_loadouts");
    list->setFocus();
    EXPECT_GE(amberPixels(list), 2 * (list->width() + list->height()));
}

TEST_F(KeysStatusTest, OutcomesShowOnTheStatusLineForAWhileWithoutABox)
{
    showMain();
    auto *line = main->findChild<QLabel *>("l_status");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().isEmpty());

    // A loadout saved: said on the line, no box; then it clears.
    onModal([](QWidget *w) {
        w->findChild<QLineEdit *>("txt_loadout")->setText("Night raid");
        kt::test::click(w, "cmd_ok");
    });
    main->saveLoadoutFromMenu();
    EXPECT_EQ(line->text(), "Loadout \"Night raid\" saved.");
    EXPECT_TRUE(MessageBox::answered().isEmpty());
    // The line clears itself on a timer, so the time a message stays must be shorter than the
    // limit of waitFor.
    EXPECT_TRUE(waitFor([&] { return line->text().isEmpty(); }));

    // Loaded.
    main->loadLoadout("Night raid");
    EXPECT_TRUE(line->text().startsWith("Loadout \"Night raid\" selected")) << line->text().toStdString();

    // A sound playing names the set and the slot.
    main->tabClick("beretta");
    main->previewClick(board.slotOfSelector("list_sberetta"));
    EXPECT_EQ(line->text(), "Playing \"-- VTM Default --\", the regular sound of the Beretta.");

    // Sets added from an archive dropped on the window: the summary on the line, whole
    // in its tool tip, and no box.
    main->addSets = [this](const QStringList &paths) { addSetsFromPaths(main.get(), session, paths); };
    const QString downloads = inst.root() + "Down loads/";
    tree::makeDirs(downloads, "");
    kt::test::writeArchive(downloads + "Camo M4.zip", "zip", {kt::test::file("Camo M4/v_m4.mdl", QByteArray(900, 'c'))});
    // The add dialog is answered by this function instead of a click, and true accepts the plan as
    // proposed. It must be set before addSets, which asks for the answer.
    AddDialog::setNextAnswer([](AddDialog &) { return true; });
    main->addSets({downloads + "Camo M4.zip"});
    EXPECT_TRUE(tree::exists(inst.P() + "m4/Camo M4/v_m4.mdl"));
    // Only the start is compared because the line may be cut to its width. The tool tip is where
    // the whole summary is checked.
    EXPECT_TRUE(line->text().startsWith("Added: m4/Camo M4 (1 file). The new sets")) << line->text().toStdString();
    EXPECT_TRUE(line->toolTip().contains("m4/Camo M4 (1 file)")) << line->toolTip().toStdString();
    EXPECT_TRUE(MessageBox::answered().isEmpty());
    // A newer outcome replaces it; each keeps the line for its own time.
    main->showStatus("Second.");
    EXPECT_EQ(line->text(), "Second.");
    EXPECT_TRUE(waitFor([&] { return line->text().isEmpty(); }));
    EXPECT_TRUE(line->toolTip().isEmpty());

    // A failure is still a box.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    main->loadLoadout("No such loadout");
    ASSERT_EQ(MessageBox::answered().size(), 1);
    EXPECT_EQ(MessageBox::answered()[0].title, "Error");
    EXPECT_TRUE(line->text().isEmpty());
}

TEST_F(KeysStatusTest, LabelsTabsAndApplyHaveToolTips)
{
    // The window is never shown in this test: findChild also finds hidden widgets, so the labels
    // of all tabs are checked without switching between them.
    for (const Slot &slot : allSlots()) {
        auto *label = main->findChild<QLabel *>(slot.labelName());
        ASSERT_NE(label, nullptr);
        for (const char *colour : {"blue", "green", "red"})
            EXPECT_TRUE(label->toolTip().contains(colour)) << slot.labelName().toStdString() << " " << colour;
    }
    for (const WeaponClass &c : classes()) {
        auto *tab = main->findChild<QWidget *>("h_" + c.tabKey);
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(tab->toolTip().startsWith(c.displayName)) << tab->toolTip().toStdString();
    }
    EXPECT_TRUE(main->applyButton()->toolTip().contains("Alt+A")) << main->applyButton()->toolTip().toStdString();
}

}  // namespace
