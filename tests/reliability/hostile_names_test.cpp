// Names a player or a downloaded set may bring: blanks, letters beyond ASCII, quotes,
// ";", "$(…)", leading dashes, 255-byte names, names that differ only in letter case.
// They go through Apply, the first-run backup and the unknown-model save as plain
// names: installed from the right folder, nothing run, nothing written elsewhere.

#include "rig.h"

#include "apply/backup.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "startup/detection.h"
#include "startup/lists.h"
#include "startup/model_scan.h"
#include "startup/sound_scan.h"
#include "startup/sequence.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kt;
namespace tree = kt::tree;

namespace {

// 127 two-byte letters and one more byte: the longest name most file systems take.
QString longestName() { return QString(127, QChar(0x00E4)) + QLatin1Char('x'); }

QStringList hostileNames()
{
    return {
        QStringLiteral("with  two blanks "),
        QStringLiteral("Ünïcødé Sét ✓ 武器"),
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("semi;colon & pipe | more"),
        QStringLiteral("$(touch pwned)"),
        QStringLiteral("`touch pwned`"),
        QStringLiteral("-rf --help"),
        QStringLiteral("--"),
        QStringLiteral("%1 %2 %L1 %s %n"),
        QStringLiteral("*?[glob]"),
        QStringLiteral("back\\slash"),
        QStringLiteral("line\nbreak\ttab"),
        longestName(),
    };
}

TEST(HostileNames, LongestNameIs255Bytes) { EXPECT_EQ(longestName().toUtf8().size(), 255); }

// Files nobody may have made: a name run by a shell would leave one of these.
void expectNothingRan(const QString &root)
{
    for (const QString &rel : tree::allFiles(root))
        EXPECT_FALSE(QFileInfo(rel).fileName().startsWith(QLatin1String("pwned"))) << rel.toStdString();
    EXPECT_FALSE(tree::exists(QDir::currentPath() + QStringLiteral("/pwned")));
}

// The next start on the same folders: list set-up, the scans and detection.
struct StartUp {
    Board board;
    test::ScriptedDialogs dialogs;
    Session s;
    StartUp(const QString &P, const QString &M)
    {
        s.programFolder = P;
        s.settings.modFolder = M;
        s.settings.sprites = SpriteSwitch::On;
        s.board = &board;
        s.dialogs = &dialogs;
        colourLabelsGreen(board);
        offerDefaultEntries(board);
        scanAndDetect(s);
    }
    // The set is offered in the slot's selector, named in its label and selected.
    void expectRecognised(const Slot &slot, const QString &name) const
    {
        EXPECT_TRUE(board.hasEntry(slot.index, name, Qt::CaseSensitive)) << slot.selectorName().toStdString();
        EXPECT_EQ(board.caption(slot.index), name) << slot.labelName().toStdString();
        EXPECT_EQ(board.colour(slot.index), LabelColour::Blue) << slot.labelName().toStdString();
        EXPECT_EQ(board.selectedText(slot.index), name) << slot.selectorName().toStdString();
    }
};

class HostileApply : public ::testing::Test {
protected:
    rig::ApplyRig r;
    const Slot &v = *slotBySelectorName("list_vknife");
    const Slot &w = *slotBySelectorName("list_wknife");
    const Slot &sound = *slotBySelectorName("list_sberetta");

    // A knife set with a view model, HUD sprites, a world model with its companion in the
    // capital-T form, and a beretta set with a fire sound; contents unique to the name.
    void addSets(const QString &name, qint64 size)
    {
        r.inst.addSet("knife", name,
                      {"v_knife.mdl", "w_knife.mdl", "w_knifeT.mdl", "sprites/w_knife.spr", "sprites/weapon_knife.txt"},
                      size);
        r.inst.addSet("beretta", name, {"sound/fire.wav"}, size);
    }
    void expectInstalled(const QString &name)
    {
        const QString knife = paths::setDir(r.inst.P(), "knife", name);
        EXPECT_TRUE(rig::sameFile(r.inst.modModel("v_knife.mdl"), knife + "v_knife.mdl"));
        EXPECT_TRUE(rig::sameFile(r.inst.modModel("w_knife.mdl"), knife + "w_knife.mdl"));
        EXPECT_TRUE(rig::sameFile(r.inst.modModel("w_knifet.mdl"), knife + "w_knifet.mdl"));
        EXPECT_TRUE(rig::sameFile(r.inst.M() + "sprites/w_knife.spr", knife + "sprites/w_knife.spr"));
        EXPECT_TRUE(rig::sameFile(r.inst.M() + "sprites/weapon_knife.txt", knife + "sprites/weapon_knife.txt"));
        EXPECT_TRUE(rig::sameFile(r.installed(sound), r.source(sound, name)));
        for (const Slot *slot : {&v, &w, &sound}) {
            EXPECT_EQ(r.board.caption(slot->index), name);
            EXPECT_EQ(r.board.colour(slot->index), LabelColour::Blue);
        }
    }
};

TEST_F(HostileApply, SetsWithHostileNamesAreInstalled)
{
    qint64 size = 3000;
    for (const QString &name : hostileNames()) {
        SCOPED_TRACE(name.toStdString());
        addSets(name, size += 17);  // each set's files differ in length from the last
        for (const Slot *slot : {&v, &w, &sound})
            r.choose(*slot, name);
        applyChoices(r.s);
        EXPECT_EQ(r.dialogs.messages(), QStringList());
        expectInstalled(name);
        EXPECT_EQ(r.dishonestLabels(), QStringList());
        const StartUp next(r.inst.P(), r.inst.M());
        for (const Slot *slot : {&v, &w, &sound})
            next.expectRecognised(*slot, name);
    }
    // Every set is offered.
    const StartUp next(r.inst.P(), r.inst.M());
    for (const QString &name : hostileNames())
        for (const Slot *slot : {&v, &w, &sound})
            EXPECT_TRUE(next.board.hasEntry(slot->index, name, Qt::CaseSensitive)) << name.toStdString();
    EXPECT_EQ(next.board.entries(v.index).size(), hostileNames().size() + 1);
    expectNothingRan(r.inst.root());
    EXPECT_EQ(rig::hiddenFiles(r.inst.M()), QStringList());
}

TEST_F(HostileApply, NamesThatDifferOnlyInCaseAreTwoSets)
{
    addSets("Case Set", 4001);
    addSets("CASE SET", 4002);
    addSets("case set", 4003);
    for (const QString name : {"CASE SET", "Case Set", "case set", "CASE SET"}) {
        SCOPED_TRACE(name.toStdString());
        for (const Slot *slot : {&v, &w, &sound})
            r.choose(*slot, name);
        applyChoices(r.s);
        EXPECT_EQ(r.dialogs.messages(), QStringList());
        expectInstalled(name);
        StartUp next(r.inst.P(), r.inst.M());
        for (const Slot *slot : {&v, &w})
            next.expectRecognised(*slot, name);
        // An Apply right after start-up leaves them: the twin does not take their place.
        applyChoices(next.s);
        const QString knife = paths::setDir(r.inst.P(), "knife", name);
        EXPECT_TRUE(rig::sameFile(r.inst.modModel("v_knife.mdl"), knife + "v_knife.mdl"));
        EXPECT_TRUE(rig::sameFile(r.inst.modModel("w_knife.mdl"), knife + "w_knife.mdl"));
    }
    // The sound scan offers a set only once whatever its letter case, as the selectors
    // do on systems that ignore case: of the twins one is offered.
    const StartUp next(r.inst.P(), r.inst.M());
    int twins = 0;
    for (const QString &entry : next.board.entries(sound.index))
        twins += entry.compare("case set", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(twins, 1);
}

TEST(HostileNames, ApplyAndBackupUnderHostileFolders)
{
    QTemporaryDir temp;
    // The program folder and the game folder both under a name that a shell would
    // mangle, with letters beyond ASCII and a leading dash.
    const QString root = withTrailingSep(temp.path()) + QStringLiteral("-My Gämes $(touch pwned) 'a' \"b\"; `c`/");
    rig::ApplyRig r(root, false);
    // The first run: the player's files backed up and the defaults installed.
    for (const BackupGroup &g : backupGroups())
        for (const QString &F : g.files) {
            const QString D = soundFolderForClassFolder(g.classFolder);
            tree::writeFile(QString(), F.endsWith(".wav") ? paths::modSoundDir(r.inst.M(), D) + F : r.inst.modModel(F),
                            "player's " + F.toUtf8(), tree::kBaseTime - 7);
        }
    backUpAndInstallStandardFiles(r.inst.P(), r.inst.M());
    EXPECT_EQ(tree::readFile(r.inst.P() + "backups/v_knife.mdl"), QByteArray("player's v_knife.mdl"));
    EXPECT_EQ(tree::readFile(r.inst.P() + "backups/sound/sniper/sl_fire.wav"), QByteArray("player's sl_fire.wav"));
    EXPECT_EQ(r.dishonestLabels(), QStringList());  // every slot "VTM Default", and so it is

    // Then Apply of a set with a hostile name of its own.
    const QString set = QStringLiteral("--set=$(id); \"x\"");
    for (const Slot &slot : allSlots()) {
        r.inst.addSet(slot.cls->classFolder, set, {slot.isSound() ? "sound/" + slot.file : slot.file});
        r.choose(slot, set);
    }
    applyChoices(r.s);
    EXPECT_EQ(r.dialogs.messages(), QStringList());
    EXPECT_EQ(r.dishonestLabels(), QStringList());
    for (const Slot &slot : allSlots())
        EXPECT_EQ(r.board.caption(slot.index), set);
    const StartUp next(r.inst.P(), r.inst.M());
    for (const Slot &slot : allSlots())
        next.expectRecognised(slot, set);
    expectNothingRan(temp.path() + "/");
}

// The unknown-model Save step with typed names.
struct Typed {
    QString name;
    QString savedAt;  // relative to {P}, empty when the name is refused
};

TEST(HostileNames, UnknownModelSaveKeepsInsideTheProgramFolder)
{
    rig::ApplyRig r;
    const QString P = r.inst.P();
    tree::makeDirs(P, "knife");
    const QString gameFile = QStringLiteral("p_knife.mdl");
    const QByteArray installed = tree::readFile(r.inst.modModel(gameFile));
    const QList<Typed> cases = {
        {"Old Knife; rm -rf ~", "Old Knife; rm -rf ~/"},
        {"$(touch pwned)", "$(touch pwned)/"},
        {"`touch pwned`", "`touch pwned`/"},
        {"-rf", "-rf/"},
        {"--help", "--help/"},
        {"Ünknøwn Knífe 刀", "Ünknøwn Knífe 刀/"},
        {"it's mine", "it's mine/"},
        {"it's \"mine\"", ""},   // Windows drives refuse " : * ? < > | and a trailing dot or blank
        {"knife: old", ""},
        {"old knife.", ""},
        {"old knife /x", ""},
        {"  leading blanks", "  leading blanks/"},
        {"Unknown MSG 90 Sniper Rif", "Unknown MSG 90 Sniper Rif/"},  // the 25 characters of a proposed name
        {"Case Name", "Case Name/"},
        {"CASE NAME", ""},          // exists in another letter case
        {"knife/old", "knife/old/"},  // a folder inside a class folder, typed on purpose
        {"/rooted", "rooted/"},       // joined to {P}: still inside it
        {"../escape", ""},
        {"knife/../../escape", ""},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"knife", ""},             // a class folder
        {"missing/sub", ""},       // no such parent
    };
    const QStringList outsideBefore = tree::allFiles(r.inst.root());
    int refused = 0;
    for (const Typed &t : cases) {
        SCOPED_TRACE(t.name.toStdString());
        r.dialogs.shown.clear();
        const bool closed = saveUnknownModel(r.s, t.name, gameFile);
        if (t.savedAt.isEmpty()) {
            ++refused;
            EXPECT_FALSE(closed);
            // A good name whose folder exists already is told so; the others are invalid.
            if (t.name == "CASE NAME" || t.name == "knife") {
                ASSERT_EQ(r.dialogs.messages().size(), 1);
                EXPECT_TRUE(r.dialogs.messages().first().startsWith("The folder " + P + t.name +
                                                                    " cannot be made: it exists already."));
            } else {
                EXPECT_EQ(r.dialogs.messages(), QStringList{kInvalidDirectoryMessage});
            }
        } else {
            EXPECT_TRUE(closed);
            EXPECT_EQ(r.dialogs.messages(), QStringList());
            EXPECT_EQ(tree::readFile(P + t.savedAt + gameFile), installed);
        }
    }
    // Nothing landed outside the program folder, and nothing else inside it.
    QStringList added;
    for (const QString &rel : tree::allFiles(r.inst.root()))
        if (!outsideBefore.contains(rel))
            added.append(rel);
    EXPECT_EQ(added.size(), cases.size() - refused);
    for (const QString &rel : added)
        EXPECT_TRUE(rel.startsWith("kitrack/") && rel.endsWith("/" + gameFile)) << rel.toStdString();
    expectNothingRan(r.inst.root());
}

}  // namespace
