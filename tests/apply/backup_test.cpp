// The first-run backup on real trees.

#include "apply/backup.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "support/first_run_files.h"
#include "support/tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

using namespace kt;
namespace tree = kt::tree;

namespace {

// One row of the shared first-run table, resolved against the folders of a particular
// Installation. The paths are full ones, and backupFolder ends in a slash, so backupFolder + file
// is the whole backup path.
struct FirstRunFile {
    QString classFolder, file, installed, standard, backupFolder;
    bool sound = false;
};

// Each test gets its own Installation with the default sets already filled, so every standard file
// exists unless the test removes it.
class BackupTest : public ::testing::Test {
protected:
    tree::Installation inst;

    void SetUp() override { inst.addDefaultSets(); }
    // Faults are injected through a free function and not through the fixture, so one that a test
    // armed and never triggered would outlive it and strike a later test.
    void TearDown() override { fs::clearFaults(); }

    // Builds the list anew on each call and keeps the table's order. The report tests rely on that
    // order: they remove the first N standard files and expect them to be reported in the same
    // sequence.
    QList<FirstRunFile> files() const
    {
        QList<FirstRunFile> out;
        for (const test::FirstRunFile &f : test::firstRunFiles())
            out.append({f.classFolder, f.file, f.installed(inst.M()), f.standard(inst.P()), f.backupFolder(inst.P()),
                        f.sound});
        return out;
    }
    // What the player has installed: a distinct content per file.
    static QByteArray playerContent(const FirstRunFile &r) { return "player's " + r.installed.toUtf8(); }
    // Without a predicate every file is installed; with one, only the files it accepts, which is
    // how tests leave gaps. The time 5000 before kBaseTime lets a test tell that a backup kept the
    // file's own modification time and did not get the time of copying.
    void installPlayerFiles(const std::function<bool(const FirstRunFile &)> &which = {})
    {
        for (const FirstRunFile &r : files())
            if (!which || which(r))
                tree::writeFile(QString(), r.installed, playerContent(r), tree::kBaseTime - 5000);
    }
    // Returns the first file whose installed path ends in the given text. Give enough of the
    // folder to be unambiguous: "fire.wav" alone would match the sounds of several weapons, and
    // sl_fire.wav as well.
    FirstRunFile find(const QString &installedEnd) const
    {
        for (const FirstRunFile &r : files())
            if (r.installed.endsWith(installedEnd))
                return r;
        // A fatal ASSERT cannot be used in a function that returns a value, so an unknown name is
        // recorded as a failure and the test carries on with empty paths.
        ADD_FAILURE() << installedEnd.toStdString();
        return {};
    }
    // Both content and modification time must match the default set, so an install that copied the
    // bytes but stamped the current time would fail here.
    void expectStandard(const FirstRunFile &r)
    {
        EXPECT_EQ(tree::readFile(r.installed), tree::readFile(r.standard)) << r.installed.toStdString();
        EXPECT_EQ(tree::mtimeOf(r.installed), tree::mtimeOf(r.standard)) << r.installed.toStdString();
    }
};

// The places every fixture takes from firstRunFiles(), as the player finds them.
TEST(FirstRunFiles, LieWhereThePlayerFindsThem)
{
    const QList<test::FirstRunFile> &all = test::firstRunFiles();
    // Fatal, because first() and last() below need a list that isn't empty. The 67 are 54 models
    // and 13 sounds, the split that later tests count on.
    ASSERT_EQ(all.size(), 67);
    // The first entry matters beyond this test: a fault injected into the first copy is expected
    // to hit the backup of v_knife.mdl.
    EXPECT_EQ(all.first().installedRel, "models/v_knife.mdl");
    EXPECT_EQ(all.last().installedRel, "sound/m4/sl_fire.wav");
    // Picks the rows where the folders are easy to get wrong. The sound folder need not be named
    // after the class: shotgun sounds lie in ithaca, handcannon in cannon, msg90 in sniper. Models
    // go straight into backups/, while sounds keep their sound/ subfolder there.
    const struct {
        const char *classFolder, *file, *installed, *standard, *backupFolder;
    } rows[] = {
        {"shotgun", "fire.wav", "sound/ithaca/fire.wav", "shotgun/VTM Default/sound/fire.wav", "backups/sound/ithaca/"},
        {"handcannon", "fire.wav", "sound/cannon/fire.wav", "handcannon/VTM Default/sound/fire.wav",
         "backups/sound/cannon/"},
        {"msg90", "sl_fire.wav", "sound/sniper/sl_fire.wav", "msg90/VTM Default/sound/sl_fire.wav",
         "backups/sound/sniper/"},
        {"beretta", "v_akimbob.mdl", "models/v_akimbob.mdl", "beretta/VTM Default/v_akimbob.mdl", "backups/"},
        {"knife", "w_knifet.mdl", "models/w_knifet.mdl", "knife/VTM Default/w_knifet.mdl", "backups/"},
        {"50cal", "p_50cal_silencer.mdl", "models/p_50cal_silencer.mdl", "50cal/VTM Default/p_50cal_silencer.mdl",
         "backups/"},
    };
    for (const auto &row : rows) {
        // Class folder and file name are both needed for the lookup, since fire.wav occurs in more
        // than one class.
        const auto it = std::find_if(all.begin(), all.end(), [&](const test::FirstRunFile &f) {
            return f.classFolder == row.classFolder && f.file == row.file;
        });
        // Fatal, so that the lines below never dereference the end iterator.
        ASSERT_NE(it, all.end()) << row.classFolder << "/" << row.file;
        EXPECT_EQ(it->installedRel, row.installed);
        EXPECT_EQ(it->standardRel, row.standard);
        EXPECT_EQ(it->backupFolderRel, row.backupFolder);
        // The root is joined by plain concatenation and so must end in a slash: "/g/vantor/" with
        // "sound/ithaca/fire.wav" gives "/g/vantor/sound/ithaca/fire.wav".
        EXPECT_EQ(it->installed("/g/vantor/"), QString("/g/vantor/") + row.installed);
        EXPECT_EQ(it->backup("/k/"), QString("/k/") + row.backupFolder + row.file);
    }
}

TEST_F(BackupTest, EverythingInstalled)
{
    installPlayerFiles();
    ASSERT_EQ(files().size(), 67);
    EXPECT_TRUE(backUpAndInstallStandardFiles(inst.P(), inst.M()).complete());

    QStringList expectedBackups;
    for (const FirstRunFile &r : files()) {
        const QString backup = r.backupFolder + r.file;
        EXPECT_EQ(tree::readFile(backup), playerContent(r)) << backup.toStdString();
        EXPECT_EQ(tree::mtimeOf(backup), tree::kBaseTime - 5000);
        expectStandard(r);
        // Collected relative to backups, the form in which allFiles lists them. Comparing the
        // whole list also catches stray files, which the checks per file would not notice.
        expectedBackups.append(QDir(inst.P() + "backups").relativeFilePath(backup));
    }
    // List comparison depends on order, and the table is ordered differently from the directory
    // listing.
    expectedBackups.sort();
    EXPECT_EQ(tree::allFiles(inst.P() + "backups"), expectedBackups);
    // entryList does not descend into subfolders, so this counts only the models lying directly in
    // backups; the other 13 of the 67 are below backups/sound.
    EXPECT_EQ(QDir(inst.P() + "backups").entryList(QDir::Files).size(), 54);
    // m4 has no silenced-sound slot, yet its sl_fire.wav is saved and replaced.
    EXPECT_TRUE(QFile::exists(inst.P() + "backups/sound/m4/sl_fire.wav"));
    EXPECT_EQ(QDir(inst.P() + "backups/sound").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({"50cal", "anaconda", "beretta", "cannon", "ithaca", "m4", "mp5", "sniper"}));
}

TEST_F(BackupTest, NoSoundsAtAll)
{
    installPlayerFiles([](const FirstRunFile &r) { return !r.sound; });
    // With the whole folder gone, the standard sounds can only arrive if the run creates sound and
    // its subfolders. A missing models folder is treated differently, see MissingModelsFolder.
    QDir(inst.M() + "sound").removeRecursively();
    backUpAndInstallStandardFiles(inst.P(), inst.M());
    // Nothing was there to save, so not even an empty sound folder may appear among the backups.
    EXPECT_FALSE(QFileInfo::exists(inst.P() + "backups/sound"));
    EXPECT_TRUE(QFileInfo(inst.P() + "backups").isDir());
    for (const FirstRunFile &r : files())
        expectStandard(r);
}

TEST_F(BackupTest, MissingSilencedSoundKeepsOnlyFireInItsFolder)
{
    installPlayerFiles([](const FirstRunFile &r) { return !r.installed.endsWith("sound/mp5/sl_fire.wav"); });
    backUpAndInstallStandardFiles(inst.P(), inst.M());
    EXPECT_EQ(tree::allFiles(inst.P() + "backups/sound/mp5"), QStringList({"fire.wav"}));
    expectStandard(find("sound/mp5/sl_fire.wav"));  // installed though there was none
}

TEST_F(BackupTest, CapitalTCompanionIsBackedUpAndReplacedThroughTheLowerCaseName)
{
    installPlayerFiles([](const FirstRunFile &r) { return !r.file.endsWith("knifet.mdl"); });
    // The only such file present has a capital T, so on a case-sensitive file system the run finds
    // it only by ignoring letter case.
    tree::writeFile(inst.M(), "models/w_knifeT.mdl", "player's T");
    backUpAndInstallStandardFiles(inst.P(), inst.M());
    EXPECT_EQ(tree::readFile(inst.P() + "backups/w_knifet.mdl"), "player's T");
    // QStringList::contains compares case-sensitively, so this rejects a backup that kept the
    // capital T: the backup takes the table's spelling.
    EXPECT_FALSE(QDir(inst.P() + "backups").entryList().contains("w_knifeT.mdl"));
    // One file in the mod folder, the installed one replaced in place.
    const QStringList knifeT = QDir(inst.M() + "models").entryList({"w_knifet.mdl"}, QDir::Files);
    // QDir name filters ignore case by default, so the listing would show w_knifeT.mdl and
    // w_knifet.mdl side by side. One entry proves that no second spelling was added. The check is
    // fatal because knifeT[0] is read next, under whichever spelling is on disk.
    ASSERT_EQ(knifeT.size(), 1);
    EXPECT_EQ(tree::readFile(inst.M() + "models/" + knifeT[0]),
              tree::readFile(paths::defaultSetDir(inst.P(), "knife") + "w_knifet.mdl"));
}

TEST_F(BackupTest, MissingModelsFolder)
{
    installPlayerFiles([](const FirstRunFile &r) { return r.sound; });
    QDir(inst.M() + "models").removeRecursively();
    const BackupResult result = backUpAndInstallStandardFiles(inst.P(), inst.M());
    EXPECT_EQ(result.failed, 54);  // every model: there is no folder to install it in
    // The two counters are separate: missing is for standard files absent from the default sets,
    // failed for files that could not be put in place. Here the sets are full, so all 54 count as
    // failed.
    EXPECT_EQ(result.missing, 0);
    // The run must not create models by itself, unlike the sound folders.
    EXPECT_FALSE(QFileInfo::exists(inst.M() + "models"));
    EXPECT_TRUE(QDir(inst.P() + "backups").entryList(QDir::Files).isEmpty());
    for (const FirstRunFile &r : files()) {
        // The models were never installed and could not be, so only the sounds have something to
        // compare. They must go through normally in spite of the 54 failures.
        if (!r.sound)
            continue;
        EXPECT_EQ(tree::readFile(r.backupFolder + r.file), playerContent(r));
        expectStandard(r);
    }
}

TEST_F(BackupTest, ASecondFirstRunKeepsTheEarlierBackups)
{
    tree::writeFile(inst.P(), "backups/v_knife.mdl", "first run");
    // Takes number 2 in another letter case. The next backup must see it as occupied, so
    // v_knife.mdl is saved as v_knife.3.mdl and not as v_knife.2.mdl.
    tree::writeFile(inst.P(), "backups/V_KNIFE.2.MDL", "second run");
    tree::writeFile(inst.P(), "backups/sound/beretta/fire.wav", "first fire");
    installPlayerFiles();
    backUpAndInstallStandardFiles(inst.P(), inst.M());
    EXPECT_EQ(tree::readFile(inst.P() + "backups/v_knife.mdl"), "first run");
    EXPECT_EQ(tree::readFile(inst.P() + "backups/V_KNIFE.2.MDL"), "second run");
    const FirstRunFile vknife = find("models/v_knife.mdl"), fire = find("sound/beretta/fire.wav");
    EXPECT_EQ(tree::readFile(inst.P() + "backups/v_knife.3.mdl"), playerContent(vknife));
    EXPECT_EQ(tree::readFile(inst.P() + "backups/sound/beretta/fire.wav"), "first fire");
    // The number goes before the extension and starts at 2: fire.wav is taken, so fire.2.wav is
    // used.
    EXPECT_EQ(tree::readFile(inst.P() + "backups/sound/beretta/fire.2.wav"), playerContent(fire));
    expectStandard(vknife);
    expectStandard(fire);

    // A folder that does not exist has no taken names, so the plain name comes back unchanged.
    EXPECT_EQ(freeBackupPath("/nowhere/", "a.mdl"), "/nowhere/a.mdl");
    tree::writeFile(inst.P(), "x/noext", "");
    // Without an extension the number is simply appended.
    EXPECT_EQ(freeBackupPath(inst.P() + "x/", "noext"), inst.P() + "x/noext.2");
}

// The weapons' HUD files of sprites/ are saved, in any letter case, beside an earlier
// first run's copy, and left where they are; the game's other files there are not
// the program's business. Where they cannot be saved the first run goes on and says so.
TEST_F(BackupTest, HudFilesAreSavedAndLeftInPlace)
{
    installPlayerFiles();
    // Two of these belong to a weapon and count in hudKept; hud.txt is the game's own and must be
    // neither saved nor touched.
    const QStringList sprites{"W_KNIFE.SPR", "weapon_knife.txt", "hud.txt"};
    for (const QString &name : sprites)
        tree::writeFile(inst.M(), "sprites/" + name, "game's " + name.toUtf8(), tree::kBaseTime - 70);
    // Differs from W_KNIFE.SPR only in case, yet counts as the same name. The new copy therefore
    // becomes w_knife.2.spr, in lower case.
    tree::writeFile(inst.P(), "backups/sprites/w_knife.spr", "an earlier first run's");

    BackupResult r = backUpAndInstallStandardFiles(inst.P(), inst.M());
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(r.hudKept, 2);
    EXPECT_EQ(tree::allFiles(inst.P() + "backups/sprites"),
              (QStringList{"w_knife.2.spr", "w_knife.spr", "weapon_knife.txt"}));
    EXPECT_EQ(tree::readFile(inst.P() + "backups/sprites/w_knife.spr"), "an earlier first run's");
    EXPECT_EQ(tree::readFile(inst.P() + "backups/sprites/w_knife.2.spr"), "game's W_KNIFE.SPR");
    EXPECT_EQ(tree::mtimeOf(inst.P() + "backups/sprites/weapon_knife.txt"), tree::kBaseTime - 70);
    QStringList sorted = sprites;
    sorted.sort();
    // The listing must show the original letter case, so a file renamed to lower case would fail
    // as well as a removed one.
    EXPECT_EQ(tree::allFiles(inst.M() + "sprites"), sorted);
    for (const QString &name : sprites)
        EXPECT_EQ(tree::readFile(inst.M() + "sprites/" + name), "game's " + name.toUtf8());

    // backups/sprites is a file: nothing can be saved there.
    QDir(inst.P() + "backups/sprites").removeRecursively();
    tree::writeFile(inst.P(), "backups/sprites", "in the way");
    r = backUpAndInstallStandardFiles(inst.P(), inst.M());
    // Unsaved HUD files make the result incomplete but still usable, because the run never
    // replaces them and so nothing of the player's is lost.
    EXPECT_TRUE(r.usable());
    EXPECT_FALSE(r.complete());
    EXPECT_EQ(r.hudNotKept.size(), 2);
    const QString text = firstRunReport(r, inst.P(), inst.M());
    for (const QString &piece : {QStringLiteral("2 HUD files in"), QStringLiteral("could not be saved into"),
                                 QStringLiteral("sprites/w_knife.spr: "), QStringLiteral("sprites/weapon_knife.txt: ")})
        EXPECT_TRUE(text.contains(piece)) << piece.toStdString() << "\n" << text.toStdString();
    // No standard file is missing, so the advice to run kitrack-defaults would not fit.
    EXPECT_FALSE(text.contains("kitrack-defaults")) << text.toStdString();
}

TEST_F(BackupTest, ABackupThatCannotBeWrittenLeavesTheInstalledFile)
{
    installPlayerFiles();
    const FirstRunFile vknife = find("models/v_knife.mdl"), wknife = find("models/w_knife.mdl");
    // The fault strikes one copy only. The first one is the backup of v_knife.mdl, and w_knife.mdl
    // after it is saved and replaced as usual, which is why failed is 1.
    fs::injectFault(fs::FaultOp::Copy, ENOSPC);  // the backup of v_knife.mdl
    const BackupResult result = backUpAndInstallStandardFiles(inst.P(), inst.M());
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.missing, 0);
    EXPECT_EQ(tree::readFile(vknife.installed), playerContent(vknife));
    // A failed backup may not leave a file under the backup's name, where it could pass for a good
    // copy.
    EXPECT_FALSE(QFileInfo::exists(inst.P() + "backups/v_knife.mdl"));
    EXPECT_EQ(tree::readFile(inst.P() + "backups/w_knife.mdl"), playerContent(wknife));
    expectStandard(wknife);

    // A missing backups folder is no absence of the file: nothing is replaced.
    tree::Installation other;
    // SetUp filled only the fixture's own installation, so this second one needs its default sets
    // added here.
    other.addDefaultSets();
    tree::writeFile(other.M(), "models/v_m4.mdl", "mine");
    tree::writeFile(other.P(), "backups", "a file where the folder should be");
    backUpAndInstallStandardFiles(other.P(), other.M());
    EXPECT_EQ(tree::readFile(other.M() + "models/v_m4.mdl"), "mine");
    // Files the player did not have are installed all the same.
    EXPECT_EQ(tree::readFile(other.M() + "models/w_m4.mdl"),
              tree::readFile(paths::defaultSetDir(other.P(), "m4") + "w_m4.mdl"));
}

// A plain TEST, because the fixture would fill the default sets that have to be empty here.
TEST(BackupWithoutDefaults, CountsTheStandardFilesItCouldNotInstallAndKeepsTheInstalledOnes)
{
    // A freshly unpacked program folder: empty default sets (and their sound folders).
    tree::Installation inst;
    for (const BackupGroup &g : backupGroups())
        tree::makeDirs(paths::defaultSetDir(inst.P(), g.classFolder), "sound");
    tree::writeFile(inst.M(), "models/v_knife.mdl", "mine", tree::kBaseTime - 10);
    tree::writeFile(inst.M(), "sound/m4/fire.wav", "my m4", tree::kBaseTime - 20);
    // One standard file is there: it is installed, the rest are counted.
    tree::writeFile(paths::defaultSetDir(inst.P(), "knife"), "w_knife.mdl", "standard");

    const BackupResult result = backUpAndInstallStandardFiles(inst.P(), inst.M());
    // 67 files less the one standard w_knife.mdl written above.
    EXPECT_EQ(result.missing, 66);
    EXPECT_EQ(result.failed, 0);
    EXPECT_FALSE(result.complete());
    // Backed up all the same, and left as they were.
    EXPECT_EQ(tree::readFile(inst.P() + "backups/v_knife.mdl"), "mine");
    EXPECT_EQ(tree::readFile(inst.P() + "backups/sound/m4/fire.wav"), "my m4");
    EXPECT_EQ(tree::readFile(inst.M() + "models/v_knife.mdl"), "mine");
    EXPECT_EQ(tree::mtimeOf(inst.M() + "models/v_knife.mdl"), tree::kBaseTime - 10);
    EXPECT_EQ(tree::readFile(inst.M() + "sound/m4/fire.wav"), "my m4");
    EXPECT_EQ(tree::readFile(inst.M() + "models/w_knife.mdl"), "standard");
    // The listing holds just the player's model and the one standard file: a missing standard file
    // leaves no empty or partial file behind.
    EXPECT_EQ(tree::allFiles(inst.M() + "models"), QStringList({"v_knife.mdl", "w_knife.mdl"}));
}

// What the first run says after a backup that was not complete: what was installed and
// replaced, where the backups are, the missing files (ten, then "and N more"), the
// failures with the system's reason, and advice that fits.
struct ReportCase {
    // Becomes the suffix of the test name, so it must be unique and made of letters and digits.
    const char *name;
    int removedStandards;  // the first N standard files are taken out of the default sets
    int fault;             // errno of an injected failure of the first copy, or 0
    bool usable;           // the first run may finish
    QStringList contains;
    QStringList lacks;
    // Last and with a default, so that cases striking a copy can leave it out.
    fs::FaultOp faultOp = fs::FaultOp::Copy;  // what the injected failure strikes
};

class BackupReport : public BackupTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(BackupReport, SaysWhatHappened)
{
    const ReportCase &c = GetParam();
    installPlayerFiles();
    QStringList removed;
    for (int i = 0; i < c.removedStandards; ++i) {
        // Taken from the front of the list, in table order, because missingFiles is compared as an
        // ordered list below.
        const FirstRunFile f = files()[i];
        QFile::remove(f.standard);
        // Cuts off the program folder, since missingFiles holds paths relative to it.
        removed.append(f.standard.mid(inst.P().size()));
    }
    // Armed just before the run, after the player's files are in place. Zero means no fault.
    if (c.fault)
        fs::injectFault(c.faultOp, c.fault);

    const BackupResult r = backUpAndInstallStandardFiles(inst.P(), inst.M());
    EXPECT_EQ(r.usable(), c.usable);
    EXPECT_EQ(r.missingFiles, removed);
    const QString text = firstRunReport(r, inst.P(), inst.M());
    EXPECT_TRUE(text.contains(inst.P() + "backups/")) << text.toStdString();
    for (const QString &piece : c.contains)
        EXPECT_TRUE(text.contains(piece)) << piece.toStdString() << "\n" << text.toStdString();
    for (const QString &piece : c.lacks)
        EXPECT_FALSE(text.contains(piece)) << piece.toStdString() << "\n" << text.toStdString();
    // Each missing file is named, up to ten.
    for (int i = 0; i < removed.size() && i < 10; ++i)
        EXPECT_TRUE(text.contains(removed[i])) << removed[i].toStdString();
    // From the eleventh on, files are only counted: with 12 removed, ten are named and the text
    // says "and 2 more"; with 67 it says "and 57 more".
    for (int i = 10; i < removed.size(); ++i)
        EXPECT_FALSE(text.contains(removed[i] + "\n")) << removed[i].toStdString();
}

// The cases fix where usable() turns false. One or twelve missing files still let the first run
// finish, with 66 or 55 installed; all 67 missing do not, and neither does a single failed backup.
// The lacks lists keep the advice apart: kitrack-defaults for missing files, making room for a
// full disk, making it writable for a read-only one.
INSTANTIATE_TEST_SUITE_P(
    FirstRun, BackupReport,
    ::testing::Values(
        ReportCase{"OneMissing", 1, 0, true,
                   {"66 standard files were installed into", "66 of them replaced files that are now backed up in",
                    "1 standard file is missing from the \"VTM Default\" sets", "Run kitrack-defaults"},
                   {"more", "could not be installed", "stay as they are"}},
        ReportCase{"TwelveMissing", 12, 0, true,
                   {"55 standard files were installed", "12 standard files are missing", "and 2 more"},
                   {"could not be installed"}},
        ReportCase{"AllMissing", 67, 0, false,
                   {"67 of the standard files could not be installed: 67 are missing from the \"VTM Default\" sets.",
                    "No standard file was installed into", "No settings were written.", "Run kitrack-defaults first",
                    "and 57 more"},
                   {"Make room"}},
        ReportCase{"NoSpaceForABackup", 0, ENOSPC, false,
                   {"1 of the standard files could not be installed: 1 could not be copied into",
                    "models/v_knife.mdl: no backup:", "No space left on device", "Make room on the disk"},
                   {"kitrack-defaults"}},
        ReportCase{"ReadOnlyBackupDisk", 0, EROFS, false,
                   {"Read-only file system", "read-only file system: make it writable"},
                   {"Make room", "kitrack-defaults"}},
        // A backup is flushed to disk before the standard file replaces what it keeps.
        ReportCase{"BackupNotFlushed", 0, EIO, false,
                   {"models/v_knife.mdl: no backup:", "Input/output error"},
                   {"kitrack-defaults"},
                   fs::FaultOp::Sync}),
    [](const ::testing::TestParamInfo<ReportCase> &info) { return std::string(info.param.name); });

}  // namespace
