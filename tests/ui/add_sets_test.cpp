// "Add sets..." in the window: a dropped archive goes through the add dialog into the
// library, and the new sets appear in their selectors at once.
#include "support/proc_stat.h"
#include "support/window_test.h"

#include "catalogue/paths.h"
#include "startup/detection.h"
#include "startup/lists.h"
#include "startup/model_scan.h"
#include "startup/sound_scan.h"
#include "support/archives.h"
#include "support/scripted_dialogs.h"
#include "support/apply_session.h"
#include "support/tree.h"
#include "library/reader_process.h"
#include "state/loadout.h"
#include "ui/add_dialog.h"
#include "ui/main_window.h"
#include "startup/sequence.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

using namespace kt;
using namespace kt::ui;
using kt::test::file;

namespace {

// Drives the adding of sets from end to end: archives written to a scratch folder go to a real
// main window, by a simulated drop or a direct call of its addSets hook, and the outcome is read
// back from the library folders, the selectors and the recorded messages. The add dialog is
// answered by a callback that must be queued beforehand, because it runs inside the drop or the
// call. Reader processes are counted through /proc, so that a test can tell whether a cancelled
// read has really ended.
class AddSetsTest : public kt::test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        inst.addDefaultSets();
        inst.installDefaults();
        kt::test::startDetectedSession(session, inst, board, dialogs);
        main = std::make_unique<MainWindow>(session);
        // The hook captures this and the raw window pointer, so it must not be called once
        // TearDown has reset the window.
        main->addSets = [this](const QStringList &paths) { addSetsFromPaths(main.get(), session, paths); };
        // The trailing slash matters: the tests append file names directly. The space in the
        // folder name goes through the file URLs of every drop.
        downloads = inst.root() + "Down loads/";
        tree::makeDirs(downloads, "");
    }
    void TearDown() override
    {
        // The queued answer is static and may hold references to a test's locals. If a test ends
        // before its dialog opens, this keeps the callback from reaching a later one.
        AddDialog::setNextAnswer(nullptr);
        // Left to the member destructors, the window would go only after the base class had torn
        // down; here it goes first.
        main.reset();
        WindowTest::TearDown();
    }
    // Drops `paths` on the main window as a file manager does.
    void drop(const QStringList &paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls.append(QUrl::fromLocalFile(p));
        mime.setUrls(urls);
        // Qt offers a drop only to a widget that accepted the enter event, so that is checked
        // first. A failed ASSERT here leaves just this helper, and the calling test goes on.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns after the handler has, so the dialog, the copying and the summary are
        // over when drop() returns. The tests read their results straight after it, and mime may
        // live on the stack.
        QApplication::sendEvent(main.get(), &dropped);
    }
    QStringList items(const QString &selector) const
    {
        // The name must be that of an existing selector, as the pointer is used without a check.
        auto *combo = main->findChild<QComboBox *>(selector);
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }

    // Members are destroyed in reverse order, so the session is declared after the tree, board and
    // dialogs it is started with, and the window after the session.
    tree::Installation inst;
    Board board;
    kt::test::ScriptedDialogs dialogs;
    Session session;
    std::unique_ptr<MainWindow> main;
    QString downloads;
};

// The reader processes this test has started and not yet reaped.
// The reader processes this process started, by their stat files.
QStringList readerStats()
{
    // A reader runs the same executable as this test, so the link target tells it from other
    // children, such as an outside program.
    const QString self = QFileInfo("/proc/self/exe").symLinkTarget();
    QStringList stats;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        const QString stat = "/proc/" + pid + "/stat";
        const QList<QByteArray> fields = kt::test::statFields(stat);
        // Names in /proc that are not numbers, such as "self", convert to 0 and drop out. The size
        // check covers a process that ended between the listing and the reading; fields[1] is
        // compared as the parent's process id.
        if (pid.toInt() > 0 && fields.size() > 1 && fields[1].toLongLong() == ::getpid() &&
            QFileInfo("/proc/" + pid + "/exe").symLinkTarget() == self)
            stats.append(stat);
    }
    return stats;
}

int readerProcesses() { return int(readerStats().size()); }

}  // namespace

TEST_F(AddSetsTest, ADroppedArchiveIsShownThenAddedAndOfferedAtOnce)
{
    inst.addSet("m4", "Desert M4", {"v_m4.mdl"});
    // The installed view model is the very file the archive brings.
    const QByteArray model(4321, 'd');
    // The same bytes and the same number go into the archive entry below; the label check at the
    // end relies on this match to see the installed model named after the new set.
    tree::writeFile(inst.M(), "models/v_m4.mdl", model, 1656666666);
    kt::test::writeArchive(downloads + "Desert M4.zip", "zip",
                           {file("Desert M4/v_m4.mdl", model, 1656666666), file("Desert M4/sound/fire.wav", "wave"),
                            file("Desert M4/readme.txt", "hi")});
    auto *vm4 = main->findChild<QComboBox *>("list_vm4");
    const QString selectedBefore = vm4->currentText();

    // The dialog's expectations sit in the callback and would silently be skipped if no dialog
    // opened; this flag turns that into a failure.
    bool asked = false;
    AddDialog::setNextAnswer([&](AddDialog &d) {
        asked = true;
        // The table: the two files and the skipped readme.
        EXPECT_EQ(d.table()->rowCount(), 3);
        EXPECT_EQ(d.table()->item(0, 0)->text(), "M4");
        EXPECT_EQ(d.table()->item(0, 1)->text(), "View Model");
        EXPECT_EQ(d.table()->item(2, 1)->text(), "skipped");
        // The proposed name is taken: the dialog says so and proposes "(2)".
        EXPECT_EQ(d.nameField()->text(), "Desert M4");
        EXPECT_FALSE(d.addButton()->isEnabled());
        EXPECT_TRUE(d.note()->text().contains("never merged or overwritten")) << d.note()->text().toStdString();
        EXPECT_FALSE(d.proposeButton()->isHidden());
        // Names are checked as they are typed.
        d.nameField()->setText("../x");
        EXPECT_FALSE(d.addButton()->isEnabled());
        d.nameField()->setText("vtm DEFAULT");
        EXPECT_FALSE(d.addButton()->isEnabled());
        // The field goes back to the taken name first, so the click starts from the state in which
        // the dialog opened, not from a forbidden name.
        d.nameField()->setText("Desert M4");
        d.proposeButton()->click();
        EXPECT_EQ(d.nameField()->text(), "Desert M4 (2)");
        EXPECT_TRUE(d.addButton()->isEnabled());
        // The target column follows the name field: class folder "m4", a slash, then the name just
        // proposed.
        EXPECT_EQ(d.table()->item(0, 4)->text(), "m4/Desert M4 (2)");
        return true;
    });
    drop({downloads + "Desert M4.zip"});
    ASSERT_TRUE(asked);

    EXPECT_EQ(tree::readFile(inst.P() + "m4/Desert M4 (2)/v_m4.mdl"), model);
    EXPECT_TRUE(tree::exists(inst.P() + "m4/Desert M4 (2)/sound/fire.wav"));
    // The summary, through the same seam as every other message.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, "Sets added");
    // Three entries were in the archive; the skipped readme is not counted, which leaves 2 files.
    EXPECT_TRUE(dialogs.shown[0].text.contains("m4/Desert M4 (2) (2 files)"));

    // In the selectors now, the installed copy named in blue, no selection changed.
    EXPECT_TRUE(items("list_vm4").contains("Desert M4 (2)"));
    EXPECT_TRUE(items("list_sm4").contains("Desert M4 (2)"));
    EXPECT_EQ(vm4->currentText(), selectedBefore);
    // The selector stayed where it was, so the label also says what Apply would put back.
    auto *label = main->findChild<QLabel *>("cur_vm4");
    EXPECT_TRUE(label->text().startsWith("Desert M4 (2) \u2192 VTM Def")) << label->text().toStdString();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

TEST_F(AddSetsTest, ASoundWithoutAClassIsPlacedByItsDropDownAndErrorsNameTheArchive)
{
    kt::test::writeArchive(downloads + "boom.tar.gz", "tar.gz", {file("fire.wav", "wave")});
    AddDialog::setNextAnswer([](AddDialog &d) {
        EXPECT_FALSE(d.addButton()->isEnabled());  // nothing placed yet
        EXPECT_EQ(d.soundChoices().size(), 1);
        // ASSERT macros return void and cannot be used in a callback that returns bool. Returning
        // false cancels the dialog instead of indexing an empty list.
        if (d.soundChoices().isEmpty())
            return false;
        QComboBox *box = d.soundChoices()[0];
        // findData looks up the entry's stored data, here the class folder, and not the text on
        // show.
        box->setCurrentIndex(box->findData("handcannon"));
        EXPECT_TRUE(d.addButton()->isEnabled());
        return true;
    });
    main->addSets({downloads + "boom.tar.gz"});
    // The wav lay at the top of the archive, so the set takes the archive's name without its whole
    // double ending: "boom.tar.gz" gives "boom".
    EXPECT_TRUE(tree::exists(inst.P() + "handcannon/boom/sound/fire.wav"));
    EXPECT_TRUE(items("list_shc").contains("boom"));

    // Cancel in the dialog writes nothing; a damaged archive gives its message.
    kt::test::writeArchive(downloads + "knife.zip", "zip", {file("v_knife.mdl", "k")});
    AddDialog::setNextAnswer([](AddDialog &) { return false; });
    tree::writeFile(downloads, "broken.7z", "7z\xbc\xaf\x27\x1c garbage");
    // The first add left its summary in the list. After clearing, the single message expected
    // below can only be the broken archive's, which also shows that cancelling the knife dialog
    // reports nothing.
    dialogs.shown.clear();
    main->addSets({downloads + "knife.zip", downloads + "broken.7z"});
    EXPECT_FALSE(tree::exists(inst.P() + "knife/knife"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, "Error");
    EXPECT_TRUE(dialogs.shown[0].text.contains("\"broken.7z\"")) << dialogs.shown[0].text.toStdString();
}

TEST_F(AddSetsTest, EachSetHasANameOfItsOwnAndTheDialogStaysWithinTheScreen)
{
    // 300 characters is more than the 255 bytes that common Linux file systems allow in one name,
    // so the folder name cannot be used whole as a set name.
    const QString longFolder(300, 'L');
    kt::test::writeArchive(downloads + "Camo M4.zip", "zip",
                           {file("Camo M4/Desert/models/v_m4.mdl", "desert"), file("Camo M4/Desert/sound/m4/fire.wav", "d"),
                            file("Camo M4/" + longFolder + "/models/v_m4.mdl", "long")});
    AddDialog::setNextAnswer([&](AddDialog &d) {
        QTableWidget *sets = d.setsTable();
        EXPECT_EQ(sets->rowCount(), 2);
        EXPECT_EQ(sets->item(0, 1)->text(), "Camo M4 - Desert");
        // Only the first 64 characters of the folder are taken: with the 10 of "Camo M4 - " the
        // name has 74.
        EXPECT_EQ(sets->item(1, 1)->text(), "Camo M4 - " + longFolder.left(64));
        const QRect screen = d.screen()->availableGeometry();
        // Shown before measuring, since a window that has not been shown may not have its final
        // size or its frame yet.
        d.show();
        EXPECT_LE(d.frameGeometry().width(), screen.width());
        // Each name is checked as it is typed: alike in letter case, a selector's own entry.
        for (const char *bad : {"camo m4 - DESERT", "-- VTM Default --"}) {
            // Setting an item's text emits the table's change signal, as an edit by hand does, so
            // the dialog checks the name again.
            sets->item(1, 1)->setText(bad);
            EXPECT_FALSE(d.addButton()->isEnabled()) << bad;
        }
        sets->item(1, 1)->setText("Long Camo");
        EXPECT_TRUE(d.addButton()->isEnabled()) << d.note()->text().toStdString();
        d.hide();
        return true;
    });
    main->addSets({downloads + "Camo M4.zip"});
    EXPECT_EQ(tree::readFile(inst.P() + "m4/Camo M4 - Desert/v_m4.mdl"), "desert");
    // The folders inside the archive are flattened: "sound/m4/fire.wav" arrives as
    // "sound/fire.wav", and "models/" is dropped.
    EXPECT_EQ(tree::readFile(inst.P() + "m4/Camo M4 - Desert/sound/fire.wav"), "d");
    EXPECT_EQ(tree::readFile(inst.P() + "m4/Long Camo/v_m4.mdl"), "long");
    EXPECT_FALSE(tree::exists(inst.P() + "m4/Long Camo/sound"));
}

TEST_F(AddSetsTest, TheWindowAnswersWhileTheReaderIsHeldAndCancelStopsItAndIsReportedAsCancelled)
{
    kt::test::writeArchive(downloads + "Slow.zip", "zip", {file("Slow/v_m4.mdl", "view")});
    // A reader that says nothing for a long time: the progress window comes up.
    library::ReaderLimits limits;
    // Far longer than the waits below (3 and 5 seconds), so the reader's end can be put down to
    // Cancel and not to the silence limit.
    limits.silentSeconds = 120;
    library::setReaderLimits(limits);
    library::setReaderFault("hang");
    bool clicked = false;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QTimer poll;
    // drop() does not return until the add is over, so the progress window has to be found and
    // cancelled from a timer that fires in the event loop running inside it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(w);
                progress && progress->objectName() == "addprogress" && progress->isVisible() && !clicked) {
                // Set before any waiting: the wait for ten 10 ms ticks turns the event loop for
                // about 100 ms, in which this 50 ms poll fires again and would otherwise start a
                // second round.
                clicked = true;
                EXPECT_TRUE(progress->labelText().contains("Slow.zip")) << progress->labelText().toStdString();
                QPushButton *cancel = progress->findChild<QPushButton *>();
                ASSERT_NE(cancel, nullptr);
                // The window's thread answers while the reader is held: a 10 ms timer ticks.
                ticks = 0;
                EXPECT_TRUE(kt::test::waitFor([&] { return ticks >= 10; }, 3000)) << ticks;
                const QStringList readers = readerStats();
                EXPECT_EQ(readers.size(), 1);
                // Unpacking gives way to the window on a busy machine.
                if (!readers.isEmpty()) {
                    // The fallbacks make an unreadable value fail: -99 is below any nice value,
                    // and 99 + 5 is above any.
                    EXPECT_GE(kt::test::niceOf(readers.first()).value_or(-99),
                              kt::test::niceOf("/proc/thread-self/stat").value_or(99) + 5);
                }
                cancel->click();
                // The add's read goes on without the window's thread: while this thread
                // waits here, taking no events, the Cancel stops the reader.
                QDeadlineTimer deadline(5000);
                // Sleeps instead of calling waitFor, which would turn the event loop and let the
                // window's thread help to stop the reader.
                while (readerProcesses() > 0 && !deadline.hasExpired())
                    QThread::msleep(10);
                EXPECT_EQ(readerProcesses(), 0) << "the reader was stopped only when the window's thread came back";
            }
    });
    poll.start(50);
    drop({downloads + "Slow.zip"});
    // Both settings outlive the test, so they are reset before the first ASSERT that could leave
    // it early.
    library::setReaderFault({});
    library::setReaderLimits({});
    EXPECT_TRUE(clicked);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, "Cancelled");
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Information);
    EXPECT_TRUE(dialogs.shown[0].text.contains("\"Slow.zip\" was cancelled")) << dialogs.shown[0].text.toStdString();
    EXPECT_FALSE(tree::exists(inst.P() + "m4/Slow"));
}

TEST_F(AddSetsTest, ALoadoutExportedFromTheMenuIsAddedBackAsNewSetsAndALoadout)
{
    inst.addSet("m4", "Desert M4", {"v_m4.mdl", "sound/fire.wav"});
    // The set was added after the window was built. Without a new scan the selectors would not
    // list it, and setCurrentText ignores a text that a non-editable box does not hold.
    scanModelSets(session);
    scanSoundSets(session);
    auto *vm4 = main->findChild<QComboBox *>("list_vm4");
    vm4->setCurrentText("Desert M4");
    main->findChild<QComboBox *>("list_sm4")->setCurrentText("Desert M4");
    main->refreshLoadoutsMenu();
    QAction *item = main->findChild<QAction *>("m_exportloadout");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().remove('&'), "Export loadout...");

    const QString zip = downloads + "For a friend.zip";
    main->exportLoadoutFromMenu(zip);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, "Export loadout");
    // Both selectors name the same set, so one set is exported. The loadout's name is the file
    // name without ".zip".
    EXPECT_TRUE(dialogs.shown[0].text.contains("\"For a friend\" and its set were written to")) << dialogs.shown[0].text.toStdString();

    // Added back to the same library: the set as "(2)", the loadout naming it.
    AddDialog::setNextAnswer([](AddDialog &d) {
        // The original is still in the library, so the set coming back has to take the next free
        // name.
        EXPECT_EQ(d.findChild<QTableWidget *>("tbl_sets")->item(0, 1)->text(), "Desert M4 (2)");
        return true;
    });
    drop({zip});
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].title, "Sets added");
    EXPECT_TRUE(dialogs.shown[1].text.contains("m4/Desert M4 (2) (2 files)")) << dialogs.shown[1].text.toStdString();
    EXPECT_TRUE(dialogs.shown[1].text.contains("Loadouts added (choose one in the Loadouts menu, then press Apply): For a friend"));
    EXPECT_TRUE(items("list_vm4").contains("Desert M4 (2)"));
    const LoadoutRead read = readLoadout(inst.P(), "For a friend");
    ASSERT_TRUE(read.loadout) << read.error.toStdString();
    // The loadout must follow the renaming: it was exported with "Desert M4" and now names the
    // added copy, not the set it came from.
    EXPECT_EQ(read.loadout->texts.value("list_sm4"), "Desert M4 (2)");
}
