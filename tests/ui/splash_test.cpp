/*
 * Checks where start-up leads: valid settings bring up the main window, corrupt ones an error box
 * and the program's end, and missing ones the first run. The fixture builds a session on a
 * temporary installation, then the main window, then the splash that refers to both, and counts
 * hand-overs to the first run through a callback. A test that needs a settings file writes it
 * before start-up begins, then runs the event loop until the outcome can be seen. The closing test
 * builds the whole program object instead and starts it explicitly.
 */
#include "support/window_test.h"

#include "app/program.h"
#include "catalogue/paths.h"
#include "state/session.h"
#include "support/scripted_dialogs.h"
#include "support/tree.h"
#include "ui/main_window.h"
#include "ui/options_window.h"
#include "ui/splash_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace kt;
using namespace kt::ui;
using kt::test::WindowTest;

namespace {

class SplashTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Filled in before the windows exist, because both constructors are handed this session.
        session.board = &board;
        session.dialogs = &dialogs;
        main = std::make_unique<MainWindow>(session);
        // The program folder is given without its separator, as the system gives it.
        QString own = inst.P();
        // Turns "/x/kitrack/" into "/x/kitrack". ValidSettingsShowTheMainWindow still expects
        // session.P() to equal inst.P(), separator included.
        own.chop(1);
        splash = std::make_unique<SplashWindow>(session, *main, own);
        // Counts instead of opening a window, so a test can tell no hand-over from one or from
        // several.
        splash->showFirstRunWindow = [this] { ++firstRunShown; };
        // A plain pointer is handed over; the fixture's unique_ptr keeps the ownership.
        main->setSplashWindow(splash.get());
    }
    void TearDown() override
    {
        // The splash was built on a reference to the main window, so it goes first, and both are
        // gone before the base fixture tears down.
        splash.reset();
        main.reset();
        WindowTest::TearDown();
    }

    // Declared ahead of the session and the windows that use them: members are destroyed in
    // reverse order, so these outlive their users.
    tree::Installation inst;
    Board board;
    kt::test::ScriptedDialogs dialogs;
    Session session;
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<SplashWindow> splash;
    int firstRunShown = 0;
};

// The splash is built but not shown here, so started() stays false although the status label
// already follows session.status().
TEST_F(SplashTest, LoadStepSetsCaptionsAndVersion)
{
    EXPECT_EQ(splash->objectName(), "splash");
    EXPECT_EQ(splash->windowTitle(), "VTM Kitrack 1.08");
    EXPECT_EQ(splash->findChild<QLabel *>("version")->text(), "1.08");
    auto *status = splash->findChild<QLabel *>("l_status");
    EXPECT_TRUE(status->text().isEmpty());
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // isHidden() tells whether the box itself was hidden; isVisible() would be false for any child
    // of a window not yet shown.
    EXPECT_TRUE(splash->findChild<QPlainTextEdit *>("ini")->isHidden());
    session.status("Scanning: Knife");  // the scans' status line
    EXPECT_EQ(status->text(), "Scanning: Knife");
    EXPECT_FALSE(splash->started());
}

TEST_F(SplashTest, ValidSettingsShowTheMainWindow)
{
    // The "0" comes back below as the unchecked m_copyspr box, and the command line keeps its
    // leading blank.
    inst.writeSettings(inst.M(), "0", " -game vantor -dev");
    splash->show();
    // Runs the event loop until the condition holds or a timeout passes, so start-up may finish
    // after show() has returned.
    QTRY_VERIFY(main->isVisible());
    EXPECT_EQ(main->windowTitle(), "VTM Kitrack 1.08");
    EXPECT_FALSE(splash->isVisible());
    EXPECT_TRUE(splash->started());
    EXPECT_EQ(session.P(), inst.P());
    EXPECT_EQ(session.M(), inst.M());
    EXPECT_FALSE(session.firstRun);
    EXPECT_EQ(firstRunShown, 0);
    EXPECT_EQ(splash->findChild<QPlainTextEdit *>("ini")->toPlainText(), session.settings.text);
    // The options window shows what was read.
    EXPECT_FALSE(main->optionsWindow()->findChild<QCheckBox *>("m_copyspr")->isChecked());
    EXPECT_EQ(main->optionsWindow()->findChild<QLineEdit *>("commandline")->text(), " -game vantor -dev");
    EXPECT_TRUE(MessageBox::answered().isEmpty());
    EXPECT_FALSE(programEnding());
}

// The scans name the class of every set they examine; the status line is painted when
// its text changes, once for a run of sets of one class.
TEST_F(SplashTest, StatusLinePaintsEachNewTextOnce)
{
    inst.addDefaultSets();
    for (const char *set : {"a", "b", "c"})
        inst.addSet("knife", set, {"v_knife.mdl"});
    // Each of these two sets holds models of both classes, hence the two alternations of Beretta
    // and Akimbo Beretta expected below, while the knife sets in a row give one line.
    for (const char *set : {"duo", "solo"})
        inst.addSet("beretta", set, {"v_beretta.mdl", "v_akimbob.mdl"});
    inst.addSet("m4", "mac-10", {"v_m4.mdl", "sound/fire.wav"});
    inst.writeSettings(inst.M());

    // Every paint of the line until "Loading..." shows; the closing wait may paint again.
    auto *status = splash->findChild<QLabel *>("l_status");
    // Notes the text at each paint event, not at each change: a text replaced before it was
    // painted would be missing, and one painted twice would appear twice.
    struct Painted : QObject {
        QLabel *line = nullptr;
        QStringList texts;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && !line->text().isEmpty() && !texts.contains("Loading..."))
                texts << line->text();
            // False passes the event on, so the label still paints itself.
            return false;
        }
    } painted;
    painted.line = status;
    status->installEventFilter(&painted);

    splash->show();
    QTRY_VERIFY(main->isVisible());
    EXPECT_EQ(painted.texts, QStringList({"Scanning: Knife", "Scanning: Beretta", "Scanning: Akimbo Beretta",
                                          "Scanning: Beretta", "Scanning: Akimbo Beretta", "Scanning: M4",
                                          "Scanning for sounds", "Loading..."}));
    // Taken off before `painted` leaves the scope, since the label lives on until TearDown.
    status->removeEventFilter(&painted);
}

TEST_F(SplashTest, CorruptSettingsEndTheProgramWithoutClosing)
{
    // Apart from the file name, this differs from the text in the other-case test only by "yes" in
    // place of 1 for sprites, which is enough to count as corrupt.
    tree::writeFile(inst.P(), "kitrack.ini", "[path=/x/]\r\n[sprites=yes]\r\n[commandline=]");
    const QByteArray before = tree::readFile(paths::settingsFile(inst.P()));
    // Queued before the splash is shown, because the box opens in the middle of start-up, where
    // the test has no turn to answer it.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    splash->show();
    QTRY_VERIFY(programEnding());
    ASSERT_EQ(MessageBox::answered().size(), 1);
    EXPECT_EQ(MessageBox::answered()[0].title, "Error");
    EXPECT_EQ(MessageBox::answered()[0].text, "Error! kitrack.ini is corrupted!");
    EXPECT_EQ(MessageBox::answered()[0].icon, MessageIcon::Critical);
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(main->closeStepDone());  // no close step: nothing written
    EXPECT_EQ(tree::readFile(paths::settingsFile(inst.P())), before);
}

TEST_F(SplashTest, NoSettingsHandsOverToTheFirstRunOnce)
{
    splash->show();
    QTRY_COMPARE(firstRunShown, 1);
    EXPECT_TRUE(session.firstRun);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(splash->findChild<QLabel *>("l_status")->text().isEmpty());
    // Later activations do nothing.
    splash->startOnce();
    splash->show();
    // Gives a second start, had one been queued, its chance to run; without this turn the count
    // could stay at 1 for no good reason.
    QCoreApplication::processEvents();
    EXPECT_EQ(firstRunShown, 1);
    // The first run ends through the main window: nothing is written.
    main->close();
    EXPECT_FALSE(tree::exists(paths::settingsFile(inst.P())));
}

TEST_F(SplashTest, SettingsFileNamedInAnotherCaseIsAFirstRun)
{
    // The settings are looked for under the exact name kitrack.ini, so on a file system that tells
    // letter case apart this file is as good as none.
    tree::writeFile(inst.P(), "KITRACK.INI", "[path=/x/]\r\n[sprites=1]\r\n[commandline=]");
    splash->show();
    QTRY_COMPARE(firstRunShown, 1);
}

}  // namespace

// A normal start shows the splash before the main window is built; the start-up
// sequence still waits for the start, and then shows the main window as ever.
TEST_F(SplashTest, ShownFirstItWaitsForTheStartThenShowsTheMainWindow)
{
    inst.addDefaultSets();
    inst.installDefaults();
    inst.writeSettings(inst.M());
    QString own = inst.P();
    own.chop(1);
    app::Program program(own, true);
    EXPECT_TRUE(program.splash.isVisible());
    // The native handle is null until the window has been created, and the next line goes through
    // it.
    ASSERT_TRUE(program.splash.windowHandle());
    EXPECT_TRUE(program.splash.windowHandle()->isExposed());
    // Several turns of the event loop, so that a start wrongly queued by the constructor would
    // show up in the checks below.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(program.splash.started());
    EXPECT_FALSE(program.main.isVisible());
    program.start();
    ASSERT_TRUE(kt::test::waitFor([&] { return program.main.isVisible(); }));
    EXPECT_TRUE(program.splash.started());
    EXPECT_FALSE(program.splash.isVisible());
    EXPECT_EQ(program.main.windowTitle(), "VTM Kitrack 1.08");
}
