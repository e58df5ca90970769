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

struct FirstRunFile {
    QString classFolder, file, installed, standard, backupFolder;
    bool sound = false;
};

class BackupTest : public ::testing::Test {
protected:
    tree::Installation inst;

    void SetUp() override { inst.addDefaultSets(); }
    void TearDown() override { fs::clearFaults(); }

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
    void installPlayerFiles(const std::function<bool(const FirstRunFile &)> &which = {})
    {
        for (const FirstRunFile &r : files())
            if (!which || which(r))
                tree::writeFile(QString(), r.installed, playerContent(r), tree::kBaseTime - 5000);
    }
    FirstRunFile find(const QString &installedEnd) const
    {
        for (const FirstRunFile &r : files())
            if (r.installed.endsWith(installedEnd))
                return r;
        ADD_FAILURE() << installedEnd.toStdString();
        return {};
    }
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
    ASSERT_EQ(all.size(), 67);
    EXPECT_EQ(all.first().installedRel, "models/v_knife.mdl");
    EXPECT_EQ(all.last().installedRel, "sound/m4/sl_fire.wav");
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
        const auto it = std::find_if(all.begin(), all.end(), [&](const test::FirstRunFile &f) {
            return f.classFolder == row.classFolder && f.file == row.file;
        });
        ASSERT_NE(it, all.end()) << row.classFolder << "/" << row.file;
        EXPECT_EQ(it->installedRel, row.installed);
        EXPECT_EQ(it->standardRel, row.standard);
        EXPECT_EQ(it->backupFolderRel, row.backupFolder);
        EXPECT_EQ(it->installed("/g/vantor/"), QString("/g/vantor/") + row.installed);
        EXPECT_EQ(it->backup("/k/"), QString("/k/") + row.backupFolder + row.file);
    }
}

TEST_F(BackupTest, EverythingInstalled)
{
    installPlayerFiles();
    ASSERT_EQ(files().size(), 67);
    EXPECT_TRUE(Backup(inst.P(), inst.M()).complete());

    QStringList expectedBackups;
    for (const FirstRunFile &r : files()) {
        const QString backup = r.backupFolder + r.file;
        EXPECT_EQ(tree::readFile(backup), playerContent(r)) << backup.toStdString();
        EXPECT_EQ(tree::mtimeOf(backup), tree::kBaseTime - 5000);
        expectStandard(r);
        expectedBackups.append(QDir(inst.P() + "backups").relativeFilePath(backup));
    }
    expectedBackups.sort();
    EXPECT_EQ(tree::allFiles(inst.P() + "backups"), expectedBackups);
    EXPECT_EQ(QDir(inst.P() + "backups").entryList(QDir::Files).size(), 54);
    // m4 has no silenced-sound slot, yet its sl_fire.wav is saved and replaced.
    EXPECT_TRUE(QFile::exists(inst.P() + "backups/sound/m4/sl_fire.wav"));
    EXPECT_EQ(QDir(inst.P() + "backups/sound").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({"50cal", "anaconda", "beretta", "cannon", "ithaca", "m4", "mp5", "sniper"}));
}

TEST_F(BackupTest, NoSoundsAtAll)
{
    installPlayerFiles([](const FirstRunFile &r) { return !r.sound; });
    QDir(inst.M() + "sound").removeRecursively();
    Backup(inst.P(), inst.M());
    EXPECT_FALSE(QFileInfo::exists(inst.P() + "backups/sound"));
    EXPECT_TRUE(QFileInfo(inst.P() + "backups").isDir());
    for (const FirstRunFile &r : files())
        expectStandard(r);
}

TEST_F(BackupTest, MissingSilencedSoundKeepsOnlyFireInItsFolder)
{
    installPlayerFiles([](const FirstRunFile &r) { return !r.installed.endsWith("sound/mp5/sl_fire.wav"); });
    Backup(inst.P(), inst.M());
    EXPECT_EQ(tree::allFiles(inst.P() + "backups/sound/mp5"), QStringList({"fire.wav"}));
    expectStandard(find("sound/mp5/sl_fire.wav"));  // installed though there was none
}

TEST_F(BackupTest, CapitalTCompanionIsBackedUpAndReplacedThroughTheLowerCaseName)
{
    installPlayerFiles([](const FirstRunFile &r) { return !r.file.endsWith("knifet.mdl"); });
    tree::writeFile(inst.M(), "models/w_knifeT.mdl", "player's T");
    Backup(inst.P(), inst.M());
    EXPECT_EQ(tree::readFile(inst.P() + "backups/w_knifet.mdl"), "player's T");
    EXPECT_FALSE(QDir(inst.P() + "backups").entryList().contains("w_knifeT.mdl"));
    // One file in the mod folder, the installed one replaced in place.
    const QStringList knifeT = QDir(inst.M() + "models").entryList({"w_knifet.mdl"}, QDir::Files);
    ASSERT_EQ(knifeT.size(), 1);
    EXPECT_EQ(tree::readFile(inst.M() + "models/" + knifeT[0]),
              tree::readFile(paths::defaultSetDir(inst.P(), "knife") + "w_knifet.mdl"));
}

TEST_F(BackupTest, MissingModelsFolder)
{
    installPlayerFiles([](const FirstRunFile &r) { return r.sound; });
    QDir(inst.M() + "models").removeRecursively();
    const BackupResult result = Backup(inst.P(), inst.M());
    EXPECT_EQ(result.failed, 54);  // every model: there is no folder to install it in
    EXPECT_EQ(result.missing, 0);
    EXPECT_FALSE(QFileInfo::exists(inst.M() + "models"));
    EXPECT_TRUE(QDir(inst.P() + "backups").entryList(QDir::Files).isEmpty());
    for (const FirstRunFile &r : files()) {
        if (!r.sound)
            continue;
        EXPECT_EQ(tree::readFile(r.backupFolder + r.file), playerContent(r));
        expectStandard(r);
    }
}

TEST_F(BackupTest, ASecondFirstRunKeepsTheEarlierBackups)
{
    tree::writeFile(inst.P(), "backups/v_knife.mdl", "first run");
    tree::writeFile(inst.P(), "backups/V_KNIFE.2.MDL", "second run");
    tree::writeFile(inst.P(), "backups/sound/beretta/fire.wav", "first fire");
    installPlayerFiles();
    Backup(inst.P(), inst.M());
    EXPECT_EQ(tree::readFile(inst.P() + "backups/v_knife.mdl"), "first run");
    EXPECT_EQ(tree::readFile(inst.P() + "backups/V_KNIFE.2.MDL"), "second run");
    const FirstRunFile vknife = find("models/v_knife.mdl"), fire = find("sound/beretta/fire.wav");
    EXPECT_EQ(tree::readFile(inst.P() + "backups/v_knife.3.mdl"), playerContent(vknife));
    EXPECT_EQ(tree::readFile(inst.P() + "backups/sound/beretta/fire.wav"), "first fire");
    EXPECT_EQ(tree::readFile(inst.P() + "backups/sound/beretta/fire.2.wav"), playerContent(fire));
    expectStandard(vknife);
    expectStandard(fire);

    EXPECT_EQ(freeBackupPath("/nowhere/", "a.mdl"), "/nowhere/a.mdl");
    tree::writeFile(inst.P(), "x/noext", "");
    EXPECT_EQ(freeBackupPath(inst.P() + "x/", "noext"), inst.P() + "x/noext.2");
}

TEST_F(BackupTest, ABackupThatCannotBeWrittenLeavesTheInstalledFile)
{
    installPlayerFiles();
    const FirstRunFile vknife = find("models/v_knife.mdl"), wknife = find("models/w_knife.mdl");
    fs::injectFault(fs::FaultOp::Copy, ENOSPC);  // the backup of v_knife.mdl
    const BackupResult result = Backup(inst.P(), inst.M());
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.missing, 0);
    EXPECT_EQ(tree::readFile(vknife.installed), playerContent(vknife));
    EXPECT_FALSE(QFileInfo::exists(inst.P() + "backups/v_knife.mdl"));
    EXPECT_EQ(tree::readFile(inst.P() + "backups/w_knife.mdl"), playerContent(wknife));
    expectStandard(wknife);

    // A missing backups folder is no absence of the file: nothing is replaced.
    tree::Installation other;
    other.addDefaultSets();
    tree::writeFile(other.M(), "models/v_m4.mdl", "mine");
    tree::writeFile(other.P(), "backups", "a file where the folder should be");
    Backup(other.P(), other.M());
    EXPECT_EQ(tree::readFile(other.M() + "models/v_m4.mdl"), "mine");
    // Files the player did not have are installed all the same.
    EXPECT_EQ(tree::readFile(other.M() + "models/w_m4.mdl"),
              tree::readFile(paths::defaultSetDir(other.P(), "m4") + "w_m4.mdl"));
}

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

    const BackupResult result = Backup(inst.P(), inst.M());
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
    EXPECT_EQ(tree::allFiles(inst.M() + "models"), QStringList({"v_knife.mdl", "w_knife.mdl"}));
}

}  // namespace
