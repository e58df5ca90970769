// Temporary files that an interrupted copy left behind: the next copy into their
// folder removes them, unless a running copy still holds one.

#include "rig.h"

#include "catalogue/paths.h"
#include "platform/files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
