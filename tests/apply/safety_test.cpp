// The safety net and the restore of the first-run backup, on real trees below a dot
// folder and a blank.

#include "apply/apply.h"
#include "apply/backup.h"
#include "apply/keeper.h"
#include "apply/restore.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "startup/detection.h"
#include "startup/lists.h"
#include "startup/model_scan.h"
#include "startup/sound_scan.h"
#include "support/apply_session.h"
#include "support/scripted_dialogs.h"
#include "support/tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace kt;
namespace tree = kt::tree;

namespace {

const QString kSet = QStringLiteral("Mac-10");
const QString kOther = QStringLiteral("old one");

class SafetyTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    tree::Installation inst{temp.path() + QStringLiteral("/.wine/drive_c/Program Files")};
    Board board;
    test::ScriptedDialogs dialogs;
    Session s;

    void SetUp() override
    {
        inst.addDefaultSets();
        inst.installDefaults();
        test::startSession(s, inst, board, dialogs);
    }
    void TearDown() override { fs::clearFaults(); }

    static const Slot &slot(const char *selector) { return *slotBySelectorName(QString::fromLatin1(selector)); }
    void choose(const char *selector, const QString &set)
    {
        const int i = slot(selector).index;
        if (!board.hasEntry(i, set, Qt::CaseSensitive))
            board.addEntry(i, set);
        board.selectText(i, set, Qt::CaseSensitive);
    }
    QString replacedRoot() const { return paths::backupsDir(inst.P()) + QStringLiteral("replaced/"); }
    QStringList runFolders() const
    {
        return QDir(replacedRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Every file kept by the runs so far, "<run folder>/<path relative to {M}>".
    QStringList keptFiles() const { return tree::allFiles(replacedRoot()); }
    // A file of the player's own in the mod folder, which no set holds.
    QByteArray handFile(const QString &modRel, qint64 mtime = tree::kBaseTime + 77)
    {
        const QByteArray bytes = "made by hand for " + modRel.toUtf8();
        tree::writeFile(inst.M(), modRel, bytes, mtime);
        return bytes;
    }
    void expectKept(const QString &run, const QString &modRel, const QByteArray &bytes, qint64 mtime)
    {
        const QString path = replacedRoot() + run + QLatin1Char('/') + modRel;
        ASSERT_TRUE(tree::exists(path)) << path.toStdString();
        EXPECT_EQ(tree::readFile(path), bytes) << modRel.toStdString();
        EXPECT_EQ(tree::mtimeOf(path), mtime) << modRel.toStdString();
    }
};

TEST(KeeperName, FolderIsNamedAfterTheRunsStart)
{
    EXPECT_EQ(Keeper::folderName(QDateTime(QDate(2026, 12, 3), QTime(7, 5, 9))), QStringLiteral("2026-12-03 07.05.09"));
}

// Everything Apply replaces that no set holds is kept, once, in one folder for the run:
// a model, a world model's companion, the HUD pair and a sound. Files the library holds
// (the installed defaults) are not copied.
TEST_F(SafetyTest, ApplyKeepsWhatNoSetHolds)
{
    inst.addSet(QStringLiteral("knife"), kSet,
                {QStringLiteral("v_knife.mdl"), QStringLiteral("w_knife.mdl"), QStringLiteral("w_knifet.mdl"),
                 QStringLiteral("p_knife.mdl"), QStringLiteral("sprites/w_knife.spr"),
                 QStringLiteral("sprites/weapon_knife.txt")});
    inst.addSet(QStringLiteral("m4"), kSet, {QStringLiteral("sound/fire.wav")});
    const QStringList mine{QStringLiteral("models/v_knife.mdl"), QStringLiteral("models/w_knifet.mdl"),
                           QStringLiteral("sprites/w_knife.spr"), QStringLiteral("sprites/weapon_knife.txt"),
                           QStringLiteral("sound/m4/fire.wav")};
    QList<QByteArray> bytes;
    for (const QString &rel : mine)
        bytes.append(handFile(rel));
    board.setLabel(slot("list_vknife").index, kUnknownCaption, LabelColour::Red);
    for (const char *sel : {"list_vknife", "list_wknife", "list_pknife", "list_sm4"})
        choose(sel, kSet);

    CopyShit(s);

    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(runFolders().size(), 1);
    const QString run = runFolders().first();
    EXPECT_TRUE(QDateTime::fromString(run, QStringLiteral("yyyy-MM-dd HH.mm.ss")).isValid()) << run.toStdString();
    for (int i = 0; i < mine.size(); ++i)
        expectKept(run, mine[i], bytes[i], tree::kBaseTime + 77);
    QStringList expected;
    for (const QString &rel : mine)
        expected.append(run + QLatin1Char('/') + rel);
    expected.sort();
    EXPECT_EQ(keptFiles(), expected);  // w_knife.mdl and p_knife.mdl were the defaults
    EXPECT_EQ(tree::readFile(inst.modModel(QStringLiteral("v_knife.mdl"))),
              tree::readFile(paths::setDir(inst.P(), QStringLiteral("knife"), kSet) + QStringLiteral("v_knife.mdl")));

    // The next run has a folder of its own, even within the same second, and keeps
    // nothing: everything installed now is in the library.
    for (const char *sel : {"list_vknife", "list_wknife", "list_pknife", "list_sm4"})
        choose(sel, kDefaultEntry);
    handFile(QStringLiteral("models/p_knife_nv.mdl"));
    choose("list_pnvknife", kDefaultEntry);
    board.setLabel(slot("list_pnvknife").index, kUnknownCaption, LabelColour::Red);
    CopyShit(s);
    ASSERT_EQ(runFolders().size(), 2);
    EXPECT_EQ(tree::allFiles(replacedRoot() + runFolders().last()), QStringList{QStringLiteral("models/p_knife_nv.mdl")});
}

// Whether the installed file is in the library is decided by length and time, with the
// scans' index for sets that the label does not name; an installed file that differs
// from every set by one second is kept.
TEST_F(SafetyTest, LibraryMatchByLengthAndTime)
{
    inst.addSet(QStringLiteral("knife"), kOther, {QStringLiteral("v_knife.mdl")}, 4321, tree::kBaseTime + 500);
    inst.addSet(QStringLiteral("knife"), kSet, {QStringLiteral("v_knife.mdl")});
    const QString oldFile = paths::setDir(inst.P(), QStringLiteral("knife"), kOther) + QStringLiteral("v_knife.mdl");
    struct Case {
        const char *what;
        qint64 mtime;
        bool scanned;
        bool kept;
    };
    const Case cases[] = {
        {"a set's file, found by the scans", tree::kBaseTime + 500, true, false},
        {"a set's file the scans did not see", tree::kBaseTime + 500, false, true},
        {"one second off", tree::kBaseTime + 501, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(replacedRoot()).removeRecursively();
        s.library.clear();
        reset_models(board);
        board.clear();
        Init_lists(board);
        tree::writeFile(QString(), inst.modModel(QStringLiteral("v_knife.mdl")), tree::readFile(oldFile), c.mtime);
        if (c.scanned)
            ScanModels(s);
        board.setLabel(slot("list_vknife").index, kUnknownCaption, LabelColour::Red);
        choose("list_vknife", kSet);
        CopyShit(s);
        EXPECT_EQ(!keptFiles().isEmpty(), c.kept) << keptFiles().join(QLatin1Char(' ')).toStdString();
    }
}

// A safety copy that cannot be written stops that slot: the message names the file,
// the installed model and its HUD pair stay, the label keeps saying what is there.
// Other slots go on.
TEST_F(SafetyTest, FailedSafetyCopyStopsTheSlot)
{
    inst.addSet(QStringLiteral("knife"), kSet,
                {QStringLiteral("v_knife.mdl"), QStringLiteral("p_knife.mdl"), QStringLiteral("sprites/w_knife.spr"),
                 QStringLiteral("sprites/weapon_knife.txt")});
    struct Case {
        const char *what;
        QString failing;  // the hand-made file whose safety copy fails
    };
    const Case cases[] = {{"the model", QStringLiteral("models/v_knife.mdl")},
                          {"a sprite of its pair", QStringLiteral("sprites/w_knife.spr")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.shown.clear();
        QDir(replacedRoot()).removeRecursively();
        const QByteArray model = handFile(QStringLiteral("models/v_knife.mdl"));
        const QByteArray sprite = handFile(QStringLiteral("sprites/w_knife.spr"));
        const QByteArray player = handFile(QStringLiteral("models/p_knife.mdl"));
        reset_models(board);
        board.setLabel(slot("list_vknife").index, kUnknownCaption, LabelColour::Red);
        board.setLabel(slot("list_pknife").index, kUnknownCaption, LabelColour::Red);
        choose("list_vknife", kSet);
        choose("list_pknife", kSet);
        // The copies in walk order: v_knife.mdl kept, then w_knife.spr kept.
        fs::injectFault(fs::FaultOp::Copy, ENOSPC, c.failing.startsWith(QLatin1String("models")) ? 0 : 1);

        CopyShit(s);

        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages().first().contains(c.failing)) << dialogs.messages().first().toStdString();
        EXPECT_EQ(tree::readFile(inst.modModel(QStringLiteral("v_knife.mdl"))), model);
        EXPECT_EQ(tree::readFile(inst.M() + QStringLiteral("sprites/w_knife.spr")), sprite);
        EXPECT_EQ(board.caption(slot("list_vknife").index), kUnknownCaption);
        // The player model was kept and replaced as usual.
        EXPECT_EQ(board.caption(slot("list_pknife").index), kSet);
        EXPECT_NE(tree::readFile(inst.modModel(QStringLiteral("p_knife.mdl"))), player);
        EXPECT_EQ(tree::readFile(replacedRoot() + runFolders().first() + QStringLiteral("/models/p_knife.mdl")), player);
        fs::clearFaults();
    }
}

// Reset all removes a HUD pair when the default set has none: the player's pair is kept.
TEST_F(SafetyTest, ResetAllKeepsARemovedHudPair)
{
    inst.addSet(QStringLiteral("m4"), kSet, {QStringLiteral("v_m4.mdl")});
    inst.installFromSet(QStringLiteral("m4"), kSet, QStringLiteral("v_m4.mdl"), QStringLiteral("models/v_m4.mdl"));
    const QByteArray txt = handFile(QStringLiteral("sprites/weapon_m4.txt"));
    const QByteArray spr = handFile(QStringLiteral("sprites/w_m4.spr"));
    board.setLabel(slot("list_vm4").index, kSet, LabelColour::Blue);
    ASSERT_TRUE(Reset_ALL(s));
    EXPECT_FALSE(tree::exists(inst.M() + QStringLiteral("sprites/w_m4.spr")));
    ASSERT_EQ(runFolders().size(), 1);
    expectKept(runFolders().first(), QStringLiteral("sprites/weapon_m4.txt"), txt, tree::kBaseTime + 77);
    expectKept(runFolders().first(), QStringLiteral("sprites/w_m4.spr"), spr, tree::kBaseTime + 77);
    EXPECT_EQ(keptFiles().size(), 2);  // the set's v_m4.mdl is in the library
}

// ---------------------------------------------------------------- restore

class RestoreTest : public SafetyTest {
protected:
    // The player's own files in every first-run slot but two, then the first run.
    QHash<QString, QByteArray> originals;
    void firstRun()
    {
        QDir(inst.M()).removeRecursively();
        tree::makeDirs(inst.M(), QStringLiteral("models"));
        for (const BackupGroup &g : backupGroups())
            for (const QString &F : g.files) {
                const QString rel = F.endsWith(QLatin1String(".wav"))
                                        ? QStringLiteral("sound/") + soundFolderForClassFolder(g.classFolder) +
                                              QLatin1Char('/') + F
                                        : QStringLiteral("models/") + F;
                if (rel == QLatin1String("models/p_m4_nv.mdl") || rel == QLatin1String("sound/m4/sl_fire.wav"))
                    continue;
                originals.insert(rel, handFile(rel, tree::kBaseTime + 300));
            }
        Backup(inst.P(), inst.M());
    }
};

TEST_F(RestoreTest, PutsTheFirstBackupBackAndKeepsWhatItReplaces)
{
    firstRun();
    // A second first run saved the defaults as name.2.ext: the restore ignores them.
    Backup(inst.P(), inst.M());
    ASSERT_TRUE(tree::exists(paths::backupsDir(inst.P()) + QStringLiteral("v_knife.2.mdl")));
    // (The two files the player lacked got a first backup from that second run: gone.)
    QFile::remove(paths::backupsDir(inst.P()) + QStringLiteral("p_m4_nv.mdl"));
    QFile::remove(paths::backupSoundDir(inst.P(), QStringLiteral("m4")) + QStringLiteral("sl_fire.wav"));
    // The player then installed a set, and put a file in by hand.
    inst.addSet(QStringLiteral("knife"), kSet, {QStringLiteral("v_knife.mdl")});
    choose("list_vknife", kSet);
    CopyShit(s);
    const QByteArray mine = handFile(QStringLiteral("models/p_knife.mdl"), tree::kBaseTime + 9);

    const RestorePlan plan = planRestore(inst.P());
    EXPECT_EQ(plan.items.size(), 65);
    EXPECT_EQ(plan.withoutBackup, (QStringList{QStringLiteral("models/p_m4_nv.mdl"), QStringLiteral("sound/m4/sl_fire.wav")}));
    EXPECT_TRUE(restoreQuestion(plan).contains(QStringLiteral("65 original files")));
    const int runsBefore = int(runFolders().size());

    const RestoreOutcome out = restoreOriginals(s, plan);

    EXPECT_TRUE(out.failed.isEmpty()) << out.failed.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(out.restored.size(), 65);
    for (auto it = originals.constBegin(); it != originals.constEnd(); ++it) {
        EXPECT_EQ(tree::readFile(inst.M() + it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(tree::mtimeOf(inst.M() + it.key()), tree::kBaseTime + 300) << it.key().toStdString();
    }
    // Only the hand-made file was kept: the set's model and the defaults are in the library.
    ASSERT_EQ(int(runFolders().size()), runsBefore + 1);
    EXPECT_EQ(tree::allFiles(replacedRoot() + runFolders().last()), QStringList{QStringLiteral("models/p_knife.mdl")});
    EXPECT_EQ(tree::readFile(replacedRoot() + runFolders().last() + QStringLiteral("/models/p_knife.mdl")), mine);
    const QString report = restoreReport(plan, out);
    EXPECT_TRUE(report.startsWith(QStringLiteral("Restored 65 files."))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("models/p_m4_nv.mdl")));

    // The labels again: the player's files are of no set.
    board.setLabel(slot("list_vknife").index, kSet, LabelColour::Blue);
    DetectLabels(s);
    EXPECT_EQ(board.caption(slot("list_vknife").index), kUnknownCaption);
    EXPECT_EQ(board.selectedText(slot("list_vknife").index), kDefaultEntry);
}

TEST_F(RestoreTest, WithoutABackupNothingIsPlanned)
{
    const RestorePlan plan = planRestore(inst.P());
    EXPECT_TRUE(plan.items.isEmpty());
    EXPECT_EQ(plan.withoutBackup.size(), 67);
}

// A restore into a mod folder that lost its sound folders makes them; a file whose
// safety copy fails stays as it was and is reported.
TEST_F(RestoreTest, MakesMissingFoldersAndReportsFailures)
{
    firstRun();
    QDir(inst.M() + QStringLiteral("sound")).removeRecursively();
    const QByteArray mine = handFile(QStringLiteral("models/v_knife.mdl"), tree::kBaseTime + 9);
    fs::injectFault(fs::FaultOp::Copy, ENOSPC);  // the first copy: v_knife.mdl's safety copy
    const RestorePlan plan = planRestore(inst.P());
    const RestoreOutcome out = restoreOriginals(s, plan);
    ASSERT_EQ(out.failed.size(), 1);
    EXPECT_TRUE(out.failed.first().contains(QStringLiteral("models/v_knife.mdl"))) << out.failed.first().toStdString();
    EXPECT_EQ(tree::readFile(inst.modModel(QStringLiteral("v_knife.mdl"))), mine);
    EXPECT_EQ(out.restored.size(), 64);
    EXPECT_EQ(tree::readFile(inst.M() + QStringLiteral("sound/m4/fire.wav")), originals.value(QStringLiteral("sound/m4/fire.wav")));
}

// After an Apply under the running program, detection names the installed sets again.
TEST_F(SafetyTest, DetectLabelsNamesInstalledSets)
{
    inst.addSet(QStringLiteral("mp5"), kSet, {QStringLiteral("p_hkmp5.mdl"), QStringLiteral("sound/sl_fire.wav")});
    ScanModels(s);
    ScanSounds(s);
    inst.installFromSet(QStringLiteral("mp5"), kSet, QStringLiteral("p_hkmp5.mdl"), QStringLiteral("models/p_hkmp5.mdl"));
    inst.installFromSet(QStringLiteral("mp5"), kSet, QStringLiteral("sound/sl_fire.wav"), QStringLiteral("sound/mp5/sl_fire.wav"));
    handFile(QStringLiteral("models/v_knife.mdl"));
    DetectLabels(s);
    EXPECT_EQ(board.caption(slot("list_pmp5").index), kSet);
    EXPECT_EQ(board.selectedText(slot("list_pmp5").index), kSet);
    EXPECT_EQ(board.caption(slot("list_slmp5").index), kSet);
    EXPECT_EQ(board.caption(slot("list_vknife").index), kUnknownCaption);
    EXPECT_EQ(board.caption(slot("list_wknife").index), kDefaultCaption);
    EXPECT_EQ(board.colour(slot("list_wknife").index), LabelColour::Green);
}

}  // namespace
