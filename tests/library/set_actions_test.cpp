// A set's menu without a window: the flows refuse what cannot be done with the words of
// the system, and a refused or failed rename or removal leaves the library, the board
// and the labels as they were.

#include "library/plan.h"
#include "library/set_actions.h"
#include "platform/files.h"
#include "startup/scan_fixture.h"
#include "startup/sequence.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::library;

namespace {

class SetActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A home of the test's own whose data folder is not there yet, as on a fresh
        // account: the trash is made inside it.
        oldHome = qgetenv("HOME");
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", (f.inst.root() + "home/").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (f.inst.root() + "home/.local/share").toLocal8Bit());
        f.inst.addSet("beretta", "Chrome", {"v_beretta.mdl", "sound/fire.wav"});
        f.inst.installFromSet("beretta", "Chrome", "v_beretta.mdl", "models/v_beretta.mdl");
        scanAndDetect(f.session);
        chrome = *entrySet(f.session, f.board.slotOfSelector("list_vberetta"), "Chrome");
    }
    void TearDown() override
    {
        fs::clearFaults();
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
    }
    QByteArray oldHome, oldData;
    // The work runs where it is called.
    const RunOff here = [](const std::function<void()> &work) { work(); };
    QString dir(const QString &S) const { return paths::setDir(f.inst.P(), "beretta", S); }
    QStringList entries() const { return f.entries("cur_vberetta"); }

    test::ScanFixture f;
    EntrySet chrome;
};

TEST_F(SetActions, AFailedRenameSaysWhatTheSystemSaidAndChangesNothing)
{
    fs::injectFault(fs::FaultOp::Rename, EROFS);
    EXPECT_FALSE(renameSetAsked(f.session, f.dialogs, chrome, "Satin", here));
    ASSERT_EQ(f.dialogs.shown.size(), 1);
    EXPECT_EQ(f.dialogs.shown[0].title, "Error");
    EXPECT_TRUE(f.dialogs.shown[0].text.contains(fs::errorMessage(EROFS))) << f.dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(f.dialogs.shown[0].text.endsWith(fs::whatToDo(EROFS)));
    EXPECT_TRUE(tree::exists(dir("Chrome") + "v_beretta.mdl"));
    EXPECT_EQ(entries(), QStringList({"-- VTM Default --", "Chrome"}));
    EXPECT_EQ(f.board.caption(f.slot("cur_vberetta")), "Chrome");
}

// A folder of the new name that came after the check (an empty one, which a plain
// rename would replace) is never replaced: the rename is refused as a clash.
TEST_F(SetActions, ARenameNeverReplacesAFolderThatCameMeanwhile)
{
    tree::makeDirs(dir("Satin"), "");
    const SetActionResult r = renameSet(f.session, chrome, "Satin");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("already holds a set \"Satin\"")) << r.error.toStdString();
    EXPECT_TRUE(tree::exists(dir("Chrome") + "v_beretta.mdl"));
    EXPECT_TRUE(tree::allFiles(dir("Satin")).isEmpty());
    EXPECT_EQ(entries(), QStringList({"-- VTM Default --", "Chrome"}));
    // A name against the rules never reaches a path, whoever asks.
    const SetActionResult bad = renameSet(f.session, chrome, "../knife/Chrome");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, checkSetName("../knife/Chrome"));
    EXPECT_TRUE(tree::exists(dir("Chrome") + "v_beretta.mdl"));

    // The set's own name in another letter case is no clash.
    EXPECT_EQ(renameProblem(f.inst.P(), chrome, "CHROME"), "");
    EXPECT_TRUE(renameSetAsked(f.session, f.dialogs, chrome, "CHROME", here));
    EXPECT_EQ(entries(), QStringList({"-- VTM Default --", "CHROME"}));
    EXPECT_EQ(f.board.caption(f.slot("cur_vberetta")), "CHROME");
    EXPECT_TRUE(f.dialogs.shown.isEmpty());
}

TEST_F(SetActions, AFailedTrashSaysWhyAndTheSetStays)
{
    fs::injectFault(fs::FaultOp::Rename, EXDEV);
    f.dialogs.yesNo = {true};  // it is installed: the player says Yes
    EXPECT_FALSE(trashSetAsked(f.session, f.dialogs, chrome, here));
    ASSERT_EQ(f.dialogs.shown.size(), 2);
    EXPECT_EQ(f.dialogs.shown[0].kind, "question");
    EXPECT_EQ(f.dialogs.shown[1].title, "Error");
    EXPECT_TRUE(f.dialogs.shown[1].text.contains(fs::errorMessage(EXDEV))) << f.dialogs.shown[1].text.toStdString();
    EXPECT_TRUE(tree::exists(dir("Chrome") + "sound/fire.wav"));
    EXPECT_EQ(entries(), QStringList({"-- VTM Default --", "Chrome"}));
    EXPECT_EQ(f.board.caption(f.slot("cur_vberetta")), "Chrome");
    EXPECT_EQ(f.board.selectedText(f.slot("cur_vberetta")), "Chrome");

    // The entries that are no set of the library: neither renamed nor trashed.
    const int slot = f.board.slotOfSelector("list_vberetta");
    for (const QString &entry : {kDefaultEntry, kOriginalEntry}) {
        const SetMenuItems items = setMenuItems(*entrySet(f.session, slot, entry));
        EXPECT_TRUE(items.openFolder);
        EXPECT_FALSE(items.rename || items.trash) << entry.toStdString();
        EXPECT_FALSE(trashSet(f.session, *entrySet(f.session, slot, entry)).ok);
    }
    EXPECT_TRUE(tree::exists(paths::defaultSetDir(f.inst.P(), "beretta") + "v_beretta.mdl"));
}

// The desktop's trash in a home without a data folder yet (named by XDG_DATA_HOME, or
// the home's own .local/share): made where the trash's rules say, and the set is
// found there with where it came from; never anywhere else.
TEST_F(SetActions, TheTrashIsMadeInAFreshHome)
{
    f.inst.addSet("beretta", "Nickel", {"v_beretta.mdl"});
    f.board.addEntry(f.board.slotOfSelector("list_vberetta"), "Nickel");
    const QString cwd = QDir::currentPath() + "/";
    const bool looseBefore = tree::exists(cwd + "files") || tree::exists(cwd + "info");
    const struct {
        const char *set;
        bool dataNamed;
    } homes[] = {{"Chrome", true}, {"Nickel", false}};
    for (const auto &h : homes) {
        SCOPED_TRACE(h.set);
        const QString home = f.inst.root() + "home " + h.set + "/";
        tree::makeDirs(home, "");
        qputenv("HOME", home.toLocal8Bit());
        if (h.dataNamed)
            qputenv("XDG_DATA_HOME", (home + ".local/share").toLocal8Bit());
        else
            qunsetenv("XDG_DATA_HOME");
        f.dialogs.yesNo = {true};
        ASSERT_TRUE(trashSetAsked(f.session, f.dialogs, *entrySet(f.session, chrome.slot, h.set), here))
            << (f.dialogs.shown.isEmpty() ? std::string() : f.dialogs.shown.last().text.toStdString());
        const QString trash = home + ".local/share/Trash/";
        EXPECT_TRUE(tree::exists(trash + "files/" + h.set + "/v_beretta.mdl"));
        EXPECT_TRUE(QString::fromUtf8(tree::readFile(trash + "info/" + h.set + ".trashinfo")).contains("\nPath="));
        EXPECT_EQ(QFileInfo(trash).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
        EXPECT_FALSE(tree::exists(dir(h.set)));
    }
    if (!looseBefore)
        EXPECT_FALSE(tree::exists(cwd + "files") || tree::exists(cwd + "info")) << "trashed into " << cwd.toStdString();
    EXPECT_EQ(entries(), QStringList({"-- VTM Default --"}));
}

}  // namespace
