// The menu items of the safety net: "Restore original files..." and the Loadouts menu
// with its dialogs, driven through the real main window on a real tree.

#include "support/window_test.h"

#include "apply/backup.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "startup/detection.h"
#include "startup/lists.h"
#include "startup/model_scan.h"
#include "state/loadout.h"
#include "state/session.h"
#include "support/tree.h"
#include "ui/main_window.h"
#include "ui/window_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace kt;
using namespace kt::ui;
using kt::test::WindowTest;

namespace {

// Builds a small installation in a temporary folder, opens the main window on it, then triggers
// menu actions or calls their handlers and checks the outcome in the window, on the board and on
// disk. The session ties the parts together: the window reads the same board that the tests change
// directly. Message boxes get their answers queued before the action that raises them, and the
// shown texts pile up until they are cleared. Loadout dialogs are handled by a callback that has
// to be scheduled before the call that opens them. The set named here is the knife set that the
// tests select, install and look for.
const QString kSet = QStringLiteral("Mac-10");

class SafetyMenusTest : public WindowTest {
protected:
    // The order matters: the sets must be on disk before the scan reads them, the default entries
    // are offered before the scanned ones, and the window is built from a session that is already
    // filled. The dialogs get their parent last because the window has to exist first.
    void SetUp() override
    {
        WindowTest::SetUp();
        inst.addDefaultSets();
        inst.installDefaults();
        // The knife set has a view and a player model, the M4 set a world model and a sound. That
        // is why the tests below select these names in list_vknife and list_wm4.
        inst.addSet(QStringLiteral("knife"), kSet, {QStringLiteral("v_knife.mdl"), QStringLiteral("p_knife.mdl")});
        inst.addSet(QStringLiteral("m4"), QStringLiteral("desert"), {QStringLiteral("w_m4.mdl"), QStringLiteral("sound/fire.wav")});
        session.programFolder = inst.P();
        session.board = &board;
        session.dialogs = &dialogs;
        session.settings.modFolder = inst.M();
        session.settings.sprites = SpriteSwitch::On;
        colourLabelsGreen(board);
        offerDefaultEntries(board);
        scanModelSets(session);
        main = std::make_unique<MainWindow>(session);
        dialogs.setParentWindow(main.get());
    }
    void TearDown() override
    {
        // The window goes before the base class cleans up, while the board, dialogs and session it
        // was built on are still alive.
        main.reset();
        WindowTest::TearDown();
    }

    int slot(const char *selector) const { return board.slotOfSelector(QString::fromLatin1(selector)); }
    QString selected(const char *selector) const { return board.selectedText(slot(selector)); }
    QStringList answeredTexts() const
    {
        QStringList out;
        for (const ShownBox &b : MessageBox::answered())
            out << b.text;
        return out;
    }
    // Refreshes the menu before reading it, so a loadout saved or deleted just before is taken
    // into account. Only actions named m_loadout count; separators and the fixed items are left
    // out. Callers fetch the list anew after each change.
    QList<QAction *> loadoutItems() const
    {
        main->refreshLoadoutsMenu();
        QList<QAction *> out;
        for (QAction *a : main->findChild<QMenu *>(QStringLiteral("m_loadouts"))->actions())
            if (a->objectName() == QLatin1String("m_loadout"))
                out << a;
        return out;
    }
    // Runs `act` on the loadout dialog once it shows; the act must close it.
    void onDialog(std::function<void(QDialog *)> act)
    {
        // The timer fires only when events are next processed, so this must be called before the
        // action that opens the dialog. By then onDialog has returned, hence `act` is captured by
        // copy.
        QTimer::singleShot(0, main.get(), [act] {
            QDialog *d = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    // Visibility is checked as well as the name, so a closed dialog that still
                    // exists is not taken for the new one.
                    for (QWidget *w : QApplication::topLevelWidgets())
                        if (w->objectName() == QLatin1String("loadoutfrm") && w->isVisible())
                            d = static_cast<QDialog *>(w);
                    return d != nullptr;
                },
                5000);
            if (!d) {
                ADD_FAILURE() << "the loadout dialog never showed";
                return;
            }
            act(d);
            // A dialog left open would keep the test from going on, so it is reported as a failure
            // and then rejected.
            if (d->isVisible()) {
                ADD_FAILURE() << "the loadout dialog is still up";
                d->reject();
            }
        });
    }
    // The click runs its handler before it returns, so an answer for a box raised by saving must
    // be queued before this call.
    static void typeAndSave(QDialog *d, const QString &name)
    {
        d->findChild<QLineEdit *>(QStringLiteral("txt_loadout"))->setText(name);
        d->findChild<QPushButton *>(QStringLiteral("cmd_ok"))->click();
    }

    QTemporaryDir temp;
    // Uses temp's path, so temp has to be declared above it. The path has a dot folder and a blank
    // in it.
    tree::Installation inst{temp.path() + QStringLiteral("/.local/share/vtm kitrack")};
    Board board;
    WindowDialogs dialogs;
    Session session;
    std::unique_ptr<MainWindow> main;
};

TEST_F(SafetyMenusTest, MenusSitWhereTheyBelong)
{
    QStringList bar;
    for (QAction *a : main->menuBar()->actions())
        bar << a->menu()->objectName();
    EXPECT_EQ(bar, QStringList({"m_menu", "m_loadouts", "m_help2"}));
    const QList<QAction *> menu = main->findChild<QMenu *>(QStringLiteral("m_menu"))->actions();
    // Guards the indexes up to 4 used below; a shorter menu ends the test here instead of reading
    // past the list.
    ASSERT_GE(menu.size(), 5);
    EXPECT_EQ(menu[1]->objectName(), QStringLiteral("m_addfolder"));
    EXPECT_EQ(menu[3]->objectName(), QStringLiteral("m_reset"));
    EXPECT_EQ(menu[4]->objectName() + "=" + QString(menu[4]->text()).remove('&'), QStringLiteral("m_restore=Restore original files..."));

    main->refreshLoadoutsMenu();
    QStringList items;
    // Turns the menu into plain text so that order, separators and enabled state are compared at
    // once. With no loadouts yet, the placeholder and the delete item are off while export stays
    // on.
    for (QAction *a : main->findChild<QMenu *>(QStringLiteral("m_loadouts"))->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + (a->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(items, QStringList({"m_saveloadout", "-", "m_noloadouts (off)", "-", "m_deleteloadout (off)", "m_exportloadout"}));
}

TEST_F(SafetyMenusTest, RestoreAsksThenPutsTheOriginalsBack)
{
    // No first-run backup: it says so and changes nothing.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    main->findChild<QAction *>(QStringLiteral("m_restore"))->trigger();
    ASSERT_EQ(answeredTexts().size(), 1);
    EXPECT_TRUE(answeredTexts().first().contains(QStringLiteral("no backup from the first run")));
    // The refusal must not leave an empty backup folder behind.
    EXPECT_FALSE(tree::exists(paths::backupsDir(inst.P())));

    // The player's own knife model, saved by the first run, then Mac-10 installed.
    // Start-up offers "-- Original --" right after the default entry.
    tree::writeFile(inst.M(), QStringLiteral("models/v_knife.mdl"), "the player's knife", tree::kBaseTime + 42);
    // Must run before Mac-10 is installed below, or the backup would hold the set's model instead
    // of the player's. The text and the time of base plus 42 are what identify the player's file
    // later.
    backUpAndInstallStandardFiles(inst.P(), inst.M());
    offerAndMarkOriginals(session);
    auto *list = main->findChild<QComboBox *>(QStringLiteral("list_vknife"));
    ASSERT_GE(list->count(), 3);
    EXPECT_EQ(list->itemText(1), kOriginalEntry);
    // Copies the model straight into the mod folder without the window, so the label and the
    // selection are then set by hand to match.
    inst.installFromSet(QStringLiteral("knife"), kSet, QStringLiteral("v_knife.mdl"), QStringLiteral("models/v_knife.mdl"));
    board.setLabel(slot("list_vknife"), kSet, LabelColour::Blue);
    board.selectText(slot("list_vknife"), kSet, Qt::CaseSensitive);

    // No: nothing changes.
    MessageBox::clearAnswered();
    MessageBox::setNextAnswer(QMessageBox::No);
    main->restoreOriginalsFromMenu();
    ASSERT_EQ(MessageBox::answered().size(), 1);
    EXPECT_EQ(MessageBox::answered().first().title, QStringLiteral("Restore original files"));
    EXPECT_TRUE(answeredTexts().first().contains(QStringLiteral("55 slots"))) << answeredTexts().first().toStdString();
    EXPECT_NE(tree::readFile(inst.modModel(QStringLiteral("v_knife.mdl"))), QByteArray("the player's knife"));
    EXPECT_EQ(list->currentText(), kSet);

    // Yes: every selector on "-- Original --", the walk puts the originals back, the
    // labels say "Original" in blue, the report says how many files came from where.
    MessageBox::clearAnswered();
    // Answers are used in the order they are queued: Yes goes to the question, Ok to the report
    // that follows. The check for two answered boxes below relies on this.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    main->restoreOriginalsFromMenu();
    EXPECT_EQ(tree::readFile(inst.modModel(QStringLiteral("v_knife.mdl"))), QByteArray("the player's knife"));
    // The time is compared too: a restore that wrote the right bytes with a fresh time would fail
    // here.
    EXPECT_EQ(tree::mtimeOf(inst.modModel(QStringLiteral("v_knife.mdl"))), tree::kBaseTime + 42);
    auto *label = main->findChild<QLabel *>(QStringLiteral("cur_vknife"));
    EXPECT_EQ(label->text(), kOriginalCaption);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(list->currentText(), kOriginalEntry);
    // This slot was not touched by the test, so it shows that the restore moves selectors other
    // than the knife's.
    EXPECT_EQ(main->findChild<QComboBox *>(QStringLiteral("list_sm4"))->currentText(), kOriginalEntry);
    ASSERT_EQ(answeredTexts().size(), 2);
    EXPECT_EQ(answeredTexts().last(),
              QStringLiteral("Restored 67 files: 67 from the first-run backup in backups/, 0 from backups/replaced/."));
}

// The stages build on each other: the file saved first is the one later refused as a duplicate,
// loaded, loaded again with a set gone, and deleted.
TEST_F(SafetyMenusTest, SaveLoadAndDeleteALoadout)
{
    board.selectText(slot("list_vknife"), kSet, Qt::CaseSensitive);
    board.selectText(slot("list_wm4"), QStringLiteral("desert"), Qt::CaseSensitive);

    // A name that cannot be a loadout is refused and the dialog stays open.
    // A name that cannot be a loadout is refused and the dialog stays open: one Windows
    // drives refuse, one longer than the field takes (not cut at its end).
    onDialog([](QDialog *d) {
        // The order is fixed by the checks on the answered texts below: index 1 is the name with
        // the colon, index 2 the one of 65 characters, one over the limit of 64.
        for (const QString &bad : {QStringLiteral("../raid"), QStringLiteral("raid: night"), QString(65, QLatin1Char('x'))}) {
            MessageBox::setNextAnswer(QMessageBox::Ok);
            typeAndSave(d, bad);
            EXPECT_TRUE(d->isVisible());
        }
        // No answer is queued because a good name raises no box; the count of three below covers
        // just the refusals.
        typeAndSave(d, QStringLiteral("Night raid"));
    });
    main->findChild<QAction *>(QStringLiteral("m_saveloadout"))->trigger();
    ASSERT_EQ(answeredTexts().size(), 3);
    EXPECT_EQ(MessageBox::answered().first().title, QStringLiteral("Error"));
    EXPECT_TRUE(answeredTexts()[1].contains(QStringLiteral("Windows"))) << answeredTexts()[1].toStdString();
    EXPECT_TRUE(answeredTexts()[2].contains(QStringLiteral("at most 64 characters"))) << answeredTexts()[2].toStdString();
    EXPECT_TRUE(tree::exists(loadoutsDir(inst.P()) + QStringLiteral("Night raid.txt")));
    ASSERT_EQ(loadoutItems().size(), 1);
    EXPECT_EQ(loadoutItems().first()->text(), QStringLiteral("&1 Night raid"));
    // The text carries a shortcut number, so the bare name is kept in the action's data.
    EXPECT_EQ(loadoutItems().first()->data().toString(), QStringLiteral("Night raid"));

    // The same name in other letters asks; No keeps the dialog open, Cancel leaves the file.
    const QByteArray saved = tree::readFile(loadoutsDir(inst.P()) + QStringLiteral("Night raid.txt"));
    // Makes the board differ from the saved file. Without this, a file overwritten by mistake
    // would have the same bytes and the comparison below would prove nothing.
    board.selectText(slot("list_vknife"), kDefaultEntry, Qt::CaseSensitive);
    MessageBox::clearAnswered();
    onDialog([](QDialog *d) {
        MessageBox::setNextAnswer(QMessageBox::No);
        typeAndSave(d, QStringLiteral("NIGHT RAID"));
        EXPECT_TRUE(d->isVisible());
        d->findChild<QPushButton *>(QStringLiteral("cmd_cancel"))->click();
    });
    main->saveLoadoutFromMenu();
    ASSERT_EQ(answeredTexts().size(), 1);
    EXPECT_TRUE(answeredTexts().first().contains(QStringLiteral("\"Night raid\" exists already")));
    EXPECT_EQ(tree::readFile(loadoutsDir(inst.P()) + QStringLiteral("Night raid.txt")), saved);

    // Loading selects, installs nothing, and the hint says to press Apply.
    const QStringList modBefore = tree::allFiles(inst.M());
    // The list of files alone would not reveal a model overwritten in place, so its time is kept
    // as well.
    const qint64 knifeTime = tree::mtimeOf(inst.modModel(QStringLiteral("v_knife.mdl")));
    MessageBox::clearAnswered();
    loadoutItems().first()->trigger();
    EXPECT_EQ(selected("list_vknife"), kSet);
    EXPECT_EQ(selected("list_wm4"), QStringLiteral("desert"));
    EXPECT_EQ(main->findChild<QComboBox *>(QStringLiteral("list_vknife"))->currentText(), kSet);
    EXPECT_TRUE(answeredTexts().isEmpty());
    EXPECT_TRUE(main->findChild<QLabel *>(QStringLiteral("l_text"))->text().contains(QStringLiteral("Press Apply")));
    EXPECT_EQ(tree::allFiles(inst.M()), modBefore);
    EXPECT_EQ(tree::mtimeOf(inst.modModel(QStringLiteral("v_knife.mdl"))), knifeTime);

    // A set that is gone: its slot stays as it is and the message names it. A set whose
    // name now differs in letter case is found all the same.
    board.selectText(slot("list_vknife"), kDefaultEntry, Qt::CaseSensitive);
    board.selectText(slot("list_wm4"), kDefaultEntry, Qt::CaseSensitive);
    // Emptying the board and offering only the default entries again takes Mac-10 away; "Desert"
    // is then added to stand in for the saved "desert".
    board.clear();
    offerDefaultEntries(board);
    board.addEntry(slot("list_wm4"), QStringLiteral("Desert"));
    MessageBox::setNextAnswer(QMessageBox::Ok);
    loadoutItems().first()->trigger();
    EXPECT_EQ(selected("list_vknife"), kDefaultEntry);
    EXPECT_EQ(selected("list_wm4"), QStringLiteral("Desert"));
    ASSERT_EQ(answeredTexts().size(), 1);
    EXPECT_TRUE(answeredTexts().first().contains(QStringLiteral("Knife, View Model: Mac-10"))) << answeredTexts().first().toStdString();
    EXPECT_FALSE(answeredTexts().first().contains(QStringLiteral("M4")));

    // Delete: the list, a question, the file gone.
    MessageBox::clearAnswered();
    onDialog([](QDialog *d) {
        EXPECT_EQ(d->findChild<QComboBox *>(QStringLiteral("list_loadout"))->currentText(), QStringLiteral("Night raid"));
        // Queued inside the callback, right before the click that raises the question. The only
        // loadout is already the current one, so nothing has to be picked.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        d->findChild<QPushButton *>(QStringLiteral("cmd_ok"))->click();
    });
    main->deleteLoadoutFromMenu();
    EXPECT_FALSE(tree::exists(loadoutsDir(inst.P()) + QStringLiteral("Night raid.txt")));
    EXPECT_TRUE(loadoutItems().isEmpty());
}

TEST_F(SafetyMenusTest, ADamagedLoadoutChangesNothing)
{
    struct Case {
        const char *what;
        QByteArray content;
    };
    QByteArray missingLine = formatLoadout(currentLoadout(board));
    // Drops everything from the last "list_sm4" to the end. With 1000 bytes and the name at 960,
    // 40 are chopped and the text ends with the line before it.
    missingLine.chop(missingLine.size() - missingLine.lastIndexOf("list_sm4"));
    const Case cases[] = {
        {"not a loadout", "hello\n"},
        {"a line cut off", missingLine},
        {"a selector named twice", formatLoadout(currentLoadout(board)) + "list_vknife=Mac-10\n"},
        {"a broken escape", formatLoadout(currentLoadout(board)).replace("list_vknife=-- VTM Default --", "list_vknife=a\\q")},
    };
    // Comes after the cases are built, so their texts still hold the default knife entry, which
    // the broken-escape case needs for its replacement. A load that applied such a line would move
    // the knife off Mac-10 and fail the last check.
    board.selectText(slot("list_vknife"), kSet, Qt::CaseSensitive);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tree::writeFile(loadoutsDir(inst.P()), QStringLiteral("broken.txt"), c.content);
        MessageBox::clearAnswered();
        MessageBox::setNextAnswer(QMessageBox::Ok);
        main->loadLoadout(QStringLiteral("broken"));
        ASSERT_EQ(answeredTexts().size(), 1);
        EXPECT_TRUE(answeredTexts().first().contains(QStringLiteral("is damaged"))) << answeredTexts().first().toStdString();
        EXPECT_EQ(selected("list_vknife"), kSet);
    }
}

}  // namespace
