// Apply through the real program while its copy is held up as by a slow disk: the
// window's thread goes on answering, shows what is being copied after half a second,
// takes no second command, and a close waits for the walk.

#include "support/window_test.h"
#include "support/first_run_road.h"
#include "support/proc_stat.h"
#include "support/tree.h"
#include "app/program.h"
#include "ui/busy.h"
#include "settings/settings.h"
#include "ui/exit_window.h"
#include "ui/first_run_window.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

using namespace kt;
using namespace kt::test;

namespace {

class BusyWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        inst.makePlayed();
        QString own = inst.P();
        own.chop(1);
        program = std::make_unique<app::Program>(own);
        program->start();
        ASSERT_TRUE(waitFor([&] { return program->main.isVisible(); }));
        selector = program->main.findChild<QComboBox *>("list_vm4");
        ASSERT_TRUE(selector);
        selector->setCurrentIndex(selector->findText("mac-10"));
    }
    void TearDown() override
    {
        fs::releaseHeldCopy();
        program.reset();
        WindowTest::TearDown();
    }

    // Runs `whileHeld` inside the running walk once its copy of v_m4.mdl is held.
    void duringHeldCopy(std::function<void()> whileHeld)
    {
        fs::holdNextCopy();
        QTimer::singleShot(0, &program->main, [whileHeld] {
            if (waitFor([] { return fs::copyHeld(); }, 3000))
                whileHeld();
            else
                ADD_FAILURE() << "the walk's copy was never under way while the window answered";
            fs::releaseHeldCopy();
        });
    }

    QWidget *progressWindow() const { return program->main.findChild<QWidget *>("busyprogress"); }

    tree::Installation inst;
    std::unique_ptr<app::Program> program;
    QComboBox *selector = nullptr;
};

}  // namespace

TEST_F(BusyWindow, WindowAnswersShowsProgressAndTakesNoSecondCommandWhileTheWalkCopies)
{
    ui::MainWindow &main = program->main;
    const QString installed = inst.M() + "models/v_m4.mdl";
    duringHeldCopy([&] {
        // A 10 ms timer of the window's thread keeps ticking while the copy waits.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        EXPECT_TRUE(waitFor([&] { return ticks >= 10; }, 2000)) << ticks;
        // The copying gives way to the window's thread on a busy machine.
        const std::optional<int> walkNice = niceOfThread("walk");
        ASSERT_TRUE(walkNice.has_value()) << "no thread called walk";
        EXPECT_GE(*walkNice, niceOf("/proc/thread-self/stat").value_or(99) + 5);

        // After half a second: which file, the step, a busy pointer.
        ASSERT_TRUE(waitFor([&] { return progressWindow() && progressWindow()->isVisible(); }, 3000));
        // Beside the window (here the screen is smaller than the window: within the screen).
        const QRect screen = main.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(progressWindow()->frameGeometry()));
        auto *what = progressWindow()->findChild<QLabel *>("busy_what");
        auto *file = progressWindow()->findChild<QLabel *>("busy_file");
        ASSERT_TRUE(what && file);
        EXPECT_TRUE(waitFor([&] { return file->toolTip().startsWith(inst.M()); })) << file->toolTip().toStdString();
        EXPECT_FALSE(file->text().isEmpty());
        EXPECT_TRUE(what->text().contains(QRegularExpression("slot \\d+ of 55"))) << what->text().toStdString();
        // The whole plan from the start: its files and megabytes.
        EXPECT_TRUE(what->text().contains(QRegularExpression("\\d+ of \\d+ files, \\d+ of \\d+ MB")))
            << what->text().toStdString();
        EXPECT_EQ(main.cursor().shape(), Qt::BusyCursor);

        // No second command: a key on a selector changes nothing, Reset all asks nothing.
        const int before = selector->currentIndex();
        selector->setFocus();
        QTest::keyClick(selector, Qt::Key_Down);
        EXPECT_EQ(selector->currentIndex(), before);
        main.resetAllFromMenu();
        main.applySelection();
        EXPECT_TRUE(ui::MessageBox::answered().isEmpty());
    });
    // The exit window follows the walk; it is answered as soon as it shows (a wait of
    // its own inside the walk's would keep the walk from returning).
    QWidget *exitWindow = &program->exitWindow;
    bool exitShown = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!exitWindow->isVisible() || exitShown)
            return;
        exitShown = true;
        EXPECT_EQ(tree::readFile(installed), tree::readFile(inst.P() + "m4/mac-10/v_m4.mdl"));
        click(exitWindow, "cmdreturn");
    });
    answer.start(20);
    main.applyButton()->click();
    EXPECT_TRUE(exitShown);
    EXPECT_EQ(main.findChild<QLabel *>("cur_vm4")->text(), "mac-10");
    EXPECT_FALSE(progressWindow() && progressWindow()->isVisible());
    EXPECT_NE(main.cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(ui::busyWorking());
}

TEST_F(BusyWindow, ClosingDuringTheWalkWaitsForItThenCloses)
{
    ui::MainWindow &main = program->main;
    const QString installed = inst.M() + "models/v_m4.mdl";
    duringHeldCopy([&] {
        main.close();
        EXPECT_TRUE(main.isVisible());
        EXPECT_FALSE(main.closeStepDone());
        ASSERT_TRUE(progressWindow() && progressWindow()->isVisible());
        EXPECT_TRUE(progressWindow()->findChild<QLabel *>("busy_what")->text().contains("closes when this is done"));
    });
    main.applyButton()->click();
    // The walk finished its copy, then the window closed; no exit window came between.
    EXPECT_EQ(tree::readFile(installed), tree::readFile(inst.P() + "m4/mac-10/v_m4.mdl"));
    EXPECT_TRUE(main.closeStepDone());
    EXPECT_TRUE(programEnding());
    EXPECT_FALSE(program->exitWindow.isVisible());
}

namespace {

class BusyFirstRun : public WindowTest {
protected:
    tree::Installation inst;
};

}  // namespace

// The first run's backup through the real program: the first-run window goes on
// answering while a copy is held, and says what it saves.
TEST_F(BusyFirstRun, TheFirstRunWindowAnswersAndShowsProgressWhileTheBackupCopies)
{
    inst.makePlayed();
    makeFirstRun(inst);
    app::Program program(ownFolder(inst));
    ui::FirstRunWindow *w = toFirstRunConfirm(program, inst);
    ASSERT_TRUE(w);

    bool sawProgress = false, checked = false;
    fs::holdNextCopy();
    // Checked from inside the backup's wait (the pauses before it turn the event loop too).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (checked || !ui::busyWorking())
            return;
        checked = true;
        if (waitFor([] { return fs::copyHeld(); }, 3000)) {
            int ticks = 0;
            QTimer timer;
            QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
            timer.start(10);
            EXPECT_TRUE(waitFor([&] { return ticks >= 10; }, 2000)) << ticks;
            auto progress = [w] { return w->findChild<QWidget *>("busyprogress"); };
            sawProgress = waitFor([&] { return progress() && progress()->isVisible(); }, 3000);
            if (sawProgress) {
                const QString what = progress()->findChild<QLabel *>("busy_what")->text();
                EXPECT_TRUE(what.startsWith("Making backups")) << what.toStdString();
            }
        } else {
            ADD_FAILURE() << "the backup's copy was never under way while the window answered";
        }
        fs::releaseHeldCopy();
    });
    poll.start(10);
    click(w, "cmd_proceed2");
    EXPECT_TRUE(checked);
    EXPECT_TRUE(sawProgress);
    EXPECT_FALSE(programEnding());  // the first run goes on to the main window
    EXPECT_EQ(tree::readFile(inst.P() + "backups/v_m4.mdl"), "the player's m4");
    EXPECT_EQ(tree::readFile(inst.P() + "kitrack.ini"), firstRunIniText(inst.M()).toLocal8Bit());
    EXPECT_TRUE(waitFor([&] { return program.main.isVisible(); }));
    program.main.close();
}

// The keyboard focus stays with what the window shows while Apply is busy: the Apply
// button, disabled during the walk, hands it to the tab on show, never to another tab.
TEST_F(BusyWindow, TheFocusStaysWithTheShownTabThroughApply)
{
    ui::MainWindow &main = program->main;
    auto *m4 = main.findChild<QWidget *>("h_m4");
    ASSERT_TRUE(m4);
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::mouseClick(m4, Qt::LeftButton);
    main.applyButton()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(main.applyButton()->hasFocus());
    QStringList focusDuringWalk;
    const qsizetype soundsBefore = sound.images.size();
    qsizetype soundsAtCopy = -1;
    duringHeldCopy([&] {
        soundsAtCopy = sound.images.size();
        if (QWidget *f = main.focusWidget())
            focusDuringWalk << f->objectName();
    });
    QWidget *exitWindow = &program->exitWindow;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (exitWindow->isVisible())
            click(exitWindow, "cmdreturn");
    });
    answer.start(20);
    main.applyButton()->click();
    answer.stop();
    ASSERT_TRUE(waitFor([&] { return main.isVisible() && !exitWindow->isVisible(); }));
    EXPECT_EQ(focusDuringWalk, QStringList({"h_m4"}));
    // Handing the focus on is no switch of tabs: no click of the tab strip is heard
    // before the copying starts.
    EXPECT_EQ(soundsAtCopy, soundsBefore);
    // The window's own focus child (the window itself may not be active again yet).
    QWidget *focus = main.focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus == m4 || focus == main.applyButton()) << focus->objectName().toStdString();
}
