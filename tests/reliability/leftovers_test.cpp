// Temporary files that an interrupted copy left behind: the next copy into their
// folder removes them, unless a running copy still holds one.

#include "rig.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kt;
namespace tree = kt::tree;

TEST(Leftovers, NextCopyIntoTheFolderRemovesThem)
{
    tree::PlayerRoot temp;
    const QString root = temp.path();
    tree::writeFile(root, "library/v_knife.mdl", "new model");
    const QString stale = ".kitrack-00000000deadbeef.tmp";
    const QString held = ".kitrack-00000000cafef00d.tmp";
    tree::writeFile(root, "models/" + stale, "half a mod");
    tree::writeFile(root, "models/" + held, "a copy under way");
    tree::writeFile(root, "models/.kitrack-notes.txt", "the player's own");
    tree::writeFile(root, "models/.hidden", "the player's own");
    tree::writeFile(root, "sprites/" + stale, "half a sprite");
    // A copy that is still running holds its lock.
    const int fd = ::open(QFile::encodeName(root + "models/" + held).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    ASSERT_TRUE(fs::copy(root + "library/v_knife.mdl", root + "models/v_knife.mdl").ok());

    EXPECT_EQ(tree::readFile(root + "models/v_knife.mdl"), QByteArray("new model"));
    EXPECT_EQ(rig::hiddenFiles(root + "models/"), QStringList({".hidden", held, ".kitrack-notes.txt"}));
    EXPECT_TRUE(tree::exists(root + "sprites/" + stale));  // no copy went there
    ::close(fd);

    // A second copy into the folder looks no more (once per folder and run).
    ASSERT_TRUE(fs::copy(root + "library/v_knife.mdl", root + "models/v_knife.mdl").ok());
    EXPECT_TRUE(tree::exists(root + "models/" + held));
}

// A copy cut off by a read-only remount cannot remove its temporary file: the file
// system refuses the rename and the removal alike. The next walk in the same program
// (and any later one) removes it once the folder can be written again, although this
// process's copies already swept that folder before.
TEST(Leftovers, ACopyCutOffByAReadOnlyRemountLeavesATemporaryThatTheNextWalkRemoves)
{
    tree::PlayerRoot temp;
    rig::ApplyRig r(temp.path());
    const Slot &view = *slotBySelectorName("list_vm4");
    tree::writeFile(r.inst.P(), "m4/Gold/v_m4.mdl", QByteArray(256 * 1024, 'g'));
    r.choose(view, "Gold");

    // The walk runs here (the board answers on its own thread); a helper binds the mod
    // folder read-only while the walk's first copy into it is held.
    std::unique_ptr<rig::ReadOnlyBind> ro;
    QString why;
    bool held = false, mounted = false;
    fs::holdNextCopy();
    std::thread cut([&] {
        for (int i = 0; i < 5000 && !fs::copyHeld(); ++i)
            QThread::msleep(1);  // polls for the copy to be under way
        held = fs::copyHeld();
        if (held) {
            ro = std::make_unique<rig::ReadOnlyBind>();
            mounted = ro->mount(QDir::cleanPath(r.inst.M()), &why);
        }
        fs::releaseHeldCopy();
    });
    applyChoices(r.s);
    cut.join();
    ASSERT_TRUE(held) << "the walk never copied";
    if (!mounted)
        GTEST_SKIP() << why.toStdString();
    const QStringList left = rig::hiddenFiles(r.inst.M());
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_TRUE(left.first().contains("/.kitrack-")) << left.first().toStdString();
    ro.reset();  // writable again

    r.dialogs.shown.clear();
    applyChoices(r.s);
    EXPECT_EQ(rig::hiddenFiles(r.inst.M()), QStringList());
    EXPECT_TRUE(rig::sameFile(r.installed(view), r.source(view, "Gold")));
}
