// Choices not applied yet, through the real windows on a played tree: the label and
// tab marks, Revert choices, and the question when the player leaves.

#include "support/window_test.h"
#include "app/program.h"
#include "catalogue/catalogue.h"
#include "state/unapplied.h"
#include "support/tree.h"
#include "ui/main_controls.h"
#include "ui/message_box.h"

#include <QTimer>
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace kt;
using namespace kt::test;

namespace {

class Leaving : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        inst.makePlayed();
        installed = tree::readFile(inst.M() + "models/v_m4.mdl");
    }
    std::unique_ptr<app::Program> startProgram()
    {
        QString own = inst.P();
        own.chop(1);
        auto p = std::make_unique<app::Program>(own);
        p->start();
        EXPECT_TRUE(waitFor([&] { return p->main.isVisible(); }));
        return p;
    }
    // Chooses mac-10 for the M4's view model, as a player does with the keyboard.
    static void chooseMac10(ui::MainWindow &main)
    {
        main.tabClick("m4");
        auto *selector = main.findChild<QComboBox *>("list_vm4");
        selector->setCurrentIndex(selector->findText("mac-10"));
    }
    static ui::TabPicture *tab(ui::MainWindow &main, const char *key)
    {
        return main.findChild<ui::TabPicture *>(QLatin1String("h_") + QLatin1String(key));
    }
    QList<ui::ShownBox> leaveQuestions() const
    {
        QList<ui::ShownBox> out;
        for (const ui::ShownBox &b : ui::MessageBox::answered())
            if (b.title == kLeaveTitle)
                out.append(b);
        return out;
    }

    tree::Installation inst;
    QByteArray installed;  // the M4 view model of the played tree
};

TEST_F(Leaving, TheLabelAndTheTabShowAChoiceUntilRevertPutsItBack)
{
    auto program = startProgram();
    ui::MainWindow &main = program->main;
    auto *label = main.findChild<QLabel *>("cur_vm4");
    auto *revert = main.findChild<QAction *>("m_revert");
    ASSERT_TRUE(label && revert);
    EXPECT_EQ(label->text(), "VTM Default");
    EXPECT_FALSE(label->font().italic());
    EXPECT_FALSE(revert->isEnabled());
    for (const char *key : {"knife", "m4", "mp5"}) {
        EXPECT_FALSE(tab(main, key)->isMarked()) << key;
    }

    chooseMac10(main);
    EXPECT_EQ(label->text(), "VTM Default \u2192 mac-10");
    EXPECT_TRUE(label->font().italic());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 135, 0));  // still what is installed
    EXPECT_TRUE(tab(main, "m4")->isMarked());
    EXPECT_FALSE(tab(main, "mp5")->isMarked());
    EXPECT_TRUE(revert->isEnabled());

    // Ctrl+Z from anywhere in the window.
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(main.findChild<QComboBox *>("list_vm4"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(main.findChild<QComboBox *>("list_vm4")->currentText(), "-- VTM Default --");
    EXPECT_EQ(label->text(), "VTM Default");
    EXPECT_FALSE(label->font().italic());
    EXPECT_FALSE(tab(main, "m4")->isMarked());
    EXPECT_FALSE(revert->isEnabled());

    // Leaving with nothing open asks nothing.
    main.close();
    EXPECT_TRUE(programEnding());
    EXPECT_TRUE(leaveQuestions().isEmpty());
}

// Each answer, by each way out: the close box, Menu → Exit.
TEST_F(Leaving, TheQuestionsAnswers)
{
    struct Row {
        QMessageBox::StandardButton answer;
        bool byMenu;
        bool ends;
        bool appliesMac10;
    };
    const Row rows[] = {
        {QMessageBox::Cancel, false, false, false},
        {QMessageBox::Cancel, true, false, false},
        {QMessageBox::Discard, false, true, false},
        {QMessageBox::Apply, true, true, true},
    };
    const QByteArray mac10 = tree::readFile(inst.P() + "m4/mac-10/v_m4.mdl");
    ASSERT_NE(mac10, installed);
    for (const Row &r : rows) {
        SCOPED_TRACE(int(r.answer) + r.byMenu);
        freshStart();
        ui::MessageBox::clearAnswered();
        auto program = startProgram();
        ui::MainWindow &main = program->main;
        chooseMac10(main);
        ui::MessageBox::setNextAnswer(r.answer);
        if (r.byMenu)
            main.findChild<QAction *>("m_exit")->trigger();
        else
            main.close();
        ASSERT_EQ(leaveQuestions().size(), 1);
        const ui::ShownBox box = leaveQuestions()[0];
        EXPECT_TRUE(box.text.startsWith("Apply the changes before leaving?\n\n")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains("M4, View Model: VTM Default \u2192 mac-10")) << box.text.toStdString();
        EXPECT_EQ(box.defaultButton, QMessageBox::Apply);
        EXPECT_EQ(programEnding(), r.ends);
        EXPECT_EQ(main.isVisible(), !r.ends);
        EXPECT_EQ(tree::readFile(inst.M() + "models/v_m4.mdl"), r.appliesMac10 ? mac10 : installed);
        EXPECT_FALSE(program->exitWindow.isVisible());  // leaving after Apply shows no exit window
        if (!r.ends) {
            // Staying keeps the choice and its mark.
            EXPECT_EQ(main.findChild<QLabel *>("cur_vm4")->text(), "VTM Default \u2192 mac-10");
            ui::MessageBox::setNextAnswer(QMessageBox::Discard);
            main.close();
            EXPECT_TRUE(programEnding());
        }
        program.reset();
        // After Apply and leaving, the next start finds mac-10 installed.
        if (r.appliesMac10) {
            freshStart();
            auto again = startProgram();
            EXPECT_EQ(again->main.findChild<QLabel *>("cur_vm4")->text(), "mac-10");
            again->main.close();
            EXPECT_EQ(leaveQuestions().size(), 1);
        }
    }
}

// The real box: Escape is Cancel, and a second close while it is up asks nothing more.
TEST_F(Leaving, EscapeInTheQuestionStays)
{
    auto program = startProgram();
    ui::MainWindow &main = program->main;
    chooseMac10(main);
    int boxes = 0;
    QString buttons;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ++boxes;
        for (QAbstractButton *b : box->buttons())
            buttons += box->standardButton(b) == QMessageBox::Apply     ? "A"
                       : box->standardButton(b) == QMessageBox::Discard ? "D"
                       : box->standardButton(b) == QMessageBox::Cancel  ? "C"
                                                                        : "?";
        main.close();  // the close box again while the question is up
        QTest::keyClick(box, Qt::Key_Escape);
    });
    main.close();
    EXPECT_EQ(boxes, 1);
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, "ACD");
    EXPECT_FALSE(programEnding());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(tree::readFile(inst.M() + "models/v_m4.mdl"), installed);
    ui::MessageBox::setNextAnswer(QMessageBox::Discard);
    main.close();
    EXPECT_TRUE(programEnding());
}

// After Apply the exit window's Close asks nothing: every choice is in.
TEST_F(Leaving, TheExitWindowAfterApplyClosesWithoutAQuestion)
{
    auto program = startProgram();
    ui::MainWindow &main = program->main;
    chooseMac10(main);
    QWidget *exitWindow = &program->exitWindow;
    whenVisible(exitWindow, [&] {
        EXPECT_FALSE(main.findChild<ui::TabPicture *>("h_m4")->isMarked());
        click(exitWindow, "cmdexit");
    });
    main.applyButton()->click();
    EXPECT_TRUE(programEnding());
    EXPECT_TRUE(leaveQuestions().isEmpty());
    EXPECT_EQ(tree::readFile(inst.M() + "models/v_m4.mdl"), tree::readFile(inst.P() + "m4/mac-10/v_m4.mdl"));
}

// A model of unknown origin kept in the model dialog leaves its slot's choice open, on
// purpose: running the game from the exit window then asks nothing, since the game is
// already starting and the player has just applied.
TEST_F(Leaving, RunningTheGameAfterAKeptModelAsksNothing)
{
    tree::writeSized(inst.M(), "models/v_knife.mdl", 7777, 1'000'000'000, 'u');
    inst.addSet("knife", "Bowie", {"v_knife.mdl"});
    auto program = startProgram();
    ui::MainWindow &main = program->main;
    auto *knife = main.findChild<QComboBox *>("list_vknife");
    ASSERT_EQ(main.findChild<QLabel *>("cur_vknife")->text(), "Unknown");
    knife->setCurrentIndex(knife->findText("Bowie"));
    whenVisible(&program->modelDialog, [&] { program->modelDialog.close(); });  // keeps the model
    QWidget *exitWindow = &program->exitWindow;
    whenVisible(exitWindow, [&] {
        EXPECT_TRUE(isUnapplied(*program->session.board, slotBySelectorName("list_vknife")->index));
        click(exitWindow, "cmdrun");
    });
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);  // a question would stay, not wait
    main.applyButton()->click();
    EXPECT_TRUE(leaveQuestions().isEmpty());
    EXPECT_TRUE(waitFor([] { return programEnding(); }));
    ui::MessageBox::clearAnswers();
    EXPECT_EQ(tree::readFile(inst.M() + "models/v_knife.mdl").size(), 7777);
}

}  // namespace
