/*
 * Runs the kt::fs functions against real files below a temporary root and checks both what they
 * return and what is left on disk. Each test lays out a small tree with the kt::tree helpers,
 * calls the file layer with paths that often differ in letter case from the stored names, and then
 * reads the tree back with the helpers. Two kinds of hidden state steer the calls: a live
 * ListingCache, which is never passed to them, and faults armed with injectFault. Full-disk
 * failures are tried twice, once with an injected error and once under a file size limit.
 */
#include "platform/files.h"
#include "support/file_size_limit.h"
#include "support/tree.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kt;
using namespace kt::tree;

using test::FileSizeLimit;

// GoogleTest builds a new fixture object for each test, so no test sees files that another one
// left behind.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on paths
        // below an empty or wrong root.
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
    }
    // An armed fault outlives calls that do not meet it, so one left over would fail an operation
    // in a later test. TearDown also runs after a failed assertion.
    void TearDown() override { fs::clearFaults(); }
    PlayerRoot tmp;
    // The tests append relative names directly, as in root + "knife", so this has to end with a
    // slash.
    QString root;
};

TEST_F(Files, ListingSkipsHiddenAndTellsFoldersApart)
{
    makeDirs(root, "knife/mac-10");
    makeDirs(root, "knife/.hidden-set");
    makeDirs(root, "knife/VTM Default");
    writeFile(root, "knife/readme.txt", "x");
    writeFile(root, "knife/.dotfile", "x");

    QStringList dirs = fs::list(root + "knife", fs::Filter::Directory);
    // The order of a listing is not relied upon. QString sorting goes by character code, which
    // puts the capital V before the lower-case m.
    dirs.sort();
    // The Directory filter adds folders to the ordinary files rather than selecting folders alone,
    // which is why readme.txt is expected here too.
    EXPECT_EQ(dirs, QStringList({"VTM Default", "mac-10", "readme.txt"}));
    EXPECT_EQ(fs::list(root + "knife/", fs::Filter::Normal), QStringList({"readme.txt"}));
    EXPECT_TRUE(fs::list(root + "missing", fs::Filter::Directory).isEmpty());
    EXPECT_TRUE(fs::isDir(root + "knife/mac-10"));
    EXPECT_FALSE(fs::isDir(root + "knife/readme.txt"));
}

TEST_F(Files, NamesAreFoundWithoutRegardToCase)
{
    writeFile(root, "Vantor/Models/w_knifeT.mdl", "abc", 1600000123);
    // Only the last part of the path comes back, although the folders above it were matched
    // without regard to case as well.
    EXPECT_EQ(fs::storedName(root + "vantor/models/w_knifet.mdl", fs::Filter::Normal), "w_knifeT.mdl");
    EXPECT_EQ(fs::resolve(root + "VANTOR/models/W_KNIFET.MDL"), root + "Vantor/Models/w_knifeT.mdl");
    // For a name that does not exist yet, the existing folders get their stored spelling and the
    // last part stays as asked. A caller can therefore create the file at the returned path.
    EXPECT_EQ(fs::resolve(root + "vantor/models/new.mdl"), root + "Vantor/Models/new.mdl");
    EXPECT_EQ(fs::length(root + "vantor/models/w_knifet.mdl"), 3);
    EXPECT_EQ(fs::modifiedSeconds(root + "vantor/models/w_knifet.mdl"), 1600000123);
    // A folder is not a file for the normal filter, and hidden files count as absent.
    EXPECT_EQ(fs::storedName(root + "vantor/models", fs::Filter::Normal), "");
    EXPECT_EQ(fs::storedName(root + "vantor/models", fs::Filter::Directory), "Models");
    writeFile(root, "Vantor/.secret", "x");
    EXPECT_EQ(fs::storedName(root + "vantor/.secret", fs::Filter::Normal), "");
    EXPECT_FALSE(fs::length(root + "nothing").has_value());
    // With both spellings present, the exact one wins.
    writeFile(root, "Vantor/Models/w_knifet.mdl", "abcd");
    // The lengths tell which file answered: the same question gave 3 before the second spelling
    // existed and gives 4 now.
    EXPECT_EQ(fs::length(root + "vantor/models/w_knifet.mdl"), 4);
    EXPECT_EQ(fs::length(root + "vantor/models/w_knifeT.mdl"), 3);
}

TEST_F(Files, ListingCacheAnswersFromOneListing)
{
    writeFile(root, "a/File.txt", "x");
    // The cache works by being alive: the fs calls below do not receive it as an argument, so its
    // scope decides which of them it can serve.
    fs::ListingCache cache;
    EXPECT_EQ(fs::storedName(root + "A/file.TXT", fs::Filter::Normal), "File.txt");
    EXPECT_EQ(fs::storedName(root + "a/other.txt", fs::Filter::Normal), "");
    EXPECT_EQ(fs::length(root + "a/file.txt"), 1);
}

// Players keep the game below dot folders (~/.wine/drive_c/...): a path through a
// hidden folder is walked, while a hidden file at its end still counts as absent.
TEST_F(Files, ListingCacheWalksThroughHiddenFolders)
{
    writeFile(root, ".wine/drive_c/Program Files/vantor/models/W_Knife.mdl", "abcd");
    writeFile(root, ".wine/drive_c/Program Files/vantor/models/.secret.mdl", "x");
    fs::ListingCache cache;
    const QString models = root + ".wine/drive_c/Program Files/vantor/models/";
    EXPECT_EQ(fs::storedName(models + "w_knife.mdl", fs::Filter::Normal), "W_Knife.mdl");
    EXPECT_EQ(fs::length(models + "w_knife.mdl"), 4);
    ASSERT_TRUE(fs::fileFacts(models + "w_knife.mdl"));
    EXPECT_EQ(fs::list(models, fs::Filter::Normal), QStringList{"W_Knife.mdl"});
    EXPECT_FALSE(fs::isFile(models + ".secret.mdl"));
    EXPECT_FALSE(fs::isDir(root + ".nothing/"));
}

TEST_F(Files, ListingCacheResolvesAndTellsFoldersApartAsWithoutIt)
{
    writeFile(root, "Kit/Knife/Mac-10/V_KNIFE.mdl", "abc");
    writeFile(root, "Kit/Knife/plain.mdl", "x");
    makeDirs(root, "Kit/Knife/.hidden");
    // Other and other can be two folders only on a case-sensitive disk.
    writeFile(root, "Kit/Other/a.mdl", "x");
    writeFile(root, "Kit/other/A.mdl", "x");  // both spellings: the exact one wins
    const QStringList asked = {
        "kit/knife/mac-10/v_knife.mdl", "KIT/Knife/MAC-10/", "kit/knife/missing/v_knife.mdl", "kit/knife/missing/../plain.mdl",
        "kit//knife///plain.MDL", "kit/knife/.hidden", "kit/Knife/.hidden", "kit/knife/./mac-10", "kit/knife", "kit/Knife",
        "nothing/at/all/", "kit/knife/plain.mdl/x", "Kit/other/a.mdl", "Kit/Other/A.mdl",
    };
    // The answers without a cache are gathered first and serve as the reference for the cached
    // ones.
    QStringList plain, cached;
    QList<bool> plainDirs, cachedDirs;
    for (const QString &a : asked) {
        plain.append(fs::resolve(root + a));
        plainDirs.append(fs::isDir(root + a));
    }
    {
        fs::ListingCache cache;
        // The first round starts with an empty cache and the second with what the first left in
        // it, so both filling and reusing it are compared with the reference.
        for (int round = 0; round < 2; ++round) {
            cached.clear();
            cachedDirs.clear();
            for (const QString &a : asked) {
                cached.append(fs::resolve(root + a));
                cachedDirs.append(fs::isDir(root + a));
            }
            EXPECT_EQ(cached, plain);
            EXPECT_EQ(cachedDirs, plainDirs);
        }
    }
    // Matching answers could still both be wrong, so a few are also checked against fixed values.
    EXPECT_EQ(plain[0], root + "Kit/Knife/Mac-10/V_KNIFE.mdl");
    // Entries 12 and 13 are the last two asked. In each the folder has an exact match, which is
    // taken first, and the file inside it is then found in its other case: other/a.mdl gives
    // other/A.mdl, and Other/A.mdl gives Other/a.mdl.
    EXPECT_EQ(plain.mid(12), QStringList({root + "Kit/other/A.mdl", root + "Kit/Other/a.mdl"}));
    // The true values are entries 1 and 5 to 9. Entries 5 and 6 name the hidden folder: a listing
    // skips it, but isDir still recognises it when asked directly.
    EXPECT_EQ(plainDirs, QList<bool>({false, true, false, false, false, true, true, true, true, true, false, false, false, false}));
}

TEST_F(Files, FileFactsAndItemsInAndOutOfTheCache)
{
    writeFile(root, "Set/V_KNIFE.MDL", "abcd", 1600000042);
    makeDirs(root, "Set/sound");
    writeFile(root, "Set/.hidden.mdl", "x");
    for (int cached = 0; cached < 2; ++cached) {
        // The optional lets one body run without a cache in round 0 and with one in round 1; it is
        // destroyed at the end of each round.
        std::optional<fs::ListingCache> cache;
        if (cached)
            cache.emplace();
        auto f = fs::fileFacts(root + "set/v_knife.mdl");
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->storedName, "V_KNIFE.MDL");
        EXPECT_TRUE(f->readable);
        EXPECT_EQ(f->length, 4);
        EXPECT_EQ(f->modifiedSeconds, 1600000042);
        EXPECT_FALSE(fs::fileFacts(root + "set/sound").has_value());       // a folder
        EXPECT_FALSE(fs::fileFacts(root + "set/.hidden.mdl").has_value()); // hidden
        EXPECT_FALSE(fs::fileFacts(root + "set/none.mdl").has_value());
        EXPECT_FALSE(fs::fileFacts(root + "nothing/none.mdl").has_value());
        QStringList items;
        // The slash folds the folder flag into the name, so a single list comparison checks both.
        for (const fs::Item &i : fs::listItems(root + "SET/", fs::Filter::Directory))
            items.append(i.name + (i.folder ? "/" : ""));
        items.sort();
        EXPECT_EQ(items, QStringList({"V_KNIFE.MDL", "sound/"}));
        EXPECT_EQ(fs::listItems(root + "set", fs::Filter::Normal).size(), 1);
    }
}

TEST_F(Files, CopyKeepsTimeAndReplacesThroughAnyCase)
{
    // Source and target get different old times, so the check below can tell the source's time
    // from the target's own and from the time of the copy.
    writeFile(root, "set/w_knifet.mdl", "new contents", 1500000000);
    writeFile(root, "models/w_knifeT.mdl", "old", 1400000000);
    ASSERT_TRUE(fs::copy(root + "set/w_knifet.mdl", root + "models/w_knifet.mdl").ok());
    // Replaced under its stored name, never duplicated beside it.
    EXPECT_EQ(allFiles(root + "models"), QStringList({"w_knifeT.mdl"}));
    EXPECT_EQ(readFile(root + "models/w_knifeT.mdl"), "new contents");
    EXPECT_EQ(mtimeOf(root + "models/w_knifeT.mdl"), 1500000000);
    // A new target takes the name given.
    ASSERT_TRUE(fs::copy(root + "SET/W_KNIFET.MDL", root + "models/fresh.mdl", {true}).ok());
    EXPECT_EQ(readFile(root + "models/fresh.mdl"), "new contents");
}

TEST_F(Files, CopyFailuresLeaveTheTargetWhole)
{
    writeFile(root, "src/a.mdl", "new");
    writeFile(root, "dst/a.mdl", "old");
    struct Case {
        const char *what;
        QString source, target;
        fs::CopyStatus status;
    };
    // MissingSource means that the folder is there but the file is not. A missing folder on either
    // side gives MissingFolder.
    const QList<Case> cases = {
        {"missing source file", root + "src/none.mdl", root + "dst/a.mdl", fs::CopyStatus::MissingSource},
        {"missing source folder", root + "gone/a.mdl", root + "dst/a.mdl", fs::CopyStatus::MissingFolder},
        {"missing target folder", root + "src/a.mdl", root + "nodir/a.mdl", fs::CopyStatus::MissingFolder},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fs::copy(c.source, c.target).status, c.status) << c.what;
        EXPECT_EQ(readFile(root + "dst/a.mdl"), "old") << c.what;
    }
    // Write-protected target.
    ASSERT_EQ(::chmod(QFile::encodeName(root + "dst/a.mdl").constData(), 0444), 0);
    // On POSIX systems, renaming onto a file needs write rights on its folder, not on the file. A
    // copy that swaps in a finished file must therefore look at the target's own mode to refuse
    // this.
    fs::CopyResult r = fs::copy(root + "src/a.mdl", root + "dst/a.mdl");
    EXPECT_EQ(r.status, fs::CopyStatus::Failed);
    EXPECT_TRUE(r.error.contains("write-protected"));
    EXPECT_EQ(readFile(root + "dst/a.mdl"), "old");
    ::chmod(QFile::encodeName(root + "dst/a.mdl").constData(), 0644);
    // A disk that fills up in the middle of the copy, injected and for real (a file size
    // limit, which holds for the administrator too): the target stays whole and no
    // temporary file is left behind.
    writeSized(root, "src/big.mdl", 256 * 1024);
    // The target is writable again by now, so a failure here comes from the space error and not
    // from write protection. The source has 256 KiB and the limit is 64 KiB, so the real round
    // breaks off partway.
    for (int real = 0; real < 2; ++real) {
        SCOPED_TRACE(real ? "file size limit" : "injected");
        std::optional<FileSizeLimit> limit;
        if (real)
            limit.emplace(64 * 1024);
        else
            fs::injectFault(fs::FaultOp::Copy, ENOSPC);
        r = fs::copy(root + "src/big.mdl", root + "dst/a.mdl");
        // The limit is lifted before the checks so that it covers the copy alone.
        limit.reset();
        EXPECT_EQ(r.status, fs::CopyStatus::Failed);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(readFile(root + "dst/a.mdl"), "old");
        EXPECT_EQ(allFiles(root + "dst"), QStringList({"a.mdl"}));
    }
}

// A durable copy and a whole-file write flush their new file before it takes the
// target's place, and a flush that fails fails them: the old target stays whole and no
// temporary file is left. An ordinary copy does not flush (the armed fault stays unused).
TEST_F(Files, DurableWritesAreFlushedAndAFailedFlushFailsThem)
{
    writeFile(root, "src/a.mdl", "new bytes", 1500000000);
    writeFile(root, "dst/a.mdl", "old");
    writeFile(root, "dst/b.ini", "old");
    const struct {
        const char *what;
        // Copy and write return different result types; reducing both to the error number lets one
        // loop check them.
        std::function<int()> run;  // the error number of the failure, 0 on success
        const char *target;
    } cases[] = {
        {"durable copy",
         [&] { return fs::copy(root + "src/a.mdl", root + "dst/a.mdl", fs::CopyOptions{true}).code; }, "dst/a.mdl"},
        {"whole-file write", [&] { return fs::writeWholeFile(root + "dst/b.ini", "new text").code; }, "dst/b.ini"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::injectFault(fs::FaultOp::Sync, EIO);
        EXPECT_EQ(c.run(), EIO);
        EXPECT_EQ(readFile(root + c.target), "old");
        // Both files existed before the call, so a leftover temporary file would show up as an
        // extra entry.
        EXPECT_EQ(allFiles(root + "dst"), QStringList({"a.mdl", "b.ini"}));
    }
    fs::injectFault(fs::FaultOp::Sync, EIO);
    ASSERT_TRUE(fs::copy(root + "src/a.mdl", root + "dst/a.mdl").ok());
    EXPECT_EQ(readFile(root + "dst/a.mdl"), "new bytes");
    // The fault is still armed: the next durable copy meets it.
    const fs::CopyResult r = fs::copy(root + "src/a.mdl", root + "dst/c.mdl", fs::CopyOptions{true});
    EXPECT_EQ(r.status, fs::CopyStatus::Failed);
    EXPECT_TRUE(r.error.contains(fs::errorMessage(EIO))) << r.error.toStdString();
    // c.mdl is missing from the list: when the target is new, a failed durable copy leaves nothing
    // under its name.
    EXPECT_EQ(allFiles(root + "dst"), QStringList({"a.mdl", "b.ini"}));
}

TEST_F(Files, ALibraryFileWithoutWriteBitsIsInstalledWritable)
{
    writeFile(root, "set/v_m4.mdl", "from a disc", 1500000000);
    writeFile(root, "other/v_m4.mdl", "another set");
    makeDirs(root, "models");
    ASSERT_EQ(::chmod(QFile::encodeName(root + "set/v_m4.mdl").constData(), 0444), 0);
    ASSERT_TRUE(fs::copy(root + "set/v_m4.mdl", root + "models/v_m4.mdl").ok());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(root + "models/v_m4.mdl").constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. The source's 0444 has become
    // 0644; had it been carried over, the next copy would be refused as write-protected.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_FALSE(fs::isWriteProtected(root + "models/v_m4.mdl"));
    // The next install replaces it.
    ASSERT_TRUE(fs::copy(root + "other/v_m4.mdl", root + "models/v_m4.mdl").ok());
    EXPECT_EQ(readFile(root + "models/v_m4.mdl"), "another set");
}

// Contents are compared to the last byte, found without regard to case; what cannot be
// read is never the same.
TEST_F(Files, SameContentsComparesEveryByte)
{
    // These 2,560,000 bytes are about 2.44 MiB, so a comparison in blocks of 1 MiB, for instance,
    // would end on a partial block.
    QByteArray big(2500 * 1024, 'a');
    QByteArray lastDiffers = big;
    // Writing through the index detaches this array from the data it shares with big, which stays
    // unchanged.
    lastDiffers[lastDiffers.size() - 1] = 'b';
    writeFile(root, "a/Big.mdl", big);
    writeFile(root, "b/big.mdl", big);
    writeFile(root, "c/big.mdl", lastDiffers);
    // One byte longer with an identical beginning: comparing only the common length would wrongly
    // call the two equal.
    writeFile(root, "d/big.mdl", big + "x");
    writeFile(root, "e/empty.wav", "");
    writeFile(root, "f/empty.wav", "");
    EXPECT_TRUE(fs::sameContents(root + "a/big.mdl", root + "B/BIG.mdl"));
    EXPECT_FALSE(fs::sameContents(root + "a/big.mdl", root + "c/big.mdl"));
    EXPECT_FALSE(fs::sameContents(root + "a/big.mdl", root + "d/big.mdl"));
    EXPECT_TRUE(fs::sameContents(root + "e/empty.wav", root + "f/empty.wav"));
    // A missing file must not pass for an empty one, as it would if a failed read counted as zero
    // bytes.
    EXPECT_FALSE(fs::sameContents(root + "e/empty.wav", root + "missing.wav"));
    EXPECT_FALSE(fs::sameContents(root + "a", root + "b"));
}

TEST_F(Files, RenameDeleteAndFolders)
{
    writeFile(root, "set/w_knifeT.mdl", "x");
    // Looking up the new name without regard to case finds the source itself, and that must not
    // count as another file in the way.
    EXPECT_TRUE(fs::rename(root + "set/w_knifeT.mdl", root + "set/w_knifet.mdl"));
    EXPECT_EQ(allFiles(root + "set"), QStringList({"w_knifet.mdl"}));
    EXPECT_FALSE(fs::rename(root + "set/missing.mdl", root + "set/other.mdl"));
    writeFile(root, "set/b.mdl", "y");
    // The system's plain rename would silently replace b.mdl, so the refusal has to come from the
    // file layer.
    EXPECT_FALSE(fs::rename(root + "set/w_knifet.mdl", root + "set/b.mdl"));  // never over another file
    EXPECT_EQ(readFile(root + "set/b.mdl"), "y");

    EXPECT_TRUE(fs::remove(root + "set/B.MDL"));
    EXPECT_FALSE(fs::remove(root + "set/b.mdl"));

    EXPECT_TRUE(fs::makeDir(root + "Backups/"));
    EXPECT_FALSE(fs::makeDir(root + "backups"));        // exists in another case
    EXPECT_FALSE(fs::makeDir(root + "no/parent"));
    EXPECT_FALSE(fs::makeDir(root));                    // the folder itself exists
    EXPECT_TRUE(fs::makeDir(root + "backups/sound"));
    EXPECT_FALSE(fs::removeDir(root + "set"));          // holds a file
    EXPECT_TRUE(fs::removeDir(root + "backups/sound/"));
    // The result keeps its trailing slash. The root is its own parent, so a loop climbing upwards
    // must stop once the path no longer changes.
    EXPECT_EQ(fs::parentFolder("/games/hl/vantor/"), "/games/hl/");
    EXPECT_EQ(fs::parentFolder("/vantor/"), "/");
    EXPECT_EQ(fs::parentFolder("/"), "/");
}

TEST_F(Files, TextFiles)
{
    writeFile(root, "a.ini", "one\r\ntwo\rthree\nstill three\r\n");
    // A line ends at CR LF or at a lone CR, while a lone LF stays inside its line. The final CR LF
    // adds no empty line, so the text gives three.
    EXPECT_EQ(fs::readLines(root + "a.ini"), QStringList({"one", "two", "three\nstill three"}));
    EXPECT_FALSE(fs::readLines(root + "none.ini").has_value());

    EXPECT_TRUE(fs::writeWholeFile(root + "b.ini", "first").ok);
    // The second text is shorter on purpose: written over the first without cutting it off, it
    // would leave "2ndst".
    EXPECT_TRUE(fs::writeWholeFile(root + "b.ini", "2nd").ok);
    EXPECT_EQ(readFile(root + "b.ini"), "2nd");
    // A disk that fills up in the middle of the write, injected and for real.
    for (int real = 0; real < 2; ++real) {
        SCOPED_TRACE(real ? "file size limit" : "injected");
        std::optional<FileSizeLimit> limit;
        if (real)
            limit.emplace(64 * 1024);
        else
            fs::injectFault(fs::FaultOp::Write, ENOSPC);
        fs::WriteResult w = fs::writeWholeFile(root + "b.ini", QByteArray(256 * 1024, 'x'));
        limit.reset();
        EXPECT_FALSE(w.ok);
        EXPECT_FALSE(w.error.isEmpty());
        EXPECT_EQ(readFile(root + "b.ini"), "2nd");
        EXPECT_EQ(allFiles(root), QStringList({"a.ini", "b.ini"}));
    }
    // A write keeps the file's mode; a link is written through and stays a link.
    ASSERT_EQ(::chmod(QFile::encodeName(root + "b.ini").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(root + "b.ini", root + "link.ini"));
    // Swapping a new file in under the link's own name would turn the link into a regular file, so
    // the write has to go to the file it points to. Its success also shows that the injected write
    // fault was used up by the earlier failure.
    EXPECT_TRUE(fs::writeWholeFile(root + "LINK.ini", "through").ok);
    EXPECT_EQ(QFileInfo(root + "link.ini").symLinkTarget(), root + "b.ini");
    EXPECT_EQ(readFile(root + "b.ini"), "through");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(root + "b.ini").constData(), &st), 0);
    // 0600 is narrower than the usual mode of a new file, so a replacement that did not take over
    // the old mode would show here.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}
