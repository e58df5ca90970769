#include "flow_support.h"

#include "ui/look.h"
#include "ui/model_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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

class ModelDialogTest : public kt::test::FlowTest {
protected:
    ui::ModelDialog dialog;
    QStringList saved;  // names handed to the save step

    QString text(const char *name) const
    {
        if (auto *l = dialog.findChild<QLabel *>(name))
            return l->text();
        if (auto *e = dialog.findChild<QLineEdit *>(name))
            return e->text();
        if (auto *b = dialog.findChild<QPushButton *>(name))
            return b->text();
        ADD_FAILURE() << "no control " << name;
        return {};
    }
    QLineEdit *input() const { return dialog.findChild<QLineEdit *>("txt_input"); }
};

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
            EXPECT_FALSE(dialog.findChild<QLineEdit *>("i_model")->isVisible());
            click(&dialog, "cmd_overwrite");
        });
        dialog.runModelDialog(messageFor(c.K, c.F), "Unknown " + c.K, c.F, [&](const QString &n) {
            saved << n;
            return true;
        });
        QString shownMessage = messageFor(c.K, c.F);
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
                              return ++round == 2;
                          });
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(saved, QStringList({"a name that is far too lo", " spaced  "}));  // not trimmed
}

TEST_F(ModelDialogTest, CloseBoxEndsWithoutSaving)
{
    whenVisible(&dialog, [&] { dialog.close(); });
    dialog.runModelDialog(messageFor("Knife", "p_knife.mdl"), "Unknown Knife", "p_knife.mdl",
                          [&](const QString &name) {
                              saved << name;
                              return true;
                          });
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(saved.isEmpty());
}

}  // namespace
