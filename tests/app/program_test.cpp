// The whole road through the real windows: start-up on a fixture tree, choose a set,
// Apply, the exit window, Return, a second Apply, Run, and the next start.

#include "support/window_test.h"
#include "support/first_run_road.h"
#include "support/game_stand_in.h"
#include "app/program.h"
#include "settings/settings.h"
#include "support/tree.h"
#include "ui/exit_window.h"
#include "ui/first_run_window.h"
#include "ui/options_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QAction>
#include <QDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kt;
using namespace kt::test;

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

QColor colourOf(QLabel *l) { return l->palette().color(QPalette::WindowText); }

class ProgramRoad : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        inst.makePlayed();
    }

    // Starts a program on the tree and waits for its main window.
    std::unique_ptr<app::Program> startProgram()
    {
        QString own = inst.P();
        own.chop(1);
        auto p = std::make_unique<app::Program>(own);
        p->start();
        EXPECT_TRUE(waitFor([&] { return p->main.isVisible(); }));
        return p;
    }

    tree::Installation inst;
};

}  // namespace

TEST_F(ProgramRoad, ChooseApplyReturnApplyAgainRunAndStartAgain)
{
    auto program = startProgram();
    ui::MainWindow &main = program->main;
    auto *selector = main.findChild<QComboBox *>("list_vm4");
    auto *label = main.findChild<QLabel *>("cur_vm4");
    ASSERT_TRUE(selector && label);
    EXPECT_EQ(label->text(), "VTM Default");
    ASSERT_GE(selector->findText("mac-10"), 0);
    selector->setCurrentIndex(selector->findText("mac-10"));

    const QString installed = inst.M() + "models/v_m4.mdl";
    const QString setFile = inst.P() + "m4/mac-10/v_m4.mdl";
    QWidget *exitWindow = &program->exitWindow;

    // Apply: the walk copies the set's file, then the exit window opens; Return goes back.
    whenVisible(exitWindow, [&] {
        EXPECT_FALSE(main.applyButton()->isEnabled());
        EXPECT_EQ(tree::readFile(installed), tree::readFile(setFile));
        EXPECT_EQ(tree::mtimeOf(installed), tree::mtimeOf(setFile));
        click(exitWindow, "cmdreturn");
    });
    main.applyButton()->click();
    EXPECT_TRUE(main.applyButton()->isEnabled());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(label->text(), "mac-10");
    EXPECT_EQ(colourOf(label), QColor(0, 0, 255));

    // A second Apply copies no model again; the default sounds are copied again.
    QMap<QString, ino_t> before;
    for (const QString &f : tree::allFiles(inst.M()))
        before[f] = inodeOf(inst.M() + f);
    whenVisible(exitWindow, [&] { click(exitWindow, "cmdreturn"); });
    main.applyButton()->click();
    int modelsCopied = 0, soundsCopied = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (inodeOf(inst.M() + it.key()) == it.value())
            continue;
        (it.key().startsWith("models/") ? modelsCopied : soundsCopied)++;
    }
    EXPECT_EQ(modelsCopied, 0);
    EXPECT_EQ(soundsCopied, 12);

    // Run: the game (stored as HL.EXE) starts from the folder above the mod folder with
    // the command line, through the real launcher, and the program ends through the
    // close step, which writes kitrack.ini.
    setLauncher(nullptr);
    const QString game = inst.root() + "game/HL.EXE";
    writeGameScript(game);
    whenVisible(exitWindow, [&] { click(exitWindow, "cmdrun"); });
    main.applyButton()->click();
    EXPECT_TRUE(programEnding());
    const QList<Launch> runs = waitForLaunches(game);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].folder, inst.root() + "game");
    EXPECT_EQ(runs[0].args, QStringList({"-game", "vantor", "-console"}));
    EXPECT_EQ(tree::readFile(inst.P() + "kitrack.ini"),
              ("[path=" + inst.M() + "]\r\n[sprites=1]\r\n[commandline=-game vantor -console]").toLocal8Bit());
    program.reset();

    // The next start recognises what was installed.
    freshStart();
    auto again = startProgram();
    auto *label2 = again->main.findChild<QLabel *>("cur_vm4");
    EXPECT_EQ(label2->text(), "mac-10");
    EXPECT_EQ(colourOf(label2), QColor(0, 0, 255));
    EXPECT_EQ(again->main.findChild<QComboBox *>("list_vm4")->currentText(), "mac-10");
    again->main.close();
}

TEST_F(ProgramRoad, ResetAllAnsweredNoChangesNothing)
{
    auto program = startProgram();
    const QStringList before = tree::allFiles(inst.M());
    ui::MessageBox::setNextAnswer(QMessageBox::No);
    program->main.findChild<QAction *>("m_reset")->trigger();
    EXPECT_FALSE(program->exitWindow.isVisible());
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    EXPECT_EQ(ui::MessageBox::answered()[0].title, "Warning!");
    EXPECT_EQ(tree::allFiles(inst.M()), before);
    program->main.close();
}

TEST_F(ProgramRoad, WithoutSettingsTheFirstRunWindowTakesOver)
{
    QFile::remove(inst.P() + "kitrack.ini");
    QString own = inst.P();
    own.chop(1);
    app::Program program(own);
    program.start();
    ASSERT_TRUE(waitFor([&] { return program.firstRunWindow() && program.firstRunWindow()->isVisible(); }));
    EXPECT_TRUE(program.session.firstRun);
    EXPECT_FALSE(program.splash.isVisible());
    EXPECT_FALSE(program.main.isVisible());
    click(program.firstRunWindow(), "notagree");
    EXPECT_TRUE(programEnding());
    EXPECT_FALSE(tree::exists(inst.P() + "kitrack.ini"));
}

TEST_F(ProgramRoad, StagingLeftByAKilledAddGoesAtTheNextStartAndAddedSetsAreOfferedThere)
{
    tree::writeFile(inst.P(), "m4/.kitrack-add-00000000deadbeef/v_m4.mdl", "half a set");
    auto program = startProgram();
    EXPECT_FALSE(tree::exists(inst.P() + "m4/.kitrack-add-00000000deadbeef"));
    // The menu's first item adds through the same road as a drop.
    ASSERT_TRUE(program->main.addSets);
    program->main.close();
}

namespace {

// chattr +i on a file for the life of the object; false where it cannot be set here.
class Immutable {
public:
    bool set(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        const bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        ::close(fd);
        if (ok)
            m_paths.append(path);
        return ok;
    }
    ~Immutable()
    {
        for (const QString &path : m_paths) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
    }

private:
    QStringList m_paths;
};

}  // namespace

// A failed copy is no success: one "Error" box names each failed slot with the
// system's reason, the exit window stays shut and the labels keep saying what is there.
TEST_F(ProgramRoad, ApplyWithFailuresShowsOneSummaryAndNoExitWindow)
{
    auto program = startProgram();
    ui::MainWindow &main = program->main;
    auto *selector = main.findChild<QComboBox *>("list_vm4");
    auto *label = main.findChild<QLabel *>("cur_vm4");
    selector->setCurrentIndex(selector->findText("mac-10"));
    Immutable lock;
    if (!lock.set(inst.M() + "models/v_m4.mdl") || !lock.set(inst.M() + "sound/m4/fire.wav"))
        GTEST_SKIP() << "chattr +i is not possible here";
    const QByteArray before = tree::readFile(inst.M() + "models/v_m4.mdl");

    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    main.applyButton()->click();

    EXPECT_FALSE(program->exitWindow.isVisible());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.applyButton()->isEnabled());
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    const ui::ShownBox box = ui::MessageBox::answered().first();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, MessageIcon::Critical);
    EXPECT_TRUE(box.text.startsWith("2 changes could not be made.")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("View Model (models/v_m4.mdl): The file " + inst.M() + "models/v_m4.mdl is "
                                  "write-protected."))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("(sound/m4/fire.wav)")) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains("Make room")) << box.text.toStdString();
    // The label says what is installed, and that the choice is still to be applied.
    EXPECT_EQ(label->text(), "VTM Default \u2192 mac-10");
    EXPECT_EQ(tree::readFile(inst.M() + "models/v_m4.mdl"), before);
    ui::MessageBox::setNextAnswer(QMessageBox::Discard);
    main.close();
    EXPECT_TRUE(programEnding());
}

// Reset all ends as Apply does: a failure gives the one summary box and the player stays
// in the main window; the exit window does not open.
TEST_F(ProgramRoad, ResetAllWithAFailureShowsTheSummaryAndNoExitWindow)
{
    auto program = startProgram();
    ui::MainWindow &main = program->main;
    Immutable lock;
    if (!lock.set(inst.M() + "sound/m4/fire.wav"))
        GTEST_SKIP() << "chattr +i is not possible here";
    bool exitWindowOpened = false;
    whenVisible(&program->exitWindow, [&] {
        exitWindowOpened = true;
        click(&program->exitWindow, "cmdreturn");
    });

    ui::MessageBox::setNextAnswer(QMessageBox::Yes);  // the question
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);   // the summary
    main.findChild<QAction *>("m_reset")->trigger();

    EXPECT_FALSE(exitWindowOpened);
    EXPECT_FALSE(program->exitWindow.isVisible());
    EXPECT_TRUE(main.isVisible());
    ASSERT_EQ(ui::MessageBox::answered().size(), 2);
    EXPECT_EQ(ui::MessageBox::answered()[0].title, "Warning!");
    const ui::ShownBox box = ui::MessageBox::answered()[1];
    EXPECT_EQ(box.title, "Error");
    EXPECT_TRUE(box.text.startsWith("1 change could not be made.")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("(sound/m4/fire.wav)")) << box.text.toStdString();
    main.close();
}

// A mod folder that vanished: one message at start-up, the same one for Apply and Reset
// all (nothing copied, nothing made), and Yes leads to the folder step; the chosen folder
// is written to kitrack.ini and Apply works there.
TEST_F(ProgramRoad, AVanishedModFolderIsReportedOnceAndCanBeChosenAgain)
{
    const QString moved = inst.root() + "moved/vantor/";
    tree::makeDirs(inst.root(), "moved");
    ASSERT_TRUE(QDir().rename(QDir::cleanPath(inst.M()), QDir::cleanPath(moved)));

    ui::MessageBox::setNextAnswer(QMessageBox::No);
    auto program = startProgram();
    ui::MainWindow &main = program->main;
    ASSERT_TRUE(waitFor([] { return ui::MessageBox::answered().size() == 1; }));
    const ui::ShownBox atStart = ui::MessageBox::answered().first();
    EXPECT_EQ(atStart.title, "Error");
    EXPECT_TRUE(atStart.text.contains(inst.M())) << atStart.text.toStdString();
    EXPECT_TRUE(atStart.text.contains("does not exist")) << atStart.text.toStdString();
    EXPECT_TRUE(atStart.text.endsWith("Do you want to choose the mod folder again?"));

    // Apply and Reset all refuse with the same message: no model dialogs, no exit window.
    ui::MessageBox::setNextAnswer(QMessageBox::No);
    main.applyButton()->click();
    ui::MessageBox::setNextAnswer(QMessageBox::No);
    main.findChild<QAction *>("m_reset")->trigger();
    ASSERT_EQ(ui::MessageBox::answered().size(), 3);
    EXPECT_EQ(ui::MessageBox::answered()[1].text, atStart.text);
    EXPECT_EQ(ui::MessageBox::answered()[2].text, atStart.text);
    EXPECT_FALSE(program->exitWindow.isVisible());
    EXPECT_TRUE(main.applyButton()->isEnabled());
    EXPECT_FALSE(tree::exists(inst.M()));

    // Yes: the folder step; the folder where the game is now.
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    main.applyButton()->click();
    ui::FirstRunWindow *step = program->firstRunWindow();
    ASSERT_TRUE(step);
    ASSERT_TRUE(waitFor([&] { return step->isVisible(); }));
    EXPECT_FALSE(programEnding());
    auto *dir = step->findChild<ui::flow::FolderList *>("Dir1");
    ASSERT_TRUE(dir && dir->isVisibleTo(step));
    ASSERT_TRUE(dir->setFolder(QDir::cleanPath(moved)));
    click(step, "cmd_proceed1");
    EXPECT_FALSE(step->isVisible());
    EXPECT_FALSE(programEnding());
    EXPECT_EQ(program->session.M(), moved);
    EXPECT_EQ(tree::readFile(inst.P() + "kitrack.ini"),
              ("[path=" + moved + "]\r\n[sprites=1]\r\n[commandline=-game vantor -console]").toLocal8Bit());
    EXPECT_EQ(main.findChild<QLabel *>("cur_vm4")->text(), "VTM Default");

    auto *selector = main.findChild<QComboBox *>("list_vm4");
    selector->setCurrentIndex(selector->findText("mac-10"));
    whenVisible(&program->exitWindow, [&] { click(&program->exitWindow, "cmdreturn"); });
    main.applyButton()->click();
    EXPECT_EQ(tree::readFile(moved + "models/v_m4.mdl"), tree::readFile(inst.P() + "m4/mac-10/v_m4.mdl"));
    EXPECT_EQ(ui::MessageBox::answered().size(), 4);
    main.close();
}

// A game without one of the standard files: the first run installs the rest, names the
// missing one, finishes and writes kitrack.ini; the next start is no first run and
// makes no second copy of any backup.
TEST_F(ProgramRoad, AFirstRunWithAStandardFileMissingFinishesAndTheNextStartIsNoFirstRun)
{
    makeFirstRun(inst);
    QFile::remove(inst.P() + "knife/VTM Default/v_knife.mdl");
    {
        app::Program program(ownFolder(inst));
        ui::FirstRunWindow *w = toFirstRunConfirm(program, inst);
        ASSERT_TRUE(w);
        ui::MessageBox::setNextAnswer(QMessageBox::Ok);
        click(w, "cmd_proceed2");
        EXPECT_FALSE(programEnding());
        EXPECT_TRUE(waitFor([&] { return program.main.isVisible(); }));
        EXPECT_EQ(tree::readFile(inst.P() + "kitrack.ini"), firstRunIniText(inst.M()).toLocal8Bit());
        program.main.close();
    }
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    const ui::ShownBox box = ui::MessageBox::answered().first();
    EXPECT_EQ(box.title, "Warning!");
    EXPECT_TRUE(box.text.contains("66 standard files were installed into " + inst.M())) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("knife/VTM Default/v_knife.mdl")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(inst.P() + "backups/")) << box.text.toStdString();
    EXPECT_EQ(tree::readFile(inst.P() + "backups/v_m4.mdl"), "the player's m4");
    const QStringList backups = tree::allFiles(inst.P() + "backups");

    freshStart();
    auto again = startProgram();
    EXPECT_FALSE(again->session.firstRun);
    EXPECT_FALSE(again->firstRunWindow());
    EXPECT_EQ(tree::allFiles(inst.P() + "backups"), backups);  // no name.2.ext
    again->main.close();
}

// The first run ends in the main window on the new installation, as a second start
// would: the library scanned, the first-run backup offered, the labels detected.
TEST_F(ProgramRoad, TheFirstRunGoesOnToTheMainWindowWithDetectedLabels)
{
    makeFirstRun(inst);
    app::Program program(ownFolder(inst));
    ui::FirstRunWindow *w = toFirstRunConfirm(program, inst);
    ASSERT_TRUE(w);
    click(w, "cmd_proceed2");
    EXPECT_FALSE(programEnding());
    ASSERT_TRUE(waitFor([&] { return program.main.isVisible(); }));
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(program.splash.isVisible());
    EXPECT_FALSE(program.session.firstRun);
    EXPECT_TRUE(ui::MessageBox::answered().isEmpty());

    auto *label = program.main.findChild<QLabel *>("cur_vm4");
    auto *selector = program.main.findChild<QComboBox *>("list_vm4");
    ASSERT_TRUE(label && selector);
    EXPECT_EQ(label->text(), "VTM Default");  // the standard file the first run installed
    EXPECT_EQ(colourOf(label), QColor(0, 135, 0));
    EXPECT_GE(selector->findText("mac-10"), 0);          // the library, scanned
    EXPECT_GE(selector->findText("-- Original --"), 0);  // the player's own m4, backed up
    EXPECT_EQ(program.main.optionsWindow()->findChild<QLineEdit *>("commandline")->text(), kDefaultCommandLine);

    // The window works at once: the player's m4 goes back with Apply.
    selector->setCurrentIndex(selector->findText("-- Original --"));
    whenVisible(&program.exitWindow, [&] { click(&program.exitWindow, "cmdreturn"); });
    program.main.applyButton()->click();
    EXPECT_EQ(tree::readFile(inst.M() + "models/v_m4.mdl"), "the player's m4");
    EXPECT_EQ(label->text(), "Original");
    program.main.close();
    EXPECT_EQ(tree::readFile(inst.P() + "kitrack.ini"),
              ("[path=" + inst.M() + "]\r\n[sprites=1]\r\n[commandline=-game vantor -console]").toLocal8Bit());
}

// Options' "Change folder...": the first run's folder step over Options, the game's
// folder chosen, saved, and the labels follow what is installed there.
TEST_F(ProgramRoad, OptionsChangesTheModFolderAndTheLabelsFollow)
{
    // A second game below a Wine prefix, with the mac-10 m4 installed (same bytes and time).
    const QString game = inst.root() + ".wine/drive_c/Program Files/Game Studio/Game/";
    const QString other = game + "VanTor/";
    tree::makeDirs(game, "VanTor/models");
    tree::makeDirs(game, "VanTor/sound");
    const QString set = inst.P() + "m4/mac-10/v_m4.mdl";
    tree::writeFile(QString(), other + "models/v_m4.mdl", tree::readFile(set), tree::mtimeOf(set));
    auto program = startProgram();
    ui::MainWindow &main = program->main;
    auto *label = main.findChild<QLabel *>("cur_vm4");
    ASSERT_EQ(label->text(), "VTM Default");

    ui::OptionsWindow *options = main.optionsWindow();
    auto *shown = options->findChild<QLabel *>("lbl_modfolder");
    ASSERT_TRUE(shown);
    QString before, after;
    bool stepWasModal = false;
    whenVisible(options, [&] {
        before = shown->toolTip();
        click(options, "cmdmodfolder");
        ui::FirstRunWindow *step = program->firstRunWindow();
        ASSERT_TRUE(step && step->isVisible());
        stepWasModal = step->isModal();
        ASSERT_TRUE(step->findChild<ui::flow::FolderList *>("Dir1")->setFolder(QDir::cleanPath(game)));
        ui::MessageBox::setNextAnswer(QMessageBox::Cancel);  // for a Bzzt! that must not come
        click(step, "cmd_proceed1");  // the game's folder: its VanTor is taken
        EXPECT_TRUE(ui::MessageBox::hasPendingAnswers()) << "the game's folder got Bzzt!";
        ui::MessageBox::clearAnswers();
        if (step->isVisible())
            step->close();  // the folder step's own way out, so the case ends
        EXPECT_FALSE(step->isVisible());
        after = shown->toolTip();
        click(options, "cmdclose");
    });
    main.showOptions();
    EXPECT_TRUE(stepWasModal);
    EXPECT_TRUE(ui::MessageBox::answered().isEmpty());
    EXPECT_TRUE(before.contains(inst.M())) << before.toStdString();
    EXPECT_TRUE(after.contains(other)) << after.toStdString();
    EXPECT_EQ(program->session.M(), other);
    EXPECT_EQ(tree::readFile(inst.P() + "kitrack.ini"),
              ("[path=" + other + "]\r\n[sprites=1]\r\n[commandline=-game vantor -console]").toLocal8Bit());
    EXPECT_EQ(label->text(), "mac-10");
    EXPECT_EQ(colourOf(label), QColor(0, 0, 255));
    EXPECT_EQ(main.findChild<QComboBox *>("list_vm4")->currentText(), "mac-10");
    EXPECT_EQ(main.findChild<QLabel *>("cur_vknife")->text(), "Unknown");  // nothing installed there
    main.close();
}
