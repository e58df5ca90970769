// Apply and the first-run backup against a full disk, write-protected files and a
// missing mod folder: every failure gives its message, nothing is half-written, and
// every label still says what is installed.

#include "rig.h"

#include "apply/backup.h"
#include "apply/keeper.h"
#include "apply/mod_folder.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "support/first_run_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>


#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace kt;
namespace tree = kt::tree;

namespace {

constexpr qint64 kKB = 1024;
const QString kHeavy = QStringLiteral("Heavy");

QString rootOf(const tree::PlayerRoot &temp) { return temp.path(); }

// A set named kHeavy in every class folder holding each slot's file (no companions, no
// sprites), every file of `size` bytes; every selector put on it.
void chooseHeavyEverywhere(rig::ApplyRig &r, qint64 size)
{
    for (const Slot &slot : allSlots()) {
        const QString rel = slot.isSound() ? QStringLiteral("sound/") + slot.file : slot.file;
        r.inst.addSet(slot.cls->classFolder, kHeavy, {rel}, size);
        r.choose(slot, kHeavy);
    }
}

// Slots whose label does not name the selected entry: those whose install failed.
int unappliedSlots(const rig::ApplyRig &r)
{
    int n = 0;
    for (const Slot &slot : allSlots()) {
        const QString chosen = r.board.selectedText(slot.index);
        n += r.board.caption(slot.index) != (chosen == kDefaultEntry ? kDefaultCaption : chosen);
    }
    return n;
}

// The walk's one summary box: one line for each of `failed` failures, each with the
// system's reason `why`, and the advice for it.
void expectOneSummary(const test::ScriptedDialogs &d, int failed, const QString &why, const QString &advice)
{
    ASSERT_EQ(d.shown.size(), 1);
    const test::ScriptedDialogs::Shown &s = d.shown.first();
    EXPECT_EQ(s.kind, QStringLiteral("message"));
    EXPECT_EQ(s.title, QStringLiteral("Error"));
    EXPECT_EQ(s.icon, MessageIcon::Critical);
    EXPECT_TRUE(s.text.startsWith(failed == 1 ? QStringLiteral("1 change could not be made.")
                                              : QStringLiteral("%1 changes could not be made.").arg(failed)))
        << s.text.toStdString();
    EXPECT_EQ(s.text.count(why), std::min(failed, 20)) << s.text.toStdString();
    EXPECT_EQ(s.text.count(advice), 1) << s.text.toStdString();
    if (!advice.startsWith(QStringLiteral("Make room")))
        EXPECT_FALSE(s.text.contains(QStringLiteral("Make room"), Qt::CaseInsensitive)) << s.text.toStdString();
}

// The one message of a mod folder that cannot be used, asked once; nothing else shown.
void expectModFolderRefusal(const test::ScriptedDialogs &d, const QString &problem)
{
    ASSERT_EQ(d.shown.size(), 1);
    const test::ScriptedDialogs::Shown &s = d.shown.first();
    EXPECT_EQ(s.kind, QStringLiteral("question"));
    EXPECT_EQ(s.title, QStringLiteral("Error"));
    EXPECT_TRUE(s.text.contains(problem)) << s.text.toStdString();
    EXPECT_TRUE(s.text.endsWith(QStringLiteral("Do you want to choose the mod folder again?"))) << s.text.toStdString();
}

// The first-run files with a content of the player's own installed in {M}.
struct FirstRunFile {
    QString installed, standard, backupFolder, name;
};
QList<FirstRunFile> firstRunFiles(const QString &P, const QString &M)
{
    QList<FirstRunFile> out;
    for (const test::FirstRunFile &f : test::firstRunFiles())
        out.append({f.installed(M), f.standard(P), f.backupFolder(P), f.file});
    return out;
}
QByteArray playerContent(const FirstRunFile &f, qint64 size)
{
    QByteArray b = "player's " + f.installed.toUtf8();
    b.append(QByteArray(std::max<qint64>(0, size - b.size()), 'p'));
    return b;
}
void installPlayerFiles(const QString &P, const QString &M, qint64 size)
{
    for (const FirstRunFile &f : firstRunFiles(P, M))
        tree::writeFile(QString(), f.installed, playerContent(f, size), tree::kBaseTime - 5000);
}

// After a backup that may have failed part-way: each file is the player's, whole and
// still installed, or whole in backups/ with the default installed in its place (or
// the player's still installed when the default could not be). Returns how many
// were backed up.
int expectNothingLost(const QString &P, const QString &M, qint64 size)
{
    int saved = 0;
    for (const FirstRunFile &f : firstRunFiles(P, M)) {
        const QByteArray mine = playerContent(f, size);
        const QString backup = f.backupFolder + f.name;
        const bool backedUp = tree::exists(backup);
        if (backedUp) {
            EXPECT_EQ(tree::readFile(backup), mine) << backup.toStdString();
            ++saved;
        }
        const QByteArray now = tree::readFile(f.installed);
        if (now != mine) {
            EXPECT_TRUE(backedUp) << "lost: " << f.installed.toStdString();
            EXPECT_TRUE(rig::sameFile(f.installed, f.standard)) << f.installed.toStdString();
        }
    }
    return saved;
}

TEST(FullDisk, ApplyFailsSlotBySlotAndKeepsTheLabels)
{
    tree::PlayerRoot temp;
    const QString root = rootOf(temp);
    rig::SmallDisk disk;
    QString why;
    if (!disk.mount(root + QStringLiteral("game"), 2048 * kKB, &why))
        GTEST_SKIP() << why.toStdString();
    rig::ApplyRig r(root);  // {P} on the ordinary disk, {M} on the small one
    chooseHeavyEverywhere(r, 96 * kKB);
    disk.fill(400 * kKB);

    const WalkResult result = applyChoices(r.s);

    const int failed = unappliedSlots(r);
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, Board::kSlotCount);
    EXPECT_EQ(result.failures.size(), failed);  // one failure for each failed slot, in one box
    expectOneSummary(r.dialogs, failed, fs::errorMessage(ENOSPC), QStringLiteral("Make room on the disk"));
    EXPECT_EQ(r.dishonestLabels(), QStringList());  // each file whole: the default or the set's
    EXPECT_EQ(rig::hiddenFiles(r.inst.M()), QStringList());
}

TEST(FullDisk, BackupKeepsInstalledWhatItCouldNotSave)
{
    tree::PlayerRoot temp;
    const QString root = rootOf(temp);
    rig::SmallDisk disk;
    QString why;
    if (!disk.mount(root + QStringLiteral("kitrack"), 2048 * kKB, &why))
        GTEST_SKIP() << why.toStdString();
    tree::Installation inst(root);  // {P} on the small disk
    inst.addDefaultSets();
    const qint64 size = 64 * kKB;
    installPlayerFiles(inst.P(), inst.M(), size);
    disk.fill(600 * kKB);

    backUpAndInstallStandardFiles(inst.P(), inst.M());

    const int saved = expectNothingLost(inst.P(), inst.M(), size);
    EXPECT_GT(saved, 0);
    EXPECT_LT(saved, 67);
    EXPECT_EQ(rig::hiddenFiles(inst.P()), QStringList());
    EXPECT_EQ(rig::hiddenFiles(inst.M()), QStringList());
}

TEST(FullDisk, BackupOntoAFullModFolderLeavesThePlayersFiles)
{
    tree::PlayerRoot temp;
    const QString root = rootOf(temp);
    rig::SmallDisk disk;
    QString why;
    if (!disk.mount(root + QStringLiteral("game"), 8192 * kKB, &why))
        GTEST_SKIP() << why.toStdString();
    tree::Installation inst(root);  // {M} on the small disk
    inst.addDefaultSets();
    const qint64 size = 16 * kKB;
    installPlayerFiles(inst.P(), inst.M(), size);
    disk.fill(0);

    backUpAndInstallStandardFiles(inst.P(), inst.M());

    EXPECT_EQ(expectNothingLost(inst.P(), inst.M(), size), 67);
    for (const FirstRunFile &f : firstRunFiles(inst.P(), inst.M()))
        EXPECT_EQ(tree::readFile(f.installed), playerContent(f, size)) << f.installed.toStdString();
    EXPECT_EQ(rig::hiddenFiles(inst.M()), QStringList());
}

// Write protection of one kind on one item of the mod folder.
struct Protection {
    const char *name;
    const char *item;    // relative to {M}
    bool immutable;      // chattr +i; otherwise every write bit cleared
    int failedSlots;     // of the four slots the Apply below changes
    const char *why;     // in the summary, or in the refusal when the whole folder is protected
    bool refused;        // one cause for every file: the walk refuses with one message
};

class WriteProtected : public ::testing::TestWithParam<Protection> {
protected:
    // Members, so that TearDown lifts the protection before the trees are removed.
    rig::ApplyRig r;
    tree::Installation inst;
    QString protectedPath;
    bool immutable = false;

    // Returns false (and a reason) when the protection cannot be made here.
    bool protect(const QString &path, QString *why)
    {
        protectedPath = path;
        immutable = GetParam().immutable;
        if (immutable)
            return rig::setImmutable(path, true, why);
        return ::chmod(QFile::encodeName(path).constData(), 0444) == 0;
    }
    void TearDown() override
    {
        if (immutable && !protectedPath.isEmpty())
            rig::setImmutable(protectedPath, false);
    }
};

TEST_P(WriteProtected, ApplyReportsAndKeepsTheLabel)
{
    const QStringList changed = {"list_vknife", "list_wknife", "list_pknife", "list_sberetta"};
    for (const QString &selector : changed) {
        const Slot &slot = *slotBySelectorName(selector);
        r.inst.addSet(slot.cls->classFolder, kHeavy, {slot.isSound() ? "sound/" + slot.file : slot.file});
        r.choose(slot, kHeavy);
    }
    const QString path = r.inst.M() + QString::fromLatin1(GetParam().item);
    const QByteArray before = tree::readFile(path);
    QString why;
    if (!protect(path, &why))
        GTEST_SKIP() << why.toStdString();

    const WalkResult result = applyChoices(r.s);

    EXPECT_EQ(unappliedSlots(r), GetParam().failedSlots);
    EXPECT_EQ(result.refused, GetParam().refused);
    if (GetParam().refused)
        expectModFolderRefusal(r.dialogs, QString::fromLatin1(GetParam().why));
    else
        expectOneSummary(r.dialogs, GetParam().failedSlots, QString::fromLatin1(GetParam().why),
                         QStringLiteral("Make sure you may write there"));
    EXPECT_EQ(r.dishonestLabels(), QStringList());
    if (QFileInfo(path).isFile()) {
        EXPECT_EQ(tree::readFile(path), before);
    }
    EXPECT_EQ(rig::hiddenFiles(r.inst.M()), QStringList());
}

TEST_P(WriteProtected, BackupSavesButDoesNotReplace)
{
    inst.addDefaultSets();
    const qint64 size = 4 * kKB;
    installPlayerFiles(inst.P(), inst.M(), size);
    const QString path = inst.M() + QString::fromLatin1(GetParam().item);
    QString why;
    if (!protect(path, &why))
        GTEST_SKIP() << why.toStdString();

    backUpAndInstallStandardFiles(inst.P(), inst.M());

    EXPECT_EQ(expectNothingLost(inst.P(), inst.M(), size), 67);  // every file saved
    if (QFileInfo(path).isFile()) {
        EXPECT_EQ(tree::readFile(path).left(9), QByteArray("player's "));
    }
    EXPECT_EQ(rig::hiddenFiles(inst.M()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, WriteProtected,
    ::testing::Values(Protection{"ImmutableModel", "models/v_knife.mdl", true, 1, "is write-protected", false},
                      Protection{"ModelWithoutWriteBits", "models/v_knife.mdl", false, 1, "is write-protected", false},
                      Protection{"ImmutableSound", "sound/beretta/fire.wav", true, 1, "is write-protected", false},
                      Protection{"ImmutableModelsFolder", "models", true, 4,
                                 "Its folder models cannot be written to: Operation not permitted", true}),
    [](const ::testing::TestParamInfo<Protection> &info) { return std::string(info.param.name); });

TEST(MissingModFolder, ApplyAndResetAllRefuseWithOneMessageAndMakeNothing)
{
    rig::ApplyRig r(QString(), false);
    const QString gone = r.inst.root() + QStringLiteral("moved away/vantor/");
    r.s.settings.modFolder = gone;
    const Slot &v = *slotBySelectorName("list_vknife");
    r.inst.addSet("knife", kHeavy, {v.file});
    r.choose(v, kHeavy);
    int offers = 0;
    r.s.chooseModFolder = [&] { ++offers; };

    r.dialogs.yesNo = {false};
    const WalkResult result = applyChoices(r.s);

    // One cause, one message: not one per slot the walk would have tried.
    EXPECT_TRUE(result.refused);
    expectModFolderRefusal(r.dialogs, QStringLiteral("does not exist"));
    EXPECT_TRUE(r.dialogs.shown.first().text.contains(gone));
    EXPECT_EQ(offers, 0);
    EXPECT_EQ(unappliedSlots(r), 1);
    EXPECT_EQ(r.board.caption(v.index), kDefaultCaption);
    EXPECT_FALSE(tree::exists(r.inst.root() + QStringLiteral("moved away")));

    // Reset all refuses with the same message before its question; Yes offers the folder step.
    r.dialogs.shown.clear();
    r.dialogs.yesNo = {true};
    WalkResult reset;
    EXPECT_FALSE(resetAllToStandard(r.s, &reset));
    EXPECT_TRUE(reset.refused);
    expectModFolderRefusal(r.dialogs, QStringLiteral("does not exist"));
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(r.board.selectedText(v.index), kHeavy);  // the selectors stay where they were
    EXPECT_FALSE(tree::exists(r.inst.root() + QStringLiteral("moved away")));
}

TEST(MissingModFolder, ApplyWithoutModelsFolderReportsTheModelsOnly)
{
    rig::ApplyRig r;
    QDir(r.inst.M() + QStringLiteral("models")).removeRecursively();
    const QStringList chosen = {"list_vknife", "list_pm4"};
    for (const QString &selector : chosen) {
        const Slot &slot = *slotBySelectorName(selector);
        r.inst.addSet(slot.cls->classFolder, kHeavy, {slot.file});
        r.choose(slot, kHeavy);
    }

    applyChoices(r.s);

    expectOneSummary(r.dialogs, 2, QStringLiteral("does not exist"), QStringLiteral("A file or folder is missing"));
    EXPECT_EQ(unappliedSlots(r), 2);
    EXPECT_FALSE(tree::exists(r.inst.M() + QStringLiteral("models")));  // never made
    for (const QString &selector : chosen)
        EXPECT_EQ(r.board.caption(slotBySelectorName(selector)->index), kDefaultCaption);
}

TEST(ReadOnlyModFolder, ApplyRefusesOnceWithTheSystemsReason)
{
    rig::ApplyRig r;
    const Slot &v = *slotBySelectorName("list_vknife");
    r.inst.addSet("knife", kHeavy, {v.file});
    r.choose(v, kHeavy);
    const QByteArray before = tree::readFile(r.installed(v));
    rig::ReadOnlyBind ro;
    QString why;
    if (!ro.mount(QDir::cleanPath(r.inst.M()), &why))
        GTEST_SKIP() << why.toStdString();

    r.dialogs.yesNo = {false};
    const WalkResult result = applyChoices(r.s);

    EXPECT_TRUE(result.refused);
    expectModFolderRefusal(r.dialogs, QStringLiteral("cannot be written to: ") + fs::errorMessage(EROFS));
    EXPECT_TRUE(r.dialogs.shown.first().text.contains(QStringLiteral("read-only file system")));
    EXPECT_FALSE(r.dialogs.shown.first().text.contains(QStringLiteral("Make room"), Qt::CaseInsensitive));
    EXPECT_EQ(r.board.caption(v.index), kDefaultCaption);
    EXPECT_EQ(tree::readFile(r.installed(v)), before);
    // The safety net made nothing either: the walk never began.
    EXPECT_FALSE(tree::exists(paths::backupsDir(r.inst.P()) + kReplacedFolderName));
}

// The model dialog's Save: "Invalid directory name!" only for names that cannot be a
// folder; a good name that cannot be made says why, with advice that fits.
TEST(SaveUnknownModel, NamesTheRealCause)
{
    struct Case {
        const char *name;
        bool readOnlyProgramFolder;
        QString said;   // start of the box's text
        QString lacks;  // advice that would be wrong here
    };
    const Case cases[] = {
        {"..", false, kInvalidDirectoryMessage, {}},
        {"", false, kInvalidDirectoryMessage, {}},
        {"taken", false, QStringLiteral("The folder %1taken cannot be made: it exists already."),
         QStringLiteral("Make room")},
        {"mine", true, QStringLiteral("The folder %1mine cannot be made: ") + fs::errorMessage(EROFS),
         QStringLiteral("Make room")},
    };
    QStringList skipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig::ApplyRig r;
        tree::makeDirs(r.inst.P(), "taken");
        tree::writeFile(r.inst.M(), "models/v_knife.mdl", "hand-made knife");
        rig::ReadOnlyBind ro;
        QString why;
        if (c.readOnlyProgramFolder && !ro.mount(QDir::cleanPath(r.inst.P()), &why)) {
            skipped.append(QString::fromLatin1(c.name) + QStringLiteral(": ") + why);
            continue;
        }
        EXPECT_FALSE(saveUnknownModel(r.s, QString::fromLatin1(c.name), QStringLiteral("v_knife.mdl")));
        ASSERT_EQ(r.dialogs.shown.size(), 1);
        const QString text = r.dialogs.shown.first().text;
        EXPECT_EQ(r.dialogs.shown.first().title, QStringLiteral("Error"));
        EXPECT_TRUE(text.startsWith(c.said.contains(QStringLiteral("%1")) ? c.said.arg(r.inst.P()) : c.said))
            << text.toStdString();
        if (!c.lacks.isEmpty())
            EXPECT_FALSE(text.contains(c.lacks)) << text.toStdString();
        EXPECT_EQ(tree::readFile(r.inst.M() + "models/v_knife.mdl"), "hand-made knife");
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << "the other cases ran; not here: " << skipped.join(QStringLiteral("; ")).toStdString();
}

TEST(MissingModFolder, BackupWritesNothingAnywhere)
{
    tree::Installation inst;
    inst.addDefaultSets();
    const QString gone = inst.root() + QStringLiteral("moved away/vantor/");

    backUpAndInstallStandardFiles(inst.P(), gone);

    EXPECT_FALSE(tree::exists(inst.root() + QStringLiteral("moved away")));
    EXPECT_EQ(tree::allFiles(paths::backupsDir(inst.P())), QStringList());
}

}  // namespace
