// Names from the disk (set names, folders, paths) are shown as typed: never read as
// markup by a label, a message box or a tooltip.
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/delay.h"
#include "state/board.h"
#include "state/session.h"
#include "support/tree.h"
#include "ui/first_run_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace kt;
using namespace kt::ui;

namespace {

// Every one of these is markup to a label left to guess its text's format. A name on
// disk holds no "/", so the set and folder names use tags without one.
const QString kSetName = QStringLiteral("<b>mac<i>-10");
const QString kCaption = QStringLiteral("<b>mac</b>-10");

class PlainText : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProgramEnding();
        MessageBox::clearAnswers();
        MessageBox::clearAnswered();
    }
    void TearDown() override { resetProgramEnding(); }
    tree::Installation inst;
};

TEST_F(PlainText, LabelsAndSelectorsShowSetNamesAsTyped)
{
    Board board;
    Session session;
    session.programFolder = inst.P();
    session.board = &board;
    session.settings.modFolder = inst.M();
    MainWindow main(session);

    const int slot = board.slotOfSelector("list_vm4");
    board.addEntry(slot, kDefaultEntry);
    board.addEntry(slot, kSetName);
    board.setLabel(slot, kCaption, LabelColour::Blue);
    auto *label = main.findChild<QLabel *>("cur_vm4");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), kCaption);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    auto *combo = main.findChild<QComboBox *>("list_vm4");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->findText(kSetName, Qt::MatchExactly), 1);
}

TEST_F(PlainText, MessageBoxesShowPathsAsTyped)
{
    const QString text = "Error: unable to load /home/p/<b>mac</b>-10/readme.txt";
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (auto *l = box->findChild<QLabel *>("qt_msgbox_label")) {
            shown = l->text();
            format = l->textFormat();
        }
        box->done(QMessageBox::Ok);
    });
    // No scripted answer: the real box is shown.
    EXPECT_EQ(MessageBox::show(nullptr, "Error", text, MessageIcon::Critical, QMessageBox::Ok), QMessageBox::Ok);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(PlainText, FirstRunWindowShowsFoldersAsTyped)
{
    const QString start = inst.root() + kSetName;
    tree::makeDirs(inst.root(), kSetName + "/vantor");
    // The folder list opens at the process's current folder.
    struct CurrentFolder {
        const QString old = QDir::currentPath();
        ~CurrentFolder() { QDir::setCurrent(old); }
    } restore;
    ASSERT_TRUE(QDir::setCurrent(start));
    Session session;
    session.programFolder = inst.P();
    session.firstRun = true;
    FirstRunWindow window(session, FirstRunWindow::Hooks{});
    window.show();

    auto *path = window.findChild<QLabel *>("lblpath");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text(), QDir::cleanPath(start));
    EXPECT_EQ(path->textFormat(), Qt::PlainText);
    auto *label1 = window.findChild<QLabel *>("Label1");
    ASSERT_NE(label1, nullptr);
    EXPECT_EQ(label1->textFormat(), Qt::PlainText);  // it shows the program folder later

    auto *dir = window.findChild<QListWidget *>("Dir1");
    ASSERT_NE(dir, nullptr);
    ASSERT_GE(dir->count(), 3);
    EXPECT_EQ(dir->item(0)->text(), QDir::cleanPath(start));
    // The tooltip is markup; it must say the folder's name, not format it.
    const QString tip = dir->item(0)->toolTip();
    EXPECT_TRUE(tip.contains("&lt;b&gt;mac&lt;i&gt;-10")) << tip.toStdString();
    EXPECT_EQ(dir->item(2)->text().trimmed(), "vantor");
    window.hide();
}

}  // namespace
