#include "support/window_test.h"

#include "support/game_stand_in.h"
#include "support/tree.h"
#include "ui/exit_window.h"
#include "ui/look.h"

#include <QTemporaryDir>

using namespace kt;
using kt::test::click;
using kt::test::whenVisible;

namespace {

class ExitWindowTest : public kt::test::WindowTest {
protected:
    // Counts what the window asked of the main window, in order.
    QStringList mainCalls;
    // The window is built on this object, so the tests that need a mod folder or command line fill
    // in its settings before they construct the window.
    Session session;

    ui::ExitWindow::Hooks hooks()
    {
        // The hooks are filled by position: hide, show, enable Apply, close. Swapping two entries
        // would still compile but record the wrong step. Each captures the fixture, which outlives
        // the windows local to a test.
        return {
            [this] { mainCalls.append("hide"); },
            [this] { mainCalls.append("show"); },
            [this] { mainCalls.append("enableApply"); },
            [this] {
                mainCalls.append("close");
                endProgram();  // as the real close step does
            },
        };
    }
    QByteArray shotty() const { return readWaveResource("SHOTTY_ID_STRING"); }
    QByteArray bang() const { return readWaveResource("BANG_ID_STRING"); }
};

TEST_F(ExitWindowTest, LayoutButtonsAndTips)
{
    ui::ExitWindow w(session, hooks());
    EXPECT_EQ(w.objectName(), "confirm");
    EXPECT_EQ(w.size(), QSize(ui::tw(9015), ui::tw(7155)));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    // Lefts are in the unit ui::twRect converts. With a width of 2600 the first button ends at
    // 2840, before the next begins at 3210, and the last ends at 8750, inside the window's 9015.
    const struct {
        const char *name, *face, *tip;
        int left;
    } buttons[] = {{"cmdrun", "&Run VTM", "Close Kitrack and run VTM", 240},
                   {"cmdreturn", "Return to &Kitrack", "Return to the Kitrack menu", 3210},
                   {"cmdexit", "&Close Kitrack", "Close Kitrack", 6150}};
    for (const auto &b : buttons) {
        auto *button = w.findChild<QAbstractButton *>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->toolTip(), b.tip);
        // The face's words, with the letter Alt presses underlined.
        EXPECT_EQ(button->text(), b.face);
        EXPECT_EQ(button->geometry(), ui::twRect(b.left, 6240, 2600, 615));
    }
}

TEST_F(ExitWindowTest, EveryShowingHidesMainAndPlaysPumpThenBangAndReturnReenablesApply)
{
    // Guards the order check below: with empty or equal waves, a swapped or missing sound could go
    // unnoticed.
    ASSERT_FALSE(shotty().isEmpty());
    ASSERT_NE(shotty(), bang());
    ui::ExitWindow w(session, hooks());
    // The same window is shown twice and the recorded sounds are not cleared between, so the wait
    // is for 2 images in the first round and 4 in the second.
    for (int showing = 1; showing <= 2; ++showing) {
        whenVisible(&w, [&] {
            ASSERT_TRUE(kt::test::waitFor([&] { return sound.images.size() == 2 * showing; }));
            click(&w, "cmdreturn");
        });
        w.showModally();  // returns when Return hides the window
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_EQ(sound.images, QList<QByteArray>({shotty(), bang(), shotty(), bang()}));
    EXPECT_EQ(mainCalls, QStringList({"hide", "enableApply", "show", "hide", "enableApply", "show"}));
    EXPECT_TRUE(launcher.calls.isEmpty());
}

TEST_F(ExitWindowTest, ClosedBySystemActsAsReturn)
{
    ui::ExitWindow w(session, hooks());
    whenVisible(&w, [&] {
        ASSERT_TRUE(kt::test::waitFor([&] { return sound.images.size() == 2; }));
        // Closes the window without any button; the calls expected below are the same three, in
        // the same order, as one round of Return.
        w.close();
    });
    w.showModally();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(mainCalls, QStringList({"hide", "enableApply", "show"}));
    EXPECT_FALSE(programEnding());
}

// Run starts the game through the real launcher: a stand-in game under the name the
// disk has (any letter case), in its own folder, with the command line as its words.
TEST_F(ExitWindowTest, RunStartsTheGameBesideTheModFolderAndClosesMain)
{
    setLauncher(nullptr);
    const tree::Installation inst;  // where the fixtures' games live
    const QString root = inst.root();
    struct Case {
        QString game, storedName, commandLine;
        QStringList words;
    };
    // Each row gives the game folder, the file name on disk, the command line and the words the
    // game must receive: "-game vantor -console" arrives as three words.
    const QList<Case> cases = {
        {"game/", "HL.EXE", "-game vantor -console", {"-game", "vantor", "-console"}},
        // An empty command line: the command ends with "hl.exe " and has no parameters.
        {"empty/", "hl.exe", "", {}},
        // A blank in the game folder, nobody quoting it.
        {"my games/game/", "Hl.exe", "-game vantor", {"-game", "vantor"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.game + c.storedName).toStdString());
        // The close hook ended the program in the preceding round, so that state is reset before
        // another modal window. The call list is emptied too, since exactly one "close" is
        // expected per case.
        kt::test::freshStart();
        mainCalls.clear();
        const QString game = root + c.game;
        kt::test::writeGameScript(game + c.storedName);
        tree::makeDirs(game, "vantor/models");
        session.settings.modFolder = game + "vantor/";
        session.settings.commandLine = c.commandLine;
        ui::ExitWindow w(session, hooks());
        whenVisible(&w, [&] { click(&w, "cmdrun"); });
        w.showModally();
        const QList<kt::test::Launch> runs = kt::test::waitForLaunches(game + c.storedName);
        ASSERT_EQ(runs.size(), 1);
        // The game's working folder is reported without a trailing slash, so "my games/game/" is
        // compared as "my games/game".
        EXPECT_EQ(runs[0].folder, root + c.game.chopped(1));
        EXPECT_EQ(runs[0].args, c.words);
        EXPECT_EQ(mainCalls.last(), "close");
        EXPECT_EQ(mainCalls.count("close"), 1);
        EXPECT_FALSE(mainCalls.contains("show"));
        EXPECT_TRUE(ui::MessageBox::answered().isEmpty());
    }
    // The mod folder's last part is dropped and "hl.exe", a blank and the command line are added:
    // "/g/vantor/" with no command line gives "/g/hl.exe " with the blank kept.
    EXPECT_EQ(ui::ExitWindow::gameCommand("/vantor/", "-x"), "/hl.exe -x");
    EXPECT_EQ(ui::ExitWindow::gameCommand("/g/vantor/", ""), "/g/hl.exe ");
}

// The keyboard road: the window opens with the focus on "Run VTM"; Enter presses it.
TEST_F(ExitWindowTest, EnterOnRunVtmStartsTheGame)
{
    setLauncher(nullptr);
    const tree::Installation inst;
    const QString game = inst.root() + "game/";
    kt::test::writeGameScript(game + "hl.exe");
    tree::makeDirs(game, "vantor/models");
    session.settings.modFolder = game + "vantor/";
    session.settings.commandLine = "-game vantor";
    ui::ExitWindow w(session, hooks());
    QString focused;
    whenVisible(&w, [&] {
        QWidget *f = w.focusWidget();
        // The name is taken while the window is up and before Enter is pressed, since that key
        // press closes it.
        focused = f ? f->objectName() : QString();
        if (f)
            QTest::keyClick(f, Qt::Key_Return);
    });
    w.showModally();
    EXPECT_EQ(focused, "cmdrun");
    const QList<kt::test::Launch> runs = kt::test::waitForLaunches(game + "hl.exe");
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].args, QStringList({"-game", "vantor"}));
    EXPECT_EQ(mainCalls.last(), "close");
}

TEST_F(ExitWindowTest, RunThatCannotStartTheGameSaysSoAndStaysUp)
{
    setLauncher(nullptr);
    const tree::Installation inst;  // and no hl.exe in its game folder
    const QString game = inst.root() + "game/";
    session.settings.modFolder = game + "vantor/";
    session.settings.commandLine = "-game vantor";
    ui::ExitWindow w(session, hooks());
    // The answer is queued ahead because the error box appears during the click on Run, when the
    // test cannot answer it.
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    bool stayedUp = false;
    whenVisible(&w, [&] {
        click(&w, "cmdrun");
        // Noted before Return is clicked, since that click hides the window and lets showModally
        // come back.
        stayedUp = w.isVisible();
        click(&w, "cmdreturn");
    });
    w.showModally();
    EXPECT_TRUE(stayedUp);
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    const ui::ShownBox box = ui::MessageBox::answered().first();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, MessageIcon::Critical);
    EXPECT_TRUE(box.text.contains(game + "hl.exe -game vantor")) << box.text.toStdString();
    EXPECT_FALSE(mainCalls.contains("close"));
    // The "show" comes from the Return click; the failed run itself must not have closed the main
    // window.
    EXPECT_EQ(mainCalls.last(), "show");
    EXPECT_FALSE(programEnding());
}

TEST_F(ExitWindowTest, CloseButtonEndsWithoutStartingTheGame)
{
    session.settings.modFolder = "/g/vantor/";
    ui::ExitWindow w(session, hooks());
    whenVisible(&w, [&] { click(&w, "cmdexit"); });
    w.showModally();
    EXPECT_TRUE(launcher.calls.isEmpty());
    EXPECT_EQ(mainCalls.count("close"), 1);
    // Unlike Return, this way out leaves Apply alone, and the close hook has marked the program as
    // ending.
    EXPECT_FALSE(mainCalls.contains("enableApply"));
    EXPECT_TRUE(programEnding());
}

}  // namespace
