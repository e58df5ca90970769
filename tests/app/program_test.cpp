// The whole road through the real windows: start-up on a fixture tree, choose a set,
// Apply, the exit window, Return, a second Apply, Run, and the next start.

#include "flow_support.h"
#include "support/tree.h"
#include "ui/exit_window.h"
#include "ui/first_run_window.h"
#include "ui/program.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <sys/stat.h>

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

class ProgramRoad : public FlowTest {
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        inst.addDefaultSets();
        inst.installDefaults();
        inst.addSet("m4", "mac-10", {"v_m4.mdl"});
        inst.writeSettings(inst.M());
    }

    // Starts a program on the tree and waits for its main window.
    std::unique_ptr<ui::Program> startProgram()
    {
        QString own = inst.P();
        own.chop(1);
        auto p = std::make_unique<ui::Program>(own);
        p->start();
        EXPECT_TRUE(waitFor([&] { return p->main.isVisible(); }));
        return p;
    }

    tree::Installation inst;
};

}  // namespace

TEST_F(ProgramRoad, ChooseApplyReturnApplyAgainRunAndStartAgain)
{
    // The game's program beside the mod folder, as in every installation: with a blank in
    // its path, the command is split where the existing file ends.
    tree::writeFile(inst.root(), "game/hl.exe", "stands in for the game");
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

    // Run: the game starts from the folder above the mod folder with the command line,
    // and the program ends through the close step, which writes kitrack.ini.
    whenVisible(exitWindow, [&] { click(exitWindow, "cmdrun"); });
    main.applyButton()->click();
    EXPECT_TRUE(programEnding());
    ASSERT_FALSE(launcher.calls.isEmpty());
    EXPECT_EQ(launcher.calls.first(),
              QString("open|%1hl.exe|-game vantor -console|%2|4").arg(inst.root() + "game/", inst.root() + "game"));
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
    ui::Program program(own);
    program.start();
    ASSERT_TRUE(waitFor([&] { return program.firstRunWindow() && program.firstRunWindow()->isVisible(); }));
    EXPECT_TRUE(program.session.firstRun);
    EXPECT_FALSE(program.splash.isVisible());
    EXPECT_FALSE(program.main.isVisible());
    click(program.firstRunWindow(), "notagree");
    EXPECT_TRUE(programEnding());
    EXPECT_FALSE(tree::exists(inst.P() + "kitrack.ini"));
}
