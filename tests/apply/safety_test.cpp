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
#include "startup/sequence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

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

    applyChoices(s);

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
    applyChoices(s);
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
        colourLabelsGreen(board);
        board.clear();
        offerDefaultEntries(board);
        tree::writeFile(QString(), inst.modModel(QStringLiteral("v_knife.mdl")), tree::readFile(oldFile), c.mtime);
        if (c.scanned)
            scanModelSets(s);
        board.setLabel(slot("list_vknife").index, kUnknownCaption, LabelColour::Red);
        choose("list_vknife", kSet);
        applyChoices(s);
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
        colourLabelsGreen(board);
        board.setLabel(slot("list_vknife").index, kUnknownCaption, LabelColour::Red);
        board.setLabel(slot("list_pknife").index, kUnknownCaption, LabelColour::Red);
        choose("list_vknife", kSet);
        choose("list_pknife", kSet);
        // The copies in walk order: v_knife.mdl kept, then w_knife.spr kept.
        fs::injectFault(fs::FaultOp::Copy, ENOSPC, c.failing.startsWith(QLatin1String("models")) ? 0 : 1);

        applyChoices(s);

        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages().first().contains(c.failing)) << dialogs.messages().first().toStdString();
        EXPECT_EQ(tree::readFile(inst.modModel(QStringLiteral("v_knife.mdl"))), model);
        EXPECT_EQ(tree::readFile(inst.M() + QStringLiteral("sprites/w_knife.spr")), sprite);
        EXPECT_EQ(board.caption(slot("list_vknife").index), kUnknownCaption);
        // The player model was kept and replaced as usual.
        EXPECT_EQ(board.caption(slot("list_pknife").index), kSet);
        EXPECT_NE(tree::readFile(inst.modModel(QStringLiteral("p_knife.mdl"))), player);
        ASSERT_EQ(runFolders().size(), 1);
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
    ASSERT_TRUE(resetAllToStandard(s));
    EXPECT_FALSE(tree::exists(inst.M() + QStringLiteral("sprites/w_m4.spr")));
    ASSERT_EQ(runFolders().size(), 1);
    expectKept(runFolders().first(), QStringLiteral("sprites/weapon_m4.txt"), txt, tree::kBaseTime + 77);
    expectKept(runFolders().first(), QStringLiteral("sprites/w_m4.spr"), spr, tree::kBaseTime + 77);
    EXPECT_EQ(keptFiles().size(), 2);  // the set's v_m4.mdl is in the library
}

// Bytes decide, not length and time: an installed file that has the length and time of
// the file about to be installed, of the set the label names or of a file the scans
// found, but other bytes (two sounds of one pack often share both), is kept.
TEST_F(SafetyTest, SameLengthAndTimeButOtherBytesIsKept)
{
    struct Case {
        const char *selector;
        QString classFolder, inSet, modRel;
        bool labelled;  // the label names the set (otherwise the scans' index finds it)
    };
    const Case cases[] = {
        {"list_vknife", QStringLiteral("knife"), QStringLiteral("v_knife.mdl"), QStringLiteral("models/v_knife.mdl"), true},
        {"list_sm4", QStringLiteral("m4"), QStringLiteral("sound/fire.wav"), QStringLiteral("sound/m4/fire.wav"), false},
        {"list_vm4", QStringLiteral("m4"), QStringLiteral("sprites/w_m4.spr"), QStringLiteral("sprites/w_m4.spr"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        QDir(replacedRoot()).removeRecursively();
        const QString setFile = paths::setDir(inst.P(), c.classFolder, kSet) + c.inSet;
        const QStringList files = c.modRel.startsWith(QLatin1String("sprites"))
                                      ? QStringList{QStringLiteral("v_m4.mdl"), QStringLiteral("sprites/w_m4.spr"),
                                                    QStringLiteral("sprites/weapon_m4.txt")}
                                      : QStringList{c.inSet};
        inst.addSet(c.classFolder, kSet, files, 2048);
        inst.addSet(c.classFolder, kOther, files, 2048);
        // The player's file: as long as the sets' and of the same second, other bytes.
        QByteArray mine = tree::readFile(setFile);
        mine[100] = char(mine[100] ^ 0x5a);
        tree::writeFile(QString(), inst.M() + c.modRel, mine, tree::mtimeOf(setFile));
        if (c.modRel.startsWith(QLatin1String("sprites")))
            inst.installFromSet(c.classFolder, kSet, QStringLiteral("sprites/weapon_m4.txt"),
                                QStringLiteral("sprites/weapon_m4.txt"));
        s.library.clear();
        scanModelSets(s);
        scanSoundSets(s);
        const int i = slot(c.selector).index;
        board.setLabel(i, c.labelled ? kSet : kDefaultCaption, c.labelled ? LabelColour::Blue : LabelColour::Green);
        choose(c.selector, c.labelled ? kOther : kSet);

        applyChoices(s);

        ASSERT_EQ(runFolders().size(), 1) << keptFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(tree::readFile(replacedRoot() + runFolders().first() + QLatin1Char('/') + c.modRel), mine);
        EXPECT_EQ(tree::allFiles(replacedRoot() + runFolders().first()), QStringList{c.modRel});
    }
}

// A world model changes only with its companions: when a companion's safety copy
// fails, neither the world model nor any companion is replaced, and the label stays.
TEST_F(SafetyTest, SlotChangesWholeOrNotAtAll)
{
    inst.addSet(QStringLiteral("knife"), kSet, {QStringLiteral("w_knife.mdl"), QStringLiteral("w_knifet.mdl")});
    const QByteArray world = tree::readFile(inst.modModel(QStringLiteral("w_knife.mdl")));
    const QByteArray companion = handFile(QStringLiteral("models/w_knifet.mdl"));
    choose("list_wknife", kSet);
    fs::injectFault(fs::FaultOp::Copy, ENOSPC);  // the first copy: the companion's safety copy

    applyChoices(s);

    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("models/w_knifet.mdl")))
        << dialogs.messages().first().toStdString();
    EXPECT_EQ(tree::readFile(inst.modModel(QStringLiteral("w_knife.mdl"))), world);
    EXPECT_EQ(tree::readFile(inst.modModel(QStringLiteral("w_knifet.mdl"))), companion);
    EXPECT_EQ(board.caption(slot("list_wknife").index), kDefaultCaption);

    // Once the disk takes the copy again, the whole slot goes in.
    fs::clearFaults();
    dialogs.shown.clear();
    applyChoices(s);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(board.caption(slot("list_wknife").index), kSet);
    EXPECT_EQ(tree::readFile(inst.modModel(QStringLiteral("w_knifet.mdl"))),
              tree::readFile(paths::setDir(inst.P(), QStringLiteral("knife"), kSet) + QStringLiteral("w_knifet.mdl")));
}

// Hidden temporary files that killed safety copies left below backups/replaced/ go at
// start; a file a running copy still holds stays (the lock is the file layer's).
TEST_F(SafetyTest, LeftoverTemporariesAreSwept)
{
    const QString run = replacedRoot() + QStringLiteral("2026-12-03 07.05.09/models/");
    tree::writeFile(QString(), run + QStringLiteral(".kitrack-0123456789abcdef.tmp"), QByteArray(4096, 'x'), tree::kBaseTime);
    tree::writeFile(QString(), run + QStringLiteral("v_knife.mdl"), "kept", tree::kBaseTime);
    sweepReplacedLeftovers(inst.P());
    EXPECT_EQ(tree::allFiles(replacedRoot()), QStringList{QStringLiteral("2026-12-03 07.05.09/models/v_knife.mdl")});
}

// Temporary files that copies cut short left in the mod folder go at the next walk,
// also from folders it copies nothing into because every slot is as chosen already.
TEST_F(SafetyTest, WalkSweepsLeftoverTemporariesOfTheModFolder)
{
    const QString stale = QStringLiteral(".kitrack-0123456789abcdef.tmp");
    const QStringList places{QStringLiteral("models/"), QStringLiteral("sprites/"), QStringLiteral("sound/50cal/")};
    for (const QString &place : places)
        tree::writeFile(inst.M(), place + stale, QByteArray(4096, 'x'), tree::kBaseTime);
    const QStringList before = tree::allFiles(inst.M());
    applyChoices(s);
    QStringList left = before;
    for (const QString &place : places)
        left.removeAll(place + stale);
    EXPECT_EQ(tree::allFiles(inst.M()), left);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------- restore

class RestoreTest : public SafetyTest {
protected:
    // The player's own files in every first-run slot but two, then the first run.
    QHash<QString, QByteArray> originals;
    // `gameFiles` lays out whatever else the game had before the first run.
    void firstRun(const std::function<void()> &gameFiles = {})
    {
        QDir(inst.M()).removeRecursively();
        tree::makeDirs(inst.M(), QStringLiteral("models"));
        if (gameFiles)
            gameFiles();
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
        backUpAndInstallStandardFiles(inst.P(), inst.M());
    }
    // What start-up does with the folders as they are.
    void startUp()
    {
        s.library.clear();
        board.clear();
        colourLabelsGreen(board);
        offerDefaultEntries(board);
        scanAndDetect(s);
    }
    qint64 backupBytes() const
    {
        qint64 n = 0;
        for (const QString &f : tree::allFiles(paths::backupsDir(inst.P())))
            n += QFileInfo(paths::backupsDir(inst.P()) + f).size();
        return n;
    }
    int slotsOn(const QString &entry, const QString &caption) const
    {
        int n = 0;
        for (const Slot &sl : allSlots())
            n += board.selectedText(sl.index) == entry && board.caption(sl.index) == caption ? 1 : 0;
        return n;
    }
};

// "-- Original --" stands right after the default entry in every selector whose slot
// has a first-run backup; the restore puts all of them on it and runs the walk: the
// first-run backup comes back (later name.N.ext backups ignored), the HUD sprites the
// net kept come back from backups/replaced/, labels read "Original" in blue, and what
// was installed is kept where no set holds it. Start-up then finds the same.
TEST_F(RestoreTest, OriginalEntryAndRestoreThroughTheWalk)
{
    firstRun();
    backUpAndInstallStandardFiles(inst.P(), inst.M());  // a second first run: name.2.ext backups of the defaults
    QFile::remove(paths::backupsDir(inst.P()) + QStringLiteral("p_m4_nv.mdl"));
    QFile::remove(paths::backupSoundDir(inst.P(), QStringLiteral("m4")) + QStringLiteral("sl_fire.wav"));
    // The player's own HUD pair, replaced by a set's pair: only the net kept it.
    const QByteArray txt = handFile(QStringLiteral("sprites/weapon_knife.txt"), tree::kBaseTime + 400);
    const QByteArray spr = handFile(QStringLiteral("sprites/w_knife.spr"), tree::kBaseTime + 400);
    inst.addSet(QStringLiteral("knife"), kSet,
                {QStringLiteral("v_knife.mdl"), QStringLiteral("sprites/w_knife.spr"), QStringLiteral("sprites/weapon_knife.txt")});
    startUp();
    const int vknife = slot("list_vknife").index;
    EXPECT_EQ(board.entries(vknife).mid(0, 3), (QStringList{kDefaultEntry, kOriginalEntry, kSet}));
    EXPECT_FALSE(board.hasEntry(slot("list_pnvm4").index, kOriginalEntry, Qt::CaseSensitive));
    EXPECT_EQ(board.caption(vknife), kDefaultCaption);
    board.selectText(vknife, kSet, Qt::CaseSensitive);
    applyChoices(s);
    const QByteArray mine = handFile(QStringLiteral("models/p_knife.mdl"), tree::kBaseTime + 9);
    dialogs.shown.clear();

    RestoreOutcome out;
    ASSERT_TRUE(restoreOriginalFiles(s, &out));

    EXPECT_EQ(dialogs.count(QStringLiteral("question")), 1);
    EXPECT_EQ(dialogs.count(QStringLiteral("model")), 0);
    EXPECT_EQ(out.slotCount, 54);
    EXPECT_EQ(out.restoredSlots, 54);
    for (auto it = originals.constBegin(); it != originals.constEnd(); ++it) {
        EXPECT_EQ(tree::readFile(inst.M() + it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(tree::mtimeOf(inst.M() + it.key()), tree::kBaseTime + 300) << it.key().toStdString();
    }
    EXPECT_EQ(tree::readFile(inst.M() + QStringLiteral("sprites/weapon_knife.txt")), txt);
    EXPECT_EQ(tree::readFile(inst.M() + QStringLiteral("sprites/w_knife.spr")), spr);
    EXPECT_EQ(out.fromFirstRun, 65);
    EXPECT_EQ(out.fromReplaced, 2);
    ASSERT_FALSE(dialogs.messages().isEmpty());
    EXPECT_EQ(dialogs.messages().last(),
              QStringLiteral("Restored 67 files: 65 from the first-run backup in backups/, 2 from backups/replaced/."));
    EXPECT_EQ(slotsOn(kOriginalEntry, kOriginalCaption), 54);
    EXPECT_EQ(board.colour(vknife), LabelColour::Blue);
    // Of what was installed only the hand-made file was kept: the rest is in the library.
    ASSERT_FALSE(runFolders().isEmpty());
    EXPECT_EQ(tree::allFiles(replacedRoot() + runFolders().last()), QStringList{QStringLiteral("models/p_knife.mdl")});
    EXPECT_EQ(tree::readFile(replacedRoot() + runFolders().last() + QStringLiteral("/models/p_knife.mdl")), mine);

    // A new start finds the originals.
    startUp();
    EXPECT_EQ(slotsOn(kOriginalEntry, kOriginalCaption), 54);

    // Apply of one changed slot touches that slot only, with no dialog.
    inst.addSet(QStringLiteral("m4"), kSet, {QStringLiteral("p_m4.mdl")});
    board.addEntry(slot("list_pm4").index, kSet);
    choose("list_pm4", kSet);
    // A replaced file is a new file (the copy is renamed over it): its inode changes.
    auto inode = [&](const QString &rel) {
        struct stat st {};
        ::stat(QFile::encodeName(inst.M() + rel).constData(), &st);
        return st.st_ino;
    };
    QHash<QString, ino_t> inodes;
    for (const QString &f : tree::allFiles(inst.M()))
        inodes.insert(f, inode(f));
    dialogs.shown.clear();
    applyChoices(s);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    for (const QString &f : tree::allFiles(inst.M())) {
        if (f != QLatin1String("models/p_m4.mdl")) {
            EXPECT_EQ(inode(f), inodes.value(f)) << f.toStdString();
        }
    }
    EXPECT_EQ(board.caption(slot("list_pm4").index), kSet);
}

// A clean game's sprites/ holds the standard HUD files (the default sets hold the same
// bytes), the player's own M4 sprite beside the standard description, and files of
// the game's own that no weapon uses. The first run leaves sprites/ alone; a restore,
// straight away and again after a set's HUD pair went in, gives back every file as it
// was: none removed, the M4's pair whole, nothing added.
TEST_F(RestoreTest, TheGamesOwnHudFilesComeBack)
{
    QHash<QString, QByteArray> game;  // below sprites/, as the game had them
    auto layOutSprites = [&] {
        for (const WeaponClass &cls : classes())
            for (const QString &name : {cls.spriteDescription, cls.spriteFile}) {
                const QByteArray bytes = "standard HUD file " + name.toUtf8();
                tree::writeFile(paths::defaultSetDir(inst.P(), cls.classFolder), QStringLiteral("sprites/") + name,
                                bytes, tree::kBaseTime + 5);
                // One weapon's files in the letter case of a Windows install.
                const QString stored = cls.tabKey == QLatin1String("shotgun") ? name.toUpper() : name;
                game.insert(stored, bytes);
            }
        game.insert(QStringLiteral("w_m4.spr"), "the player's own M4 sprite");
        for (int i = 0; i < 67; ++i)
            game.insert(QStringLiteral("640hud%1.spr").arg(i), "a game HUD picture " + QByteArray::number(i));
        // The default sets were filled from the game with times kept: the standard HUD
        // files have the library's length and time, so the net sees them as the library's.
        for (auto it = game.constBegin(); it != game.constEnd(); ++it)
            tree::writeFile(inst.M(), QStringLiteral("sprites/") + it.key(), it.value(), tree::kBaseTime + 5);
    };
    auto expectGameSprites = [&](const char *when) {
        SCOPED_TRACE(when);
        QStringList expected = game.keys();
        QStringList found = tree::allFiles(paths::modSpritesDir(inst.M()));
        for (QStringList *names : {&expected, &found}) {
            for (QString &name : *names)
                name = name.toLower();
            names->sort();
        }
        EXPECT_EQ(found, expected);
        for (auto it = game.constBegin(); it != game.constEnd(); ++it) {
            const QString path = fs::resolve(paths::modSpritesDir(inst.M()) + it.key());
            EXPECT_EQ(tree::readFile(path), it.value()) << it.key().toStdString();
        }
    };
    firstRun(layOutSprites);
    ASSERT_EQ(game.size(), 87);
    expectGameSprites("after the first run");
    startUp();
    ASSERT_TRUE(restoreOriginalFiles(s));
    expectGameSprites("after a restore straight after the first run");

    inst.addSet(QStringLiteral("m4"), kSet,
                {QStringLiteral("v_m4.mdl"), QStringLiteral("sprites/w_m4.spr"), QStringLiteral("sprites/weapon_m4.txt")});
    startUp();
    choose("list_vm4", kSet);
    applyChoices(s);
    ASSERT_EQ(tree::readFile(paths::modSpritesDir(inst.M()) + QStringLiteral("w_m4.spr")),
              tree::readFile(paths::setSpritesDir(inst.P(), QStringLiteral("m4"), kSet) + QStringLiteral("w_m4.spr")));
    startUp();
    ASSERT_TRUE(restoreOriginalFiles(s));
    expectGameSprites("after a set's HUD pair went in and a restore");
    for (const auto &shown : dialogs.shown)
        EXPECT_NE(shown.icon, MessageIcon::Critical) << shown.text.toStdString();
}

// A HUD pair comes back as it was at one time: the game had only the M4's description
// at the first run; the player's own sprite, put in later and kept by the net when a
// set's pair replaced it, stays in backups/replaced/ and is not mixed in.
TEST_F(RestoreTest, AHudPairComesBackFromOneTime)
{
    firstRun([&] { handFile(QStringLiteral("sprites/weapon_m4.txt"), tree::kBaseTime + 6); });
    const QByteArray description = tree::readFile(inst.M() + QStringLiteral("sprites/weapon_m4.txt"));
    handFile(QStringLiteral("sprites/w_m4.spr"), tree::kBaseTime + 500);
    inst.addSet(QStringLiteral("m4"), kSet,
                {QStringLiteral("v_m4.mdl"), QStringLiteral("sprites/w_m4.spr"), QStringLiteral("sprites/weapon_m4.txt")});
    startUp();
    choose("list_vm4", kSet);
    applyChoices(s);
    startUp();
    ASSERT_TRUE(restoreOriginalFiles(s));
    EXPECT_EQ(tree::allFiles(paths::modSpritesDir(inst.M())), QStringList{QStringLiteral("weapon_m4.txt")});
    EXPECT_EQ(tree::readFile(inst.M() + QStringLiteral("sprites/weapon_m4.txt")), description);
    ASSERT_FALSE(runFolders().isEmpty());
    EXPECT_TRUE(tree::exists(replacedRoot() + runFolders().first() + QStringLiteral("/sprites/w_m4.spr")));
}

// Without HUD files in the first-run backup the pair comes back from the oldest run
// folder that holds either file, both from there: the player's own M4 description, kept
// when a set's pair replaced it; the set's sprite file beside it then is the library's
// and goes. The player's own sprite, put in later and kept by the next Apply, stays in
// its run folder and is not mixed in (as the crash test once met it at random); one put
// in after that is kept by the restore before it goes.
TEST_F(RestoreTest, AHudPairComesBackFromTheOldestRunFolderThatHoldsEither)
{
    firstRun();
    const QByteArray description = handFile(QStringLiteral("sprites/weapon_m4.txt"), tree::kBaseTime + 6);
    inst.addSet(QStringLiteral("m4"), kSet,
                {QStringLiteral("v_m4.mdl"), QStringLiteral("sprites/w_m4.spr"), QStringLiteral("sprites/weapon_m4.txt")});
    startUp();
    choose("list_vm4", kSet);
    applyChoices(s);
    const QByteArray sprite = handFile(QStringLiteral("sprites/w_m4.spr"), tree::kBaseTime + 500);
    startUp();
    choose("list_vm4", kDefaultEntry);
    applyChoices(s);
    const QStringList runs = runFolders();
    ASSERT_EQ(runs.size(), 2);
    expectKept(runs[0], QStringLiteral("sprites/weapon_m4.txt"), description, tree::kBaseTime + 6);
    expectKept(runs[1], QStringLiteral("sprites/w_m4.spr"), sprite, tree::kBaseTime + 500);

    // Another sprite of the player's own in its place now: the restore keeps it before it goes.
    tree::writeFile(inst.M(), QStringLiteral("sprites/w_m4.spr"), "the player's next sprite", tree::kBaseTime + 900);

    startUp();
    ASSERT_TRUE(restoreOriginalFiles(s));
    EXPECT_EQ(tree::allFiles(paths::modSpritesDir(inst.M())), QStringList{QStringLiteral("weapon_m4.txt")});
    EXPECT_EQ(tree::readFile(inst.M() + QStringLiteral("sprites/weapon_m4.txt")), description);
    expectKept(runs[1], QStringLiteral("sprites/w_m4.spr"), sprite, tree::kBaseTime + 500);
    ASSERT_EQ(runFolders().size(), 3);
    expectKept(runFolders().last(), QStringLiteral("sprites/w_m4.spr"), "the player's next sprite", tree::kBaseTime + 900);
}

// Each content is kept once: after the first round, ten rounds of restore then Apply
// add no byte to backups/, nor do fifty Applies that switch between two sets.
TEST_F(RestoreTest, EachContentKeptOnce)
{
    firstRun();
    handFile(QStringLiteral("sprites/weapon_m4.txt"));
    handFile(QStringLiteral("sprites/w_m4.spr"));
    for (const QString &set : {kSet, kOther})
        inst.addSet(QStringLiteral("m4"), set,
                    {QStringLiteral("v_m4.mdl"), QStringLiteral("w_m4.mdl"), QStringLiteral("sound/fire.wav"),
                     QStringLiteral("sprites/w_m4.spr"), QStringLiteral("sprites/weapon_m4.txt")});
    startUp();
    auto applySet = [&](const QString &set) {
        for (const char *sel : {"list_vm4", "list_wm4", "list_sm4"})
            choose(sel, set);
        applyChoices(s);
    };
    qint64 afterFirst = 0;
    for (int round = 0; round < 11; ++round) {
        ASSERT_TRUE(restoreOriginalFiles(s));
        applySet(kSet);
        if (round == 0)
            afterFirst = backupBytes();
        EXPECT_EQ(backupBytes(), afterFirst) << "round " << round;
    }
    for (int round = 0; round < 50; ++round)
        applySet(round % 2 ? kSet : kOther);
    EXPECT_EQ(backupBytes(), afterFirst);
    EXPECT_EQ(dialogs.count(QStringLiteral("model")), 0);
    for (const auto &shown : dialogs.shown)
        EXPECT_NE(shown.icon, MessageIcon::Critical) << shown.text.toStdString();
}

// A set's HUD pair beside a view model of another origin is still the library's: the
// player dropped their own model over the set's, or a Reset all was stopped between the
// model and its sprites. The net keeps none of the pair and the restore removes it.
TEST_F(RestoreTest, SetsHudPairUnderAnotherModelIsNotKept)
{
    const QStringList pair{QStringLiteral("sprites/weapon_knife.txt"), QStringLiteral("sprites/w_knife.spr")};
    for (const bool ownModel : {true, false}) {
        SCOPED_TRACE(ownModel ? "the player's own model" : "the default model");
        QDir(paths::backupsDir(inst.P())).removeRecursively();
        firstRun();
        tree::makeDirs(inst.M(), QStringLiteral("sprites"));
        inst.addSet(QStringLiteral("knife"), kSet, QStringList{QStringLiteral("v_knife.mdl")} + pair);
        startUp();
        choose("list_vknife", kSet);
        applyChoices(s);
        for (const QString &rel : pair)
            ASSERT_TRUE(tree::exists(inst.M() + rel)) << rel.toStdString();
        if (ownModel)
            handFile(QStringLiteral("models/v_knife.mdl"));
        else
            inst.installFromSet(QStringLiteral("knife"), kDefaultSetName, QStringLiteral("v_knife.mdl"),
                                QStringLiteral("models/v_knife.mdl"));
        startUp();

        ASSERT_TRUE(restoreOriginalFiles(s));
        for (const QString &rel : pair)
            EXPECT_FALSE(tree::exists(inst.M() + rel)) << rel.toStdString();
        EXPECT_EQ(tree::readFile(inst.modModel(QStringLiteral("v_knife.mdl"))),
                  originals.value(QStringLiteral("models/v_knife.mdl")));
        const QStringList kept = keptFiles();
        for (const QString &f : kept)
            EXPECT_FALSE(f.contains(QLatin1String("/sprites/"))) << f.toStdString();
    }
}

// A kept file whose bytes lie in backups/ under another name is recorded as a
// reference, and a restore takes it from there.
TEST_F(RestoreTest, ReferenceInsteadOfASecondCopy)
{
    firstRun();
    startUp();
    // The player copied their original knife model over the player model by hand.
    tree::writeFile(QString(), inst.modModel(QStringLiteral("p_knife.mdl")),
                    originals.value(QStringLiteral("models/v_knife.mdl")), tree::kBaseTime + 300);
    QFile::remove(paths::backupsDir(inst.P()) + QStringLiteral("p_knife.mdl"));
    choose("list_pknife", kDefaultEntry);
    board.setLabel(slot("list_pknife").index, kUnknownCaption, LabelColour::Red);
    applyChoices(s);
    ASSERT_EQ(runFolders().size(), 1);
    EXPECT_EQ(tree::allFiles(replacedRoot() + runFolders().first()), QStringList{kReferencesFileName});
    EXPECT_EQ(originalCopy(inst.P(), QStringLiteral("models/p_knife.mdl")),
              fs::resolve(paths::backupsDir(inst.P()) + QStringLiteral("v_knife.mdl")));
}

// A reference line leads to a file below backups/ that is gone since (the player
// tidied up): it names no original, and the next kept copy is the one put back.
TEST_F(RestoreTest, AReferenceToAFileThatIsGoneIsPassedOver)
{
    const QString older = replacedRoot() + QStringLiteral("2026-01-01 10.00.00/");
    const QString newer = replacedRoot() + QStringLiteral("2026-01-02 10.00.00/");
    tree::writeFile(older, kReferencesFileName, "models/p_knife.mdl\told/v_knife.mdl\n");
    tree::writeFile(newer, QStringLiteral("models/p_knife.mdl"), "kept bytes");
    EXPECT_EQ(originalCopy(inst.P(), QStringLiteral("models/p_knife.mdl")),
              fs::resolve(newer + QStringLiteral("models/p_knife.mdl")));
    // Once the file is there, the reference names it (the older run comes first).
    tree::writeFile(paths::backupsDir(inst.P()), QStringLiteral("old/v_knife.mdl"), "referenced bytes");
    EXPECT_EQ(originalCopy(inst.P(), QStringLiteral("models/p_knife.mdl")),
              fs::resolve(paths::backupsDir(inst.P()) + QStringLiteral("old/v_knife.mdl")));
}

// A file the first run did not back up (a HUD sprite) comes back as the net first kept
// it: what the player had before the program first replaced it, not what a later Apply
// found there. The expectation is the test's own bytes, not a look-up of the program's.
TEST_F(RestoreTest, TheOldestKeptCopyGoesBack)
{
    firstRun();
    inst.addSet(QStringLiteral("knife"), kSet,
                {QStringLiteral("v_knife.mdl"), QStringLiteral("sprites/w_knife.spr"),
                 QStringLiteral("sprites/weapon_knife.txt")});
    startUp();
    const QString spr = inst.M() + QStringLiteral("sprites/w_knife.spr");
    tree::writeFile(inst.M(), QStringLiteral("sprites/w_knife.spr"), "the player's first", tree::kBaseTime + 10);
    choose("list_vknife", kSet);
    applyChoices(s);
    ASSERT_NE(tree::readFile(spr), QByteArray("the player's first"));
    tree::writeFile(inst.M(), QStringLiteral("sprites/w_knife.spr"), "the player's second", tree::kBaseTime + 20);
    choose("list_vknife", kDefaultEntry);
    applyChoices(s);
    ASSERT_EQ(runFolders().size(), 2);

    ASSERT_TRUE(restoreOriginalFiles(s));
    EXPECT_EQ(tree::readFile(spr), QByteArray("the player's first"));
    EXPECT_EQ(tree::mtimeOf(spr), tree::kBaseTime + 10);
}

TEST_F(RestoreTest, WithoutABackupNothingHappens)
{
    startUp();
    EXPECT_FALSE(restoreOriginalFiles(s));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("nothing to restore")));
    EXPECT_TRUE(runFolders().isEmpty());
}

// A restore into a mod folder that lost its sound folders makes them; a slot whose
// safety copy fails stays as it was, says so, and the report counts it.
TEST_F(RestoreTest, MakesMissingFoldersAndReportsFailures)
{
    firstRun();
    startUp();
    QDir(inst.M() + QStringLiteral("sound")).removeRecursively();
    const QByteArray mine = handFile(QStringLiteral("models/v_knife.mdl"), tree::kBaseTime + 9);
    fs::injectFault(fs::FaultOp::Copy, ENOSPC);  // the first copy: v_knife.mdl's safety copy
    RestoreOutcome out;
    ASSERT_TRUE(restoreOriginalFiles(s, &out));
    ASSERT_FALSE(dialogs.messages().isEmpty());
    EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("models/v_knife.mdl")))
        << dialogs.messages().first().toStdString();
    EXPECT_EQ(tree::readFile(inst.modModel(QStringLiteral("v_knife.mdl"))), mine);
    EXPECT_EQ(out.restoredSlots, out.slotCount - 1);
    EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("53 of 54 slots"))) << dialogs.messages().last().toStdString();
    EXPECT_EQ(tree::readFile(inst.M() + QStringLiteral("sound/m4/fire.wav")), originals.value(QStringLiteral("sound/m4/fire.wav")));
}

// After an Apply under the running program, detection names the installed sets again.
TEST_F(SafetyTest, RedetectLabelsNamesInstalledSets)
{
    inst.addSet(QStringLiteral("mp5"), kSet, {QStringLiteral("p_hkmp5.mdl"), QStringLiteral("sound/sl_fire.wav")});
    scanModelSets(s);
    scanSoundSets(s);
    inst.installFromSet(QStringLiteral("mp5"), kSet, QStringLiteral("p_hkmp5.mdl"), QStringLiteral("models/p_hkmp5.mdl"));
    inst.installFromSet(QStringLiteral("mp5"), kSet, QStringLiteral("sound/sl_fire.wav"), QStringLiteral("sound/mp5/sl_fire.wav"));
    handFile(QStringLiteral("models/v_knife.mdl"));
    redetectLabels(s);
    EXPECT_EQ(board.caption(slot("list_pmp5").index), kSet);
    EXPECT_EQ(board.selectedText(slot("list_pmp5").index), kSet);
    EXPECT_EQ(board.caption(slot("list_slmp5").index), kSet);
    EXPECT_EQ(board.caption(slot("list_vknife").index), kUnknownCaption);
    EXPECT_EQ(board.caption(slot("list_wknife").index), kDefaultCaption);
    EXPECT_EQ(board.colour(slot("list_wknife").index), LabelColour::Green);
}

}  // namespace
