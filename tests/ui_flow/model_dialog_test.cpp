/*
 * Drives the dialog that asks whether an unknown model is to be saved or overwritten, and checks
 * its texts, its save step, the choice it gives back and that it cannot be dragged. The modal
 * cases queue their actions with whenVisible before calling runModelDialog, because that call
 * returns only when the dialog has ended. The actions then run inside the dialog's event loop, the
 * save callback notes names in `saved`, and the outcome is checked after the call. The last case
 * shows the windows without a modal run and moves them from outside.
 */
#include "support/window_test.h"

#include "ui/exit_window.h"
#include "ui/look.h"
#include "ui/model_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

using namespace kt;
using kt::test::click;
using kt::test::whenVisible;

namespace {

QString messageFor(const QString &K, const QString &F)
{
    return "You're about to overwrite/remove an Unknown model.\r\n\r\nWeapon class: " + K + "\r\nFilename: " + F +
           "\r\n\r\nIf you want to save it, fill out a name/description below. If you want to overwrite the model, "
           "press Overwrite.";
}

// The test framework builds a new fixture for each test, so the dialog and `saved` start fresh
// there; the rows of a loop inside one test share them.
class ModelDialogTest : public kt::test::WindowTest {
protected:
    ui::ModelDialog dialog;
    QStringList saved;  // names handed to the save step

    // Looks for a label, then a line edit, then a button of that name. Line edit text is returned
    // raw, since an & there is part of the content.
    QString text(const char *name) const
    {
        // As shown: the mark of an access key is no letter.
        if (auto *l = dialog.findChild<QLabel *>(name))
            return QString(l->text()).remove('&');
        if (auto *e = dialog.findChild<QLineEdit *>(name))
            return e->text();
        if (auto *b = dialog.findChild<QPushButton *>(name))
            return QString(b->text()).remove('&');
        // A fatal ASSERT needs a function returning void, so this records the failure and goes on
        // with an empty text.
        ADD_FAILURE() << "no control " << name;
        return {};
    }
    QLineEdit *input() const { return dialog.findChild<QLineEdit *>("txt_input"); }
};

// "Unknown " takes 8 of the 25 characters, which leaves 17 for the class: "MSG 90 Sniper Rifle"
// has 19 and loses "le", while "Hand Cannon" has 11 and stays whole.
TEST_F(ModelDialogTest, ShowsItsTextsAndCutsTheProposalAt25Characters)
{
    EXPECT_EQ(dialog.objectName(), "inputfrm");
    EXPECT_EQ(dialog.size(), QSize(ui::tw(5265), ui::tw(4320)));
    // One dialog serves every call, filled anew each time.
    const struct {
        QString K, F, shownName;
    } cases[] = {
        {"MSG 90 Sniper Rifle", "v_msg90.mdl", "Unknown MSG 90 Sniper Rif"},
        {"50cal Sniper Rifle", "p_50cal.mdl", "Unknown 50cal Sniper Rifl"},
        {"Hand Cannon", "w_357.mdl", "Unknown Hand Cannon"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.K.toStdString());
        QStringList seen;
        whenVisible(&dialog, [&] {
            seen << text("Label1") << text("maintext") << text("Label2") << text("txt_input") << text("cmd_save")
                 << text("cmd_overwrite") << text("i_model");
            // The file name is carried in a hidden field; findChild finds hidden children too, so
            // its text can still be read above.
            EXPECT_FALSE(dialog.findChild<QLineEdit *>("i_model")->isVisible());
            click(&dialog, "cmd_overwrite");
        });
        dialog.runModelDialog(messageFor(c.K, c.F), "Unknown " + c.K, c.F, [&](const QString &n) {
            saved << n;
            return true;
        });
        QString shownMessage = messageFor(c.K, c.F);
        // The message goes in with CR LF breaks, but the label is expected to hold plain LF.
        shownMessage.replace("\r\n", "\n");
        EXPECT_EQ(seen, QStringList({"WARNING!", shownMessage, "Model name/description:", c.shownName, "Save Model ",
                                     "Overwrite Model", c.F}));
    }
    EXPECT_TRUE(saved.isEmpty()) << "Overwrite saves nothing";
}

TEST_F(ModelDialogTest, SaveHidesOnlyWhenTheSaveStepSucceeds)
{
    int round = 0;
    whenVisible(&dialog, [&] {
        // Typing stops at 25 characters.
        input()->clear();
        QTest::keyClicks(input(), "a name that is far too long to fit");
        EXPECT_EQ(input()->text(), "a name that is far too lo");
        click(&dialog, "cmd_save");  // refused: the dialog stays open with the name as typed
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(input()->text(), "a name that is far too lo");
        input()->setText(" spaced  ");
        click(&dialog, "cmd_save");
    });
    dialog.runModelDialog(messageFor("Knife", "p_knife.mdl"), "Unknown Knife", "p_knife.mdl",
                          [&](const QString &name) {
                              saved << name;
                              // Refuses the first save and accepts the second, so `saved` ends
                              // with both names although only the second closes the dialog.
                              return ++round == 2;
                          });
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(saved, QStringList({"a name that is far too lo", " spaced  "}));  // not trimmed
}

TEST_F(ModelDialogTest, EnterAfterTypingANameSaves)
{
    whenVisible(&dialog, [&] {
        input()->setFocus();
        input()->clear();
        QTest::keyClicks(input(), "My knife");
        QTest::keyClick(input(), Qt::Key_Return);
    });
    const ModelChoice choice = dialog.runModelDialog(messageFor("Knife", "p_knife.mdl"), "Unknown Knife", "p_knife.mdl",
                                                     [&](const QString &name) {
                                                         saved << name;
                                                         return true;
                                                     });
    EXPECT_EQ(saved, QStringList({"My knife"}));
    // A successful save also answers Overwrite: the old model is kept under its new name, so the
    // installed one may go.
    EXPECT_EQ(choice, ModelChoice::Overwrite);
    EXPECT_FALSE(dialog.isVisible());
}

// Only the word Overwrite, or a Save that closed the dialog, lets the walk replace the
// model; Escape and the close box keep it.
TEST_F(ModelDialogTest, OnlyOverwriteOrASaveLetTheModelGo)
{
    const struct {
        const char *how;
        std::function<void()> act;
        ModelChoice choice;
        QStringList saved;
        bool staysUp = false;  // the act alone does not end the dialog (closed after it)
    } cases[] = {
        {"close box", [&] { dialog.close(); }, ModelChoice::Keep, {}},
        {"Escape", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }, ModelChoice::Keep, {}},
        {"Escape in the name field", [&] { QTest::keyClick(input(), Qt::Key_Escape); }, ModelChoice::Keep, {}},
        {"Enter in the name field", [&] { QTest::keyClick(input(), Qt::Key_Return); }, ModelChoice::Overwrite,
         {"Unknown Knife"}},  // Save is the default button
        {"Overwrite", [&] { click(&dialog, "cmd_overwrite"); }, ModelChoice::Overwrite, {}},
        {"Save", [&] { click(&dialog, "cmd_save"); }, ModelChoice::Overwrite, {"Unknown Knife"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // The rows share this list, so without clearing it a name saved by one row would count
        // against the next.
        saved.clear();
        bool stillUp = false;
        whenVisible(&dialog, [&] {
            c.act();
            stillUp = dialog.isVisible();
            // Ends a dialog the act left open, so the modal call returns and the check of stillUp
            // below judges the row.
            if (stillUp)
                dialog.close();
        });
        const ModelChoice choice =
            dialog.runModelDialog(messageFor("Knife", "p_knife.mdl"), "Unknown Knife", "p_knife.mdl",
                                  [&](const QString &name) {
                                      saved << name;
                                      return true;
                                  });
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(stillUp, c.staysUp);
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(saved, c.saved);
    }
}

// Neither the model dialog nor the exit window can be moved: a move by the window
// system (as a window manager makes when the player drags it) is undone. The dialog's
// title is blank.
TEST_F(ModelDialogTest, WindowsStayWhereTheyAreAndTheDialogHasNoTitle)
{
    // Trimmed because a title made only of blanks counts as no title too.
    EXPECT_TRUE(dialog.windowTitle().trimmed().isEmpty());
    Session session;
    ui::ExitWindow exitWindow(session, {});
    // The casts give both list entries one type, which the loop needs to deduce its list.
    for (QWidget *w : {static_cast<QWidget *>(&dialog), static_cast<QWidget *>(&exitWindow)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->show();
        // The native window behind windowHandle() exists only once the widget has been shown, and
        // the moves below go through it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const QPoint home = w->pos();
        QList<QPoint> seen;  // every place the window was moved to
        // Positions are noted as each move event comes, because the window may already be back
        // home when a wait next looks at it.
        kt::test::EventWatch watch(w, QEvent::Move, [&] { seen.append(w->pos()); });
        w->windowHandle()->setFramePosition(home + QPoint(40, 25));
        EXPECT_TRUE(kt::test::waitFor([&] { return seen.contains(home + QPoint(40, 25)); }))
            << "the window system's move never arrived";
        EXPECT_TRUE(kt::test::waitFor([&] { return w->pos() == home; }));
        // A second drag is undone the same way.
        w->windowHandle()->setFramePosition(home - QPoint(30, 30));
        // `seen` still holds the first drag, so this one goes the opposite way to a place not yet
        // listed. Checking for home alone could pass before the move had even arrived.
        EXPECT_TRUE(kt::test::waitFor([&] { return seen.contains(home - QPoint(30, 30)) && w->pos() == home; }));
        w->hide();
    }
}

}  // namespace
