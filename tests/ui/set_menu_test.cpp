// A set's own menu on the main window's selectors, as a player uses it: a right click
// or the menu key on an entry, then "Open folder", "Files...", "Rename..." or "Move to
// trash" on a real library below a dot folder and a blank. The beretta folder serves
// the Beretta and the Akimbo tabs, and its set "Chrome" carries models and a sound.
#include "support/window_test.h"

#include "catalogue/paths.h"
#include "library/plan.h"
#include "startup/lists.h"
#include "startup/sequence.h"
#include "state/loadout.h"
#include "support/apply_session.h"
#include "support/tree.h"
#include "ui/main_window.h"
#include "ui/set_menu.h"
#include "ui/window_dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

using namespace kt;
using namespace kt::ui;
using kt::test::waitFor;

namespace {

class SetMenuTest : public kt::test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The desktop's trash lives in a home of the test's own.
        home = inst.root() + "home/";
        tree::makeDirs(home, ".local/share");
        oldHome = qgetenv("HOME");
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + ".local/share").toLocal8Bit());

        inst.addDefaultSets();
        inst.installDefaults();
        inst.addSet("beretta", "Chrome", {"v_beretta.mdl", "v_akimbob.mdl", "sound/fire.wav", "readme.txt"});
        inst.addSet("beretta", "Matte Black", {"v_beretta.mdl"});
        inst.addSet("knife", "Bowie", {"v_knife.mdl"});
        // "Chrome" is installed on the Beretta's view model and sound, and the Akimbo's view model.
        inst.installFromSet("beretta", "Chrome", "v_beretta.mdl", "models/v_beretta.mdl");
        inst.installFromSet("beretta", "Chrome", "v_akimbob.mdl", "models/v_akimbob.mdl");
        inst.installFromSet("beretta", "Chrome", "sound/fire.wav", "sound/beretta/fire.wav");

        kt::test::startDetectedSession(session, inst, board, dialogs);
        main = std::make_unique<MainWindow>(session);
        dialogs.setParentWindow(main.get());
        main->show();
    }
    void TearDown() override
    {
        main.reset();
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
        WindowTest::TearDown();
    }

    QComboBox *selector(const QString &name) const { return main->findChild<QComboBox *>(name); }
    QLabel *label(const QString &name) const { return main->findChild<QLabel *>(name); }
    QStringList items(const QString &name) const
    {
        QStringList out;
        QComboBox *c = selector(name);
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // The menu of a closed selector, as a right click on it opens it.
    QMenu *menuOn(const QString &name)
    {
        QComboBox *c = selector(name);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), c->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(c, &e);
        auto *menu = main->findChild<QMenu *>("setmenu");
        return menu && menu->isVisible() ? menu : nullptr;
    }
    QAction *item(QMenu *menu, const char *name) const { return menu->findChild<QAction *>(name); }
    // Runs `act` on the dialog `name` once it shows (it is modal).
    void onDialog(const char *name, std::function<void(QDialog *)> act)
    {
        auto *poll = new QTimer(main.get());
        QObject::connect(poll, &QTimer::timeout, main.get(), [this, poll, name, act] {
            auto *d = main->findChild<QDialog *>(name);
            if (!d || !d->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            act(d);
            if (d->isVisible()) {
                ADD_FAILURE() << name << " still open";
                d->reject();
            }
        });
        poll->start(5);
    }
    void rename(QDialog *d, const QString &name)
    {
        d->findChild<QLineEdit *>("setname")->setText(name);
        d->findChild<QPushButton *>("cmd_setrename")->click();
    }
    QString setDir(const QString &C, const QString &S) const { return paths::setDir(inst.P(), C, S); }

    tree::Installation inst;
    Board board;
    WindowDialogs dialogs;
    Session session;
    std::unique_ptr<MainWindow> main;
    QString home;
    QByteArray oldHome, oldData;
};

// The trashed folder's entry in the desktop's trash: its info file names where it was.
QString trashedFrom(const QString &trash, const QString &name)
{
    QFile info(trash + "info/" + name + ".trashinfo");
    if (!info.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : info.readAll().split('\n'))
        if (line.startsWith("Path="))
            return QUrl::fromPercentEncoding(line.mid(5));
    return {};
}

TEST_F(SetMenuTest, RenameFollowsInEverySelectorLabelAndLoadoutAndRefusesBadNamesAndClashes)
{
    // A loadout that chose the set on the Akimbo tab.
    QString error;
    ASSERT_TRUE(saveLoadout(inst.P(), "Two guns", currentLoadout(board), &error)) << error.toStdString();
    const QString iniBefore = QString::fromLocal8Bit(tree::readFile(paths::settingsFile(inst.P())));
    int resets = 0;
    for (const QString &name : {"list_vberetta", "list_vab", "list_sberetta"})
        QObject::connect(selector(name)->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    ASSERT_EQ(items("list_vberetta"), QStringList({"-- VTM Default --", "Chrome", "Matte Black"}));
    ASSERT_EQ(label("cur_vab")->text(), "Chrome");

    // From the Akimbo tab: the set is the beretta folder's.
    QMenu *menu = menuOn("list_vab");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(item(menu, "m_setrename")->isEnabled());
    onDialog("renameset", [&](QDialog *d) {
        EXPECT_EQ(d->findChild<QLineEdit *>("setname")->text(), "Chrome");
        // A name against the rules of a new set, then one the folder holds already (in
        // another letter case): each refused with the reason, the window stays.
        ui::MessageBox::setNextAnswer(QMessageBox::Ok);
        rename(d, "Chrome/Plated");
        EXPECT_TRUE(d->isVisible());
        ui::MessageBox::setNextAnswer(QMessageBox::Ok);
        rename(d, "matte black");
        EXPECT_TRUE(d->isVisible());
        rename(d, "Satin Chrome");
    });
    item(menu, "m_setrename")->trigger();
    ASSERT_TRUE(waitFor([&] { return !tree::exists(setDir("beretta", "Chrome")); }));
    ASSERT_TRUE(waitFor([&] { return !main->findChild<QDialog *>("renameset"); }));
    const QList<ShownBox> boxes = ui::MessageBox::answered();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, library::checkSetName("Chrome/Plated"));
    EXPECT_TRUE(boxes[1].text.contains("already holds a set \"matte black\"")) << boxes[1].text.toStdString();

    // The folder with all it holds, under its new name.
    EXPECT_EQ(tree::allFiles(setDir("beretta", "Satin Chrome")),
              QStringList({"readme.txt", "sound/fire.wav", "v_akimbob.mdl", "v_beretta.mdl"}));
    // Every selector of both tabs offers it at its new place and stays on it; the labels
    // of the installed slots name it, in blue.
    for (const QString &name : {"list_vberetta", "list_vab"}) {
        EXPECT_EQ(items(name).mid(1), QStringList({"Matte Black", "Satin Chrome"}).mid(name == "list_vab" ? 1 : 0));
        EXPECT_EQ(selector(name)->currentText(), "Satin Chrome");
    }
    EXPECT_EQ(items("list_sberetta"), QStringList({"-- VTM Default --", "Satin Chrome"}));
    for (const QString &name : {"cur_vberetta", "cur_vab", "cur_sberetta"}) {
        EXPECT_EQ(label(name)->text(), "Satin Chrome") << name.toStdString();
        EXPECT_EQ(label(name)->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
    EXPECT_EQ(resets, 0);  // rows moved in place, never a list refilled
    // The player's next choice reaches the board.
    selector("list_vberetta")->setCurrentIndex(1);
    EXPECT_EQ(board.selectedText(board.slotOfSelector("list_vberetta")), "Matte Black");
    // The saved loadout follows; the settings name no set and stay as they were.
    const LoadoutRead loadout = readLoadout(inst.P(), "Two guns");
    ASSERT_TRUE(loadout.loadout);
    EXPECT_EQ(loadout.loadout->texts.value("list_vab"), "Satin Chrome");
    EXPECT_EQ(loadout.loadout->texts.value("list_sberetta"), "Satin Chrome");
    EXPECT_EQ(QString::fromLocal8Bit(tree::readFile(paths::settingsFile(inst.P()))), iniBefore);

    // The next start finds it installed under the new name.
    Board again;
    Session fresh = session;
    fresh.board = &again;
    colourLabelsGreen(again);
    offerDefaultEntries(again);
    scanAndDetect(fresh);
    EXPECT_EQ(again.caption(again.slotOfLabel("cur_vab")), "Satin Chrome");
}

TEST_F(SetMenuTest, AnInstalledSetGoesToTheTrashOnlyAfterAYesAndTheLabelsSayWhatIsLeft)
{
    // In an open list the menu is the row's under the pointer, and a right click there
    // chooses nothing.
    main->tabClick("beretta");
    QComboBox *models = selector("list_vberetta");
    models->showPopup();
    QAbstractItemView *view = models->view();
    ASSERT_TRUE(waitFor([&] { return view->isVisible(); }));
    ASSERT_EQ(models->currentText(), "Chrome");
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    EXPECT_EQ(models->currentText(), "Chrome");
    EXPECT_TRUE(view->isVisible());
    const QPoint matte = view->visualRect(view->model()->index(2, 0)).center();
    QContextMenuEvent onMatte(QContextMenuEvent::Mouse, matte, view->viewport()->mapToGlobal(matte));
    QApplication::sendEvent(view->viewport(), &onMatte);
    auto *menu = main->findChild<QMenu *>("setmenu");
    ASSERT_TRUE(menu && menu->isVisible());
    item(menu, "m_setfolder")->trigger();
    ASSERT_TRUE(waitFor([&] { return !launcher.calls.isEmpty(); }));
    EXPECT_EQ(launcher.calls, QStringList({"folder|" + setDir("beretta", "Matte Black")}));
    EXPECT_FALSE(view->isVisible());

    // The installed set from the open list of the sound selector.
    QComboBox *sound = selector("list_sberetta");
    sound->showPopup();
    view = sound->view();
    ASSERT_TRUE(waitFor([&] { return view->isVisible(); }));
    const QPoint chrome = view->visualRect(view->model()->index(1, 0)).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, chrome, view->viewport()->mapToGlobal(chrome));
    QApplication::sendEvent(view->viewport(), &e);
    ASSERT_TRUE(menu->isVisible());

    // No: nothing changes. The question names the slots and Enter answers No.
    ui::MessageBox::setNextAnswer(QMessageBox::No);
    item(menu, "m_settrash")->trigger();
    ASSERT_TRUE(waitFor([&] { return !ui::MessageBox::answered().isEmpty(); }));
    const ShownBox asked = ui::MessageBox::answered().first();
    EXPECT_EQ(asked.defaultButton, QMessageBox::No);
    EXPECT_TRUE(asked.text.contains("\"Chrome\" is installed"));
    for (const char *slot : {"Beretta, View Model", "Beretta, Regular Sound", "Akimbo Beretta, View Model"})
        EXPECT_TRUE(asked.text.contains(slot)) << slot;
    QTest::qWait(50);
    EXPECT_TRUE(tree::exists(setDir("beretta", "Chrome")));
    EXPECT_FALSE(sound->view()->isVisible());

    // Yes: in the desktop's trash, gone from every selector of both tabs.
    ui::MessageBox::clearAnswered();
    menu = menuOn("list_vab");
    ASSERT_NE(menu, nullptr);
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    item(menu, "m_settrash")->trigger();
    ASSERT_TRUE(waitFor([&] { return !tree::exists(setDir("beretta", "Chrome")); }));
    const QString trash = home + ".local/share/Trash/";
    EXPECT_EQ(trashedFrom(trash, "Chrome"), setDir("beretta", "Chrome").chopped(1));
    EXPECT_TRUE(tree::exists(trash + "files/Chrome/sound/fire.wav"));
    EXPECT_EQ(items("list_vberetta"), QStringList({"-- VTM Default --", "Matte Black"}));
    EXPECT_EQ(items("list_vab"), QStringList({"-- VTM Default --"}));
    EXPECT_EQ(items("list_sberetta"), QStringList({"-- VTM Default --"}));
    // Its files stay installed, of unknown origin now, as a fresh start finds them; the
    // selectors that were on it go to the default entry.
    for (const QString &name : {"cur_vberetta", "cur_vab", "cur_sberetta"}) {
        EXPECT_EQ(label(name)->text(), "Unknown") << name.toStdString();
        EXPECT_EQ(label(name)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }
    EXPECT_EQ(selector("list_vab")->currentText(), "-- VTM Default --");
    selector("list_vberetta")->setCurrentIndex(1);
    EXPECT_EQ(board.selectedText(board.slotOfSelector("list_vberetta")), "Matte Black");
    EXPECT_TRUE(tree::exists(inst.M() + "models/v_beretta.mdl"));
    EXPECT_TRUE(session.library.find("v_beretta.mdl", tree::sizeOf(inst.M() + "models/v_beretta.mdl"),
                                     tree::mtimeOf(inst.M() + "models/v_beretta.mdl"))
                    .isEmpty());

    // A set that is not installed goes without a question.
    ui::MessageBox::clearAnswered();
    menu = menuOn("list_vknife");
    ASSERT_EQ(selector("list_vknife")->currentText(), "-- VTM Default --");
    selector("list_vknife")->setCurrentIndex(1);
    menu = menuOn("list_vknife");
    ASSERT_NE(menu, nullptr);
    item(menu, "m_settrash")->trigger();
    ASSERT_TRUE(waitFor([&] { return !tree::exists(setDir("knife", "Bowie")); }));
    EXPECT_TRUE(ui::MessageBox::answered().isEmpty());
    EXPECT_EQ(items("list_vknife"), QStringList({"-- VTM Default --"}));
}

TEST_F(SetMenuTest, OpenFolderHandsTheSetsFolderToTheDesktopAndSaysWhenItCannot)
{
    // The menu key on a closed selector: its entry.
    QComboBox *knife = selector("list_vknife");
    knife->setCurrentIndex(1);
    knife->setFocus();
    QTest::keyClick(knife, Qt::Key_Menu);
    auto *menu = main->findChild<QMenu *>("setmenu");
    ASSERT_TRUE(menu && menu->isVisible());
    item(menu, "m_setfolder")->trigger();
    ASSERT_TRUE(waitFor([&] { return !launcher.calls.isEmpty(); }));
    EXPECT_EQ(launcher.calls, QStringList({"folder|" + setDir("knife", "Bowie")}));

    // The default entry: its folder and files, never a rename or the trash.
    knife->setCurrentIndex(0);
    menu = menuOn("list_vknife");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(item(menu, "m_setfiles")->isEnabled());
    EXPECT_FALSE(item(menu, "m_setrename")->isEnabled());
    EXPECT_FALSE(item(menu, "m_settrash")->isEnabled());
    launcher.calls.clear();
    launcher.folderWorks = false;
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    item(menu, "m_setfolder")->trigger();
    ASSERT_TRUE(waitFor([&] { return !ui::MessageBox::answered().isEmpty(); }));
    EXPECT_EQ(launcher.calls, QStringList({"folder|" + paths::defaultSetDir(inst.P(), "knife")}));
    EXPECT_EQ(ui::MessageBox::answered().first().text,
              "The folder " + paths::defaultSetDir(inst.P(), "knife") + " could not be shown: no file manager");
}

TEST_F(SetMenuTest, FilesListsWhatTheSetGivesTheTabsClass)
{
    // On the Akimbo tab the beretta folder's set gives the Akimbo's view model; the
    // Beretta's model, its sound and the readme are the folder's other files.
    QMenu *menu = menuOn("list_vab");
    ASSERT_NE(menu, nullptr);
    item(menu, "m_setfiles")->trigger();
    QDialog *window = nullptr;
    ASSERT_TRUE(waitFor([&] {
        window = main->findChild<QDialog *>("setfiles");
        return window && window->isVisible();
    }));
    QTableWidget *table = window->findChild<QTableWidget *>("setfiles_table");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "v_akimbob.mdl");
    EXPECT_EQ(table->item(0, 1)->text(), library::sizeText(tree::sizeOf(setDir("beretta", "Chrome") + "v_akimbob.mdl")));
    EXPECT_EQ(table->item(0, 2)->text(), "View Model");
    EXPECT_TRUE(window->findChild<QLabel *>("setfiles_other")->text().startsWith("3 more file(s)"));
    window->close();

    // On the Beretta tab: the model and the sound.
    menu = menuOn("list_sberetta");
    ASSERT_NE(menu, nullptr);
    item(menu, "m_setfiles")->trigger();
    ASSERT_TRUE(waitFor([&] {
        window = main->findChild<QDialog *>("setfiles");
        return window && window->isVisible();
    }));
    table = window->findChild<QTableWidget *>("setfiles_table");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "v_beretta.mdl");
    EXPECT_EQ(table->item(1, 0)->text(), "sound/fire.wav");
    EXPECT_EQ(table->item(1, 2)->text(), "Regular Sound");
    window->close();
}

}  // namespace
