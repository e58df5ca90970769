// The apply walk, the installers, unknown models and Reset all, on real trees.

#include "apply/apply.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "startup/lists.h"
#include "support/apply_session.h"
#include "support/scripted_dialogs.h"
#include "support/tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <sys/stat.h>

using namespace kt;
namespace tree = kt::tree;

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

const QString kSet = QStringLiteral("mac-10");

class ApplyTest : public ::testing::Test {
protected:
    tree::Installation inst;
    Board board;
    test::ScriptedDialogs dialogs;
    Session s;

    void SetUp() override
    {
        inst.addDefaultSets();
        inst.installDefaults();
        // As start-up leaves it with nothing but defaults installed.
        test::startSession(s, inst, board, dialogs);
    }
    void TearDown() override { fs::clearFaults(); }

    static int slot(const char *selector) { return slotBySelectorName(QString::fromLatin1(selector))->index; }
    // Offers a set in a selector and picks it.
    void choose(const char *selector, const QString &set)
    {
        const int i = slot(selector);
        if (!board.hasEntry(i, set, Qt::CaseSensitive))
            board.addEntry(i, set);
        ASSERT_TRUE(board.selectText(i, set, Qt::CaseSensitive));
    }
    void label(const char *selector, const QString &caption, LabelColour colour)
    {
        board.setLabel(slot(selector), caption, colour);
    }
    void expectLabel(const char *selector, const QString &caption, LabelColour colour)
    {
        EXPECT_EQ(board.caption(slot(selector)), caption) << selector;
        EXPECT_EQ(board.colour(slot(selector)), colour) << selector;
    }
    QString model(const QString &f) const { return inst.modModel(f); }
    QString setFile(const QString &C, const QString &S, const QString &f) const { return paths::setDir(inst.P(), C, S) + f; }
    QString defaultFile(const QString &C, const QString &f) const { return paths::defaultSetDir(inst.P(), C) + f; }
    // Bytes and time equal: the way start-up recognises an installed file.
    void expectSame(const QString &installed, const QString &source)
    {
        ASSERT_TRUE(tree::exists(installed)) << installed.toStdString();
        EXPECT_EQ(tree::readFile(installed), tree::readFile(source)) << installed.toStdString();
        EXPECT_EQ(tree::mtimeOf(installed), tree::mtimeOf(source)) << installed.toStdString();
    }
    QMap<QString, ino_t> modInodes() const
    {
        QMap<QString, ino_t> out;
        for (const QString &f : tree::allFiles(inst.M()))
            out.insert(f, inodeOf(inst.M() + f));
        return out;
    }
    void expectAllLabels(const QString &caption, LabelColour colour)
    {
        for (const Slot &sl : allSlots()) {
            EXPECT_EQ(board.caption(sl.index), caption) << sl.selectorName().toStdString();
            EXPECT_EQ(board.colour(sl.index), colour) << sl.selectorName().toStdString();
        }
    }
};

TEST_F(ApplyTest, NothingChangedCopiesOnlyTheDefaultSoundsAgain)
{
    const auto before = modInodes();
    applyChoices(s);
    const auto after = modInodes();
    ASSERT_EQ(before.keys(), after.keys());
    QStringList recopied;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value())
            recopied.append(it.key());
    QStringList expected;
    for (const Slot &sl : allSlots())
        if (sl.isSound())
            expected.append(QStringLiteral("sound/") + sl.cls->soundFolder + QLatin1Char('/') + sl.file);
    expected.sort();
    recopied.sort();
    EXPECT_EQ(recopied, expected);  // the 12 sound slots; no model, and not m4's sl_fire.wav
    EXPECT_EQ(expected.size(), 12);
    expectAllLabels(kDefaultCaption, LabelColour::Green);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // A set that is installed and selected is left alone as well.
    inst.addSet("knife", kSet, {"v_knife.mdl"});
    inst.installFromSet("knife", kSet, "v_knife.mdl", "models/v_knife.mdl");
    choose("list_vknife", kSet);
    label("list_vknife", kSet, LabelColour::Blue);
    const ino_t ino = inodeOf(model("v_knife.mdl"));
    applyChoices(s);
    EXPECT_EQ(inodeOf(model("v_knife.mdl")), ino);
    expectLabel("list_vknife", kSet, LabelColour::Blue);
}

TEST_F(ApplyTest, SetOverDefaultAndDefaultOverSet)
{
    inst.addSet("anaconda", kSet, {"p_357_nv.mdl", "sound/fire.wav"});
    inst.addSet("knife", "old", {"v_knife.mdl"});
    inst.installFromSet("knife", "old", "v_knife.mdl", "models/v_knife.mdl");
    choose("list_pnvanaconda", kSet);
    choose("list_sanaconda", kSet);
    label("list_vknife", "old", LabelColour::Blue);  // selector stays on the default entry

    applyChoices(s);
    expectSame(model("p_357_nv.mdl"), setFile("anaconda", kSet, "p_357_nv.mdl"));
    expectLabel("list_pnvanaconda", kSet, LabelColour::Blue);
    expectSame(paths::modSoundDir(inst.M(), "anaconda") + "fire.wav", setFile("anaconda", kSet, "sound/fire.wav"));
    expectLabel("list_sanaconda", kSet, LabelColour::Blue);
    expectSame(model("v_knife.mdl"), defaultFile("knife", "v_knife.mdl"));
    expectLabel("list_vknife", kDefaultCaption, LabelColour::Green);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // A sound marked "Unknown" is overwritten without a dialog.
    tree::writeFile(inst.M(), "sound/ithaca/fire.wav", "hand-made");
    label("list_sshotgun", kUnknownCaption, LabelColour::Red);
    applyChoices(s);
    expectSame(paths::modSoundDir(inst.M(), "ithaca") + "fire.wav", defaultFile("shotgun", "sound/fire.wav"));
    expectLabel("list_sshotgun", kDefaultCaption, LabelColour::Green);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(ApplyTest, InstallersReadFromTheRightFolders)
{
    struct Case {
        const char *file;
        const char *classFolder;
    } cases[] = {
        {"v_knife.mdl", "knife"},        {"v_akimbob.mdl", "beretta"},    {"p_357_nv.mdl", "anaconda"},
        {"v_anaconda.mdl", "anaconda"},  {"w_berettaemptyt.mdl", "beretta"}, {"p_hkmp5_silencer.mdl", "mp5"},
        {"w_ithacat.mdl", "shotgun"},    {"p_cannon_nv.mdl", "handcannon"},
    };
    s.settings.sprites = SpriteSwitch::Off;
    for (const Case &c : cases) {
        inst.addSet(c.classFolder, kSet, {c.file});
        EXPECT_TRUE(installModelFile(s, kSet, c.file)) << c.file;
        expectSame(model(c.file), setFile(c.classFolder, kSet, c.file));
    }
    // The default entry is recognised here without regard to letter case.
    EXPECT_TRUE(installModelFile(s, "-- vtm DEFAULT --", "v_knife.mdl"));
    expectSame(model("v_knife.mdl"), defaultFile("knife", "v_knife.mdl"));

    struct SoundCase {
        const char *set;
        const char *file;
        const char *soundFolder;
        const char *source;  // relative to {P}
    } sounds[] = {
        {"mac-10", "fire.wav", "beretta", "beretta/mac-10/sound/fire.wav"},
        {"-- VTM Default --", "sl_fire.wav", "sniper", "msg90/VTM Default/sound/sl_fire.wav"},
        {"mac-10", "fire.wav", "ithaca", "shotgun/mac-10/sound/fire.wav"},
        {"-- vtm default --", "fire.wav", "cannon", "handcannon/VTM Default/sound/fire.wav"},
    };
    inst.addSet("beretta", kSet, {"sound/fire.wav"}, 4000);
    inst.addSet("shotgun", kSet, {"sound/fire.wav"}, 4100);
    for (const SoundCase &c : sounds) {
        EXPECT_TRUE(installSoundFile(s, c.set, c.file, c.soundFolder)) << c.source;
        expectSame(paths::modSoundDir(inst.M(), c.soundFolder) + c.file, inst.P() + c.source);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // lowerCaseName: a missing file and a lower-case name change nothing.
    const QString knifeSet = inst.P() + "knife/VTM Default/";
    const QStringList before = tree::allFiles(knifeSet);
    lowerCaseName(knifeSet, "w_nothereT.mdl");
    lowerCaseName(knifeSet, "w_knifet.mdl");
    EXPECT_EQ(tree::allFiles(knifeSet), before);
    EXPECT_EQ(tree::readFile(knifeSet + "w_knifet.mdl"), tree::readFile(model("w_knifet.mdl")));
}

// The model dialog's Save for installed models of unknown origin, one row a player's
// road through it: the names typed in turn (an empty list: Overwrite at once; the list
// running out: Overwrite), what the installed file was, a copy that fails, and what is
// told, saved and installed afterwards.
struct UnknownSave {
    const char *name;
    const char *selector;
    const char *gameFile;
    const char *className;
    QByteArray installed;          // empty: the file is gone before the dialog
    bool chooseSet = false;        // the selector names kSet (w_m4.mdl), else the default
    QList<QStringList> names;      // per dialog
    int copyFaults = 0;            // the first save's copy fails (EIO), this many walks
    QStringList told;              // start of each message, in order ({P} for the program folder)
    QString savedAt;               // {P}-relative folder holding the saved model alone; empty: none
    QStringList newFolders;        // folders of {P} the walk made, the safety net's backups/ aside
};

void PrintTo(const UnknownSave &c, std::ostream *os) { *os << c.name; }

class UnknownModelSave : public ApplyTest, public ::testing::WithParamInterface<UnknownSave> {};

TEST_P(UnknownModelSave, TellsSavesAndInstalls)
{
    const UnknownSave &c = GetParam();
    inst.addSet("m4", kSet, {"w_m4.mdl"});
    QDir(inst.P()).mkdir("taken");
    if (c.installed.isEmpty())
        QFile::remove(model(c.gameFile));
    else
        tree::writeFile(inst.M(), QStringLiteral("models/") + c.gameFile, c.installed);
    label(c.selector, kUnknownCaption, LabelColour::Red);
    if (c.chooseSet)
        choose(c.selector, kSet);
    dialogs.modelNames = c.names;
    const QStringList before = QDir(inst.P()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (c.copyFaults)
        fs::injectFault(fs::FaultOp::Copy, EIO);

    applyChoices(s);
    ASSERT_EQ(dialogs.count("model"), 1);
    const auto &d = dialogs.shown[0];
    EXPECT_EQ(d.text, unknownModelMessage(c.gameFile, c.className));
    EXPECT_EQ(d.proposedName, proposedUnknownName(c.className));
    EXPECT_EQ(d.gameFile, c.gameFile);
    // Told at once, while the dialog is open, as errors with the system's reason.
    ASSERT_EQ(dialogs.messages().size(), c.told.size()) << dialogs.messages().join("\n").toStdString();
    for (int i = 0; i < c.told.size(); ++i) {
        const QString said = dialogs.messages()[i];
        EXPECT_TRUE(said.startsWith(QString(c.told[i]).replace("{P}", inst.P()))) << said.toStdString();
        if (c.copyFaults)
            EXPECT_TRUE(said.contains(fs::errorMessage(EIO))) << said.toStdString();
    }
    for (const auto &m : dialogs.shown)
        if (m.kind == "message") {
            EXPECT_EQ(m.title, "Error");
            EXPECT_EQ(m.icon, MessageIcon::Critical);
        }
    if (!c.savedAt.isEmpty()) {
        EXPECT_EQ(tree::allFiles(inst.P() + c.savedAt), QStringList{c.gameFile});  // no companion saved
        EXPECT_EQ(tree::readFile(inst.P() + c.savedAt + "/" + c.gameFile), c.installed);
    }
    QStringList made = QDir(inst.P()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    made.removeIf([&](const QString &f) { return before.contains(f) || f == "backups"; });
    EXPECT_EQ(made, c.newFolders);
    // The walk went on: the choice is installed and labelled.
    if (c.chooseSet) {
        expectSame(model(c.gameFile), setFile("m4", kSet, c.gameFile));
        expectLabel(c.selector, kSet, LabelColour::Blue);
    } else {
        expectSame(model(c.gameFile), defaultFile(slotBySelectorName(c.selector)->cls->classFolder, c.gameFile));
        expectLabel(c.selector, kDefaultCaption, LabelColour::Green);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, UnknownModelSave,
    ::testing::Values(
        UnknownSave{"saved_then_overwritten", "list_pknife", "p_knife.mdl", "Knife", "hand-made knife", false,
                    {{"Unknown Knife"}}, 0, {}, "Unknown Knife", {"Unknown Knife"}},
        UnknownSave{"overwrite_saves_nothing", "list_vm4", "v_m4.mdl", "M4", "hand-made view", false, {{}}, 0, {},
                    {}, {}},
        // A good name whose folder exists gets the reason; only an empty name is invalid.
        UnknownSave{"a_taken_name_an_empty_one_then_a_good_one", "list_wm4", "w_m4.mdl", "M4", "hand-made m4", true,
                    {{"taken", "", "mine"}}, 0,
                    {"The folder {P}taken cannot be made: it exists already.", kInvalidDirectoryMessage}, "mine", {"mine"}},
        // The second Save under the same name goes through before the walk goes on.
        UnknownSave{"a_copy_that_fails_keeps_the_dialog_open", "list_pknife", "p_knife.mdl", "Knife",
                    "hand-made knife", false, {{"keep", "keep"}}, 1, {"The model could not be saved."}, "keep", {"keep"}},
        // With only one try the player's file is not overwritten behind their back: the
        // dialog stayed open and they chose Overwrite (the script's end); the empty folder goes.
        UnknownSave{"one_failed_try_then_overwrite", "list_pknife", "p_knife.mdl", "Knife", "second", false,
                    {{"again"}}, 1, {"The model could not be saved."}, {}, {}},
        // Nothing left to save: the dialog closes and the walk goes on; the folder made stays.
        UnknownSave{"a_missing_model_closes_the_dialog", "list_pnvm4", "p_m4_nv.mdl", "M4", {}, false,
                    {{"gone", "never tried"}}, 0, {"The model could not be saved. The file "}, {}, {"gone"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ApplyTest, TheUnknownModelMessage)
{
    EXPECT_EQ(unknownModelMessage("p_knife.mdl", "Knife"),
              "You're about to overwrite/remove an Unknown model.\r\n\r\nWeapon class: Knife\r\n"
              "Filename: p_knife.mdl\r\n\r\nIf you want to save it, fill out a name/description below. "
              "If you want to overwrite the model, press Overwrite.");
    EXPECT_EQ(proposedUnknownName("Knife"), "Unknown Knife");
}

TEST_F(ApplyTest, SeveralUnknownsInWalkOrderBeforeAnythingIsCopied)
{
    for (const char *sel : {"list_wmsg90", "list_pnvanaconda", "list_vknife", "list_p50cal"})
        label(sel, kUnknownCaption, LabelColour::Red);
    // A slot before the last question in walk order, whose set would be copied.
    inst.addSet("beretta", kSet, {"v_beretta.mdl", "sound/fire.wav"}, 4000);
    choose("list_vberetta", kSet);
    choose("list_sberetta", kSet);
    const QByteArray beretta = tree::readFile(model("v_beretta.mdl"));
    int asked = 0;
    dialogs.onModelDialog = [&](const QString &) {
        ++asked;
        EXPECT_EQ(tree::readFile(model("v_beretta.mdl")), beretta) << "copied before question " << asked;
    };
    applyChoices(s);
    expectSame(model("v_beretta.mdl"), setFile("beretta", kSet, "v_beretta.mdl"));
    ASSERT_EQ(dialogs.count("model"), 4);
    QStringList files, names;
    for (const auto &d : dialogs.shown) {
        files.append(d.gameFile);
        names.append(d.proposedName);
    }
    EXPECT_EQ(files, QStringList({"v_knife.mdl", "p_357_nv.mdl", "w_msg90.mdl", "p_50cal.mdl"}));
    EXPECT_EQ(names, QStringList({"Unknown Knife", "Unknown Anaconda", "Unknown MSG 90 Sniper Rif",
                                  "Unknown 50cal Sniper Rifl"}));
    EXPECT_TRUE(dialogs.shown[2].text.contains("Weapon class: MSG 90 Sniper Rifle\r\nFilename: w_msg90.mdl\r\n"));
    EXPECT_EQ(asked, 4);
    for (const char *sel : {"list_wmsg90", "list_pnvanaconda", "list_vknife", "list_p50cal"})
        expectLabel(sel, kDefaultCaption, LabelColour::Green);
    expectLabel("list_vberetta", kSet, LabelColour::Blue);
    EXPECT_EQ(proposedUnknownName("Akimbo Beretta"), "Unknown Akimbo Beretta");
}

TEST_F(ApplyTest, CompanionsWithCapitalT)
{
    inst.addSet("knife", kSet, {"w_knife.mdl", "w_knifeT.mdl"});
    inst.addSet("beretta", kSet, {"w_beretta.mdl", "w_berettaT.mdl", "w_berettaempty.mdl", "w_berettaemptyT.mdl"});
    inst.addSet("mp5", kSet, {"w_hkmp5.mdl"});  // no companion
    choose("list_wknife", kSet);
    choose("list_wberetta", kSet);
    choose("list_wmp5", kSet);
    const ino_t mp5Companion = inodeOf(model("w_hkmp5t.mdl"));

    applyChoices(s);
    // Brought to lower case inside the set, then installed under the game's names.
    EXPECT_EQ(QDir(inst.P() + "knife/" + kSet).entryList(QDir::Files),
              QStringList({"w_knife.mdl", "w_knifet.mdl"}));
    for (const char *f : {"w_knife.mdl", "w_knifet.mdl"})
        expectSame(model(f), setFile("knife", kSet, f));
    for (const char *f : {"w_beretta.mdl", "w_berettat.mdl", "w_berettaempty.mdl", "w_berettaemptyt.mdl"})
        expectSame(model(f), setFile("beretta", kSet, f));
    expectSame(model("w_hkmp5.mdl"), setFile("mp5", kSet, "w_hkmp5.mdl"));
    EXPECT_EQ(inodeOf(model("w_hkmp5t.mdl")), mp5Companion);
    expectLabel("list_wknife", kSet, LabelColour::Blue);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(ApplyTest, CompanionsAreTestedWithLetterCase)
{
    // When the rename to lower case fails, the capital-T companion is not taken.
    inst.addSet("anaconda", kSet, {"w_357.mdl", "w_357T.mdl"});
    choose("list_wanaconda", kSet);
    const QByteArray before = tree::readFile(model("w_357t.mdl"));
    fs::injectFault(fs::FaultOp::Rename, EACCES);
    applyChoices(s);
    EXPECT_TRUE(QFile::exists(setFile("anaconda", kSet, "w_357T.mdl")));
    EXPECT_EQ(tree::readFile(model("w_357t.mdl")), before);
    expectSame(model("w_357.mdl"), setFile("anaconda", kSet, "w_357.mdl"));
    expectLabel("list_wanaconda", kSet, LabelColour::Blue);
}

TEST_F(ApplyTest, BerettaEmptyWithoutCompanions)
{
    inst.addSet("beretta", kSet, {"w_beretta.mdl", "w_berettaempty.mdl"});
    choose("list_wberetta", kSet);
    const ino_t t = inodeOf(model("w_berettat.mdl")), et = inodeOf(model("w_berettaemptyt.mdl"));
    applyChoices(s);
    expectSame(model("w_beretta.mdl"), setFile("beretta", kSet, "w_beretta.mdl"));
    expectSame(model("w_berettaempty.mdl"), setFile("beretta", kSet, "w_berettaempty.mdl"));
    EXPECT_EQ(inodeOf(model("w_berettat.mdl")), t);
    EXPECT_EQ(inodeOf(model("w_berettaemptyt.mdl")), et);
}

TEST_F(ApplyTest, AkimboFromTheBerettaFolderWithItsSprites)
{
    inst.addSet("beretta", kSet, {"v_akimbob.mdl", "p_akimbob.mdl", "sprites/w_akimbob.spr", "sprites/weapon_akimbob.txt"});
    choose("list_vab", kSet);
    choose("list_pab", kSet);
    applyChoices(s);
    expectSame(model("v_akimbob.mdl"), setFile("beretta", kSet, "v_akimbob.mdl"));
    expectSame(model("p_akimbob.mdl"), setFile("beretta", kSet, "p_akimbob.mdl"));
    expectSame(inst.M() + "sprites/w_akimbob.spr", setFile("beretta", kSet, "sprites/w_akimbob.spr"));
    expectSame(inst.M() + "sprites/weapon_akimbob.txt", setFile("beretta", kSet, "sprites/weapon_akimbob.txt"));
    EXPECT_FALSE(QFile::exists(inst.M() + "sprites/w_beretta.spr"));
    expectLabel("list_vab", kSet, LabelColour::Blue);
    expectLabel("list_vberetta", kDefaultCaption, LabelColour::Green);
}

TEST_F(ApplyTest, SpriteSwitch)
{
    struct Case {
        SpriteSwitch sw;
        QStringList setFiles;
        bool replaced;  // the installed pair is the set's afterwards
        bool removed;   // the installed pair is gone afterwards
    } cases[] = {
        {SpriteSwitch::On, {"sprites/w_knife.spr", "sprites/weapon_knife.txt"}, true, false},
        {SpriteSwitch::On, {"sprites/w_knife.spr"}, false, true},
        {SpriteSwitch::Off, {"sprites/w_knife.spr", "sprites/weapon_knife.txt"}, false, false},
        {SpriteSwitch::Unset, {"sprites/w_knife.spr", "sprites/weapon_knife.txt"}, false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        const QString set = QStringLiteral("set%1").arg(n++);
        inst.addSet("knife", set, QStringList({"v_knife.mdl", "w_knife.mdl"}) + c.setFiles);
        tree::writeFile(inst.M(), "sprites/w_knife.spr", "old spr");
        tree::writeFile(inst.M(), "sprites/weapon_knife.txt", "old txt");
        s.settings.sprites = c.sw;
        choose("list_wknife", set);  // a world model never touches the sprites
        choose("list_vknife", set);
        applyChoices(s);
        expectSame(model("v_knife.mdl"), setFile("knife", set, "v_knife.mdl"));
        if (c.replaced) {
            expectSame(inst.M() + "sprites/w_knife.spr", setFile("knife", set, "sprites/w_knife.spr"));
            expectSame(inst.M() + "sprites/weapon_knife.txt", setFile("knife", set, "sprites/weapon_knife.txt"));
        } else if (c.removed) {
            EXPECT_EQ(tree::allFiles(inst.M() + "sprites"), QStringList());
        } else {
            EXPECT_EQ(tree::readFile(inst.M() + "sprites/w_knife.spr"), "old spr");
            EXPECT_EQ(tree::readFile(inst.M() + "sprites/weapon_knife.txt"), "old txt");
        }
    }

    // Back to the default set, which carries no pair: the installed pair is only removed.
    s.settings.sprites = SpriteSwitch::On;
    tree::writeFile(inst.M(), "sprites/w_knife.spr", "old spr");
    tree::writeFile(inst.M(), "sprites/weapon_knife.txt", "old txt");
    board.selectText(slot("list_vknife"), kDefaultEntry, Qt::CaseSensitive);
    applyChoices(s);
    EXPECT_EQ(tree::allFiles(inst.M() + "sprites"), QStringList());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(ApplyTest, HandCannonSpriteNames)
{
    inst.addSet("handcannon", kSet, {"v_cannon.mdl", "sprites/W_Cannon.SPR", "sprites/weapon_handcannon.txt",
                                     "sprites/weapon_cannon.txt"});
    choose("list_vhc", kSet);
    applyChoices(s);
    EXPECT_EQ(tree::allFiles(inst.M() + "sprites"), QStringList({"w_cannon.spr", "weapon_handcannon.txt"}));
    expectSame(inst.M() + "sprites/w_cannon.spr", setFile("handcannon", kSet, "sprites/W_Cannon.SPR"));
}

// Runs chattr on `path`; false where the file system or the user cannot.
// The failures a walk reported: at most one box, the summary, which says how many.
int walkFailures(const test::ScriptedDialogs &d)
{
    static const QRegularExpression count(QStringLiteral("^(\\d+) changes? could not be made\\."));
    int n = 0, boxes = 0;
    for (const test::ScriptedDialogs::Shown &shown : d.shown) {
        if (shown.kind != QLatin1String("message"))
            continue;
        ++boxes;
        EXPECT_EQ(shown.title, QStringLiteral("Error"));
        const QRegularExpressionMatch m = count.match(shown.text);
        EXPECT_TRUE(m.hasMatch()) << shown.text.toStdString();
        n += m.captured(1).toInt();
    }
    EXPECT_LE(boxes, 1);
    return n;
}

bool chattr(const char *flag, const QString &path)
{
    QProcess p;
    p.start("chattr", {flag, path});
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST_F(ApplyTest, WriteProtectedSpritesAreNeverDeleted)
{
    // The copies refuse a sprite file the player protected, and the clean-up after a pair
    // that did not get through leaves it as well; a failed copy shows the error once.
    struct Case {
        const char *what;
        bool immutable;
        QStringList setSprites;
        int failures;
    } cases[] = {
        {"no write bits, the set has the pair", false, {"sprites/w_knife.spr", "sprites/weapon_knife.txt"}, 1},
        {"immutable, the set has the pair", true, {"sprites/w_knife.spr", "sprites/weapon_knife.txt"}, 1},
        // The pair is to go, and half of it stays: a failure of the slot as well.
        {"no write bits, the set has half the pair", false, {"sprites/w_knife.spr"}, 1},
    };
    int n = 0;
    QStringList skipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString set = QStringLiteral("protected%1").arg(n++);
        inst.addSet("knife", set, QStringList({"v_knife.mdl"}) + c.setSprites);
        const QString spr = inst.M() + "sprites/w_knife.spr";
        tree::writeFile(inst.M(), "sprites/w_knife.spr", "player's spr");
        tree::writeFile(inst.M(), "sprites/weapon_knife.txt", "old txt");
        if (c.immutable) {
            if (!chattr("+i", spr)) {
                skipped.append(QString::fromLatin1(c.what));
                continue;
            }
        } else {
            ASSERT_EQ(::chmod(QFile::encodeName(spr).constData(), 0444), 0);
        }
        dialogs.shown.clear();
        choose("list_vknife", set);
        applyChoices(s);
        if (c.immutable)
            chattr("-i", spr);
        ::chmod(QFile::encodeName(spr).constData(), 0644);
        expectSame(model("v_knife.mdl"), setFile("knife", set, "v_knife.mdl"));
        EXPECT_EQ(tree::allFiles(inst.M() + "sprites"), QStringList({"w_knife.spr"}));
        EXPECT_EQ(tree::readFile(spr), "player's spr");
        ASSERT_EQ(walkFailures(dialogs), c.failures);
        if (c.failures)
            EXPECT_TRUE(dialogs.messages().first().contains("(sprites/w_knife.spr): The file " + spr +
                                                            " is write-protected."))
                << dialogs.messages().first().toStdString();
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << "the other cases ran; chattr +i is not available here for: "
                     << skipped.join(QStringLiteral("; ")).toStdString();
}

// A slot's files are one outcome: the HUD pair that was to go and stayed behind (its
// folder moved away after the plan was made) is a failure in the summary, not silence.
TEST_F(ApplyTest, AHudPairThatCouldNotGoIsAFailureOfTheSlot)
{
    s.settings.sprites = SpriteSwitch::On;
    inst.addSet("knife", "bare", {"v_knife.mdl"});
    tree::writeFile(inst.M(), "sprites/w_knife.spr", "spr");
    tree::writeFile(inst.M(), "sprites/weapon_knife.txt", "txt");
    choose("list_vknife", "bare");
    const DiskFacts facts(inst.P());
    const ApplyPlan plan = planApply(planInputOf(s, facts));
    ASSERT_TRUE(QDir().rename(inst.M() + "sprites", inst.M() + "sprites moved"));
    WalkResult result;
    {
        WalkScope scope(s, result);
        carryOut(s, plan);
    }
    ASSERT_EQ(result.failures.size(), 2);
    for (const SlotFailure &f : result.failures) {
        EXPECT_EQ(f.slotName, "View Model");
        EXPECT_TRUE(f.reason.contains("does not exist")) << f.reason.toStdString();
    }
    EXPECT_FALSE(result.ok());
    expectSame(model("v_knife.mdl"), setFile("knife", "bare", "v_knife.mdl"));
}

TEST_F(ApplyTest, SoundFoldersAreMadeWhenMissing)
{
    QDir(inst.M() + "sound").removeRecursively();
    applyChoices(s);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    for (const Slot &sl : allSlots())
        if (sl.isSound())
            expectSame(paths::modSoundDir(inst.M(), sl.cls->soundFolder) + sl.file,
                       defaultFile(sl.cls->classFolder, "sound/" + sl.file));
    expectAllLabels(kDefaultCaption, LabelColour::Green);
}

TEST_F(ApplyTest, AMissingSetSoundFolderEndsAfterOneRetry)
{
    // The set's sound folder went away after start-up: one retry after making the mod
    // folder's folders, then the error once, and the label keeps what is installed.
    inst.addSet("mp5", kSet, {"v_hkmp5.mdl"});
    choose("list_smp5", kSet);
    QDir(inst.M() + "sound/mp5").removeRecursively();
    applyChoices(s);
    ASSERT_EQ(walkFailures(dialogs), 1);
    EXPECT_EQ(dialogs.shown[0].title, "Error");
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(QFileInfo(inst.M() + "sound/mp5").isDir());
    expectSame(inst.M() + "sound/mp5/sl_fire.wav", defaultFile("mp5", "sound/sl_fire.wav"));
    expectLabel("list_smp5", kDefaultCaption, LabelColour::Green);
}

// One fault per row, each on a fresh tree: the failed Apply reports every failed copy
// once, leaves what was installed whole and keeps the label on what is really there,
// so the next Apply tries again.
struct FaultRow {
    const char *name;
    std::function<void()> arrange;
    int errors;       // copy errors of the Apply
    std::function<void()> check;
    int errorsAgain;  // of the next Apply, the cause left as it is (an injected fault is used up)
    std::function<void()> checkAgain;
};

class ApplyFault : public ApplyTest, public ::testing::WithParamInterface<int> {
protected:
    QList<FaultRow> rows()
    {
        return {
            {"write-protected target",
             [this] {
                 inst.addSet("knife", kSet, {"v_knife.mdl", "sprites/w_knife.spr", "sprites/weapon_knife.txt"});
                 tree::writeFile(inst.M(), "sprites/w_knife.spr", "old spr");
                 choose("list_vknife", kSet);
                 // The first copy keeps the hand-made sprite safe; the second, the view
                 // model's, meets a write-protected target.
                 fs::injectFault(fs::FaultOp::Copy, EACCES, 1);
             },
             1,
             [this] {
                 expectSame(model("v_knife.mdl"), defaultFile("knife", "v_knife.mdl"));
                 EXPECT_EQ(tree::allFiles(inst.M() + "sprites"), QStringList({"w_knife.spr"}));  // sprites untouched
                 EXPECT_EQ(tree::readFile(inst.M() + "sprites/w_knife.spr"), "old spr");
                 expectLabel("list_vknife", kDefaultCaption, LabelColour::Green);
             },
             0,
             [this] {
                 expectSame(model("v_knife.mdl"), setFile("knife", kSet, "v_knife.mdl"));
                 expectSame(inst.M() + "sprites/w_knife.spr", setFile("knife", kSet, "sprites/w_knife.spr"));
                 expectLabel("list_vknife", kSet, LabelColour::Blue);
             }},
            {"file missing from the set",
             [this] {
                 inst.addSet("knife", kSet, {"v_knife.mdl"});
                 tree::writeFile(inst.M(), "models/p_knife.mdl", "installed p_knife");
                 label("list_pknife", kDefaultCaption, LabelColour::Green);
                 choose("list_pknife", kSet);
             },
             1,
             [this] {
                 EXPECT_EQ(tree::readFile(model("p_knife.mdl")), "installed p_knife");
                 expectLabel("list_pknife", kDefaultCaption, LabelColour::Green);
             },
             1, [] {}},
            {"default sound missing",
             [this] {
                 label("list_s50cal", kUnknownCaption, LabelColour::Red);
                 QFile::remove(defaultFile("50cal", "sound/fire.wav"));
             },
             1, [this] { expectLabel("list_s50cal", kUnknownCaption, LabelColour::Red); }, 1, [] {}},
            {"models folder missing",
             [this] {
                 QDir(inst.M() + "models").removeRecursively();
                 inst.addSet("m4", kSet, {"v_m4.mdl", "p_m4.mdl"});
                 choose("list_vm4", kSet);
                 choose("list_pm4", kSet);
             },
             2,
             [this] {
                 EXPECT_FALSE(QFileInfo::exists(inst.M() + "models"));
                 expectLabel("list_vm4", kDefaultCaption, LabelColour::Green);
                 expectLabel("list_pm4", kDefaultCaption, LabelColour::Green);
             },
             2, [] {}},
        };
    }
};

TEST_P(ApplyFault, ReportsOnceKeepsTheLabelAndTriesAgain)
{
    const FaultRow row = rows().at(GetParam());
    SCOPED_TRACE(row.name);
    row.arrange();
    applyChoices(s);
    EXPECT_EQ(walkFailures(dialogs), row.errors);
    row.check();

    dialogs.shown.clear();
    applyChoices(s);
    EXPECT_EQ(walkFailures(dialogs), row.errorsAgain);
    row.checkAgain();
}

INSTANTIATE_TEST_SUITE_P(Faults, ApplyFault, ::testing::Range(0, 4));

TEST_F(ApplyTest, AFailedCompanionMarksTheWorldSlotUnknown)
{
    inst.addSet("knife", kSet, {"w_knife.mdl", "w_knifet.mdl"});
    // Whatever the selector names at the next Apply, the whole choice goes in again.
    for (const QString &next : {kSet, kDefaultEntry}) {
        label("list_wknife", kDefaultCaption, LabelColour::Green);
        choose("list_wknife", kSet);
        dialogs.shown.clear();
        fs::injectFault(fs::FaultOp::Copy, EIO, 1);  // the world model goes, its companion fails
        applyChoices(s);
        ASSERT_EQ(walkFailures(dialogs), 1);
        EXPECT_TRUE(dialogs.messages().first().contains("(models/w_knifet.mdl)")) << dialogs.messages().first().toStdString();
        expectLabel("list_wknife", kUnknownCaption, LabelColour::Red);

        choose("list_wknife", next);
        dialogs.shown.clear();
        applyChoices(s);
        EXPECT_EQ(dialogs.count("model"), 1);  // offered for saving first, then replaced
        EXPECT_TRUE(dialogs.messages().isEmpty());
        const QString from = next == kSet ? setFile("knife", kSet, "w_knife.mdl")
                                          : inst.P() + "knife/VTM Default/w_knife.mdl";
        expectSame(model("w_knife.mdl"), from);
        expectSame(model("w_knifet.mdl"), next == kSet ? setFile("knife", kSet, "w_knifet.mdl")
                                                       : inst.P() + "knife/VTM Default/w_knifet.mdl");
        if (next == kSet)
            expectLabel("list_wknife", kSet, LabelColour::Blue);
        else
            expectLabel("list_wknife", kDefaultCaption, LabelColour::Green);
    }
}

// A set may keep any model's textures in <model>t.mdl, in any letter case: it goes in
// with its model under the lower-case name, what it replaces is kept first, "-- Original
// --" brings the player's own back, and a failed copy marks the slot.
TEST_F(ApplyTest, TextureCompanionsTravelWithEveryModel)
{
    inst.addSet("m4", kSet, {"v_m4.mdl", "V_M4T.MDL", "p_m4.mdl", "p_m4t.mdl"});
    inst.addSet("knife", kSet, {"p_knife_nv.mdl", "p_knife_nvT.mdl", "v_knife.mdl", "v_knifet.mdl"});
    tree::writeFile(inst.M(), "models/v_m4t.mdl", "the player's own textures", tree::kBaseTime - 500);
    tree::writeFile(inst.P(), "backups/v_m4.mdl", "the player's own view model", tree::kBaseTime - 500);
    for (const char *sel : {"list_vm4", "list_pm4", "list_pnvknife"})
        choose(sel, kSet);

    applyChoices(s);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    expectSame(model("v_m4t.mdl"), setFile("m4", kSet, "V_M4T.MDL"));
    expectSame(model("p_m4t.mdl"), setFile("m4", kSet, "p_m4t.mdl"));
    expectSame(model("p_knife_nvt.mdl"), setFile("knife", kSet, "p_knife_nvT.mdl"));
    // One file under the game's name in the mod folder; the set keeps its own spelling.
    const QStringList installed = QDir(inst.M() + "models").entryList({"*t.mdl"}, QDir::Files);
    EXPECT_TRUE(installed.contains("v_m4t.mdl"));
    EXPECT_FALSE(installed.contains("V_M4T.MDL"));
    EXPECT_TRUE(QFile::exists(setFile("m4", kSet, "V_M4T.MDL")));
    for (const char *sel : {"list_vm4", "list_pm4", "list_pnvknife"})
        expectLabel(sel, kSet, LabelColour::Blue);
    // The player's textures were kept before they were replaced, and come back with the model.
    QStringList kept;
    for (const QString &f : tree::allFiles(inst.P() + "backups/replaced"))
        if (f.endsWith("/models/v_m4t.mdl"))
            kept.append(f);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(tree::readFile(inst.P() + "backups/replaced/" + kept.first()), "the player's own textures");

    choose("list_vm4", kOriginalEntry);
    applyChoices(s);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(tree::readFile(model("v_m4.mdl")), "the player's own view model");
    EXPECT_EQ(tree::readFile(model("v_m4t.mdl")), "the player's own textures");
    EXPECT_EQ(tree::mtimeOf(model("v_m4t.mdl")), tree::kBaseTime - 500);
    expectLabel("list_vm4", kOriginalCaption, LabelColour::Blue);

    // The model goes in, its companion fails (the knife's slots come first in the walk):
    // a mixture of two sets, which the next Apply installs again whole.
    choose("list_vknife", kSet);
    fs::injectFault(fs::FaultOp::Copy, EIO, 1);
    applyChoices(s);
    ASSERT_EQ(walkFailures(dialogs), 1);
    EXPECT_TRUE(dialogs.messages().first().contains("(models/v_knifet.mdl)")) << dialogs.messages().first().toStdString();
    expectSame(model("v_knife.mdl"), setFile("knife", kSet, "v_knife.mdl"));
    expectLabel("list_vknife", kUnknownCaption, LabelColour::Red);
}

// Escape or the close box is no answer: the player's model stays, with everything of its
// slot, and the walk goes on with the next slot.
TEST_F(ApplyTest, DismissedModelDialogKeepsTheSlotAndTheWalkGoesOn)
{
    inst.addSet("knife", kSet, {"w_knife.mdl", "w_knifet.mdl", "v_knife.mdl"});
    const struct {
        const char *what;
        QStringList answers;  // for the world model's dialog
    } cases[] = {
        {"close box at once", {test::ScriptedDialogs::kCloseBox}},
        {"close box after a refused name", {"", test::ScriptedDialogs::kCloseBox}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tree::writeFile(inst.M(), "models/w_knife.mdl", "hand-made world knife");
        tree::writeFile(inst.M(), "models/w_knifet.mdl", "hand-made companion");
        tree::writeFile(inst.M(), "models/v_knife.mdl", "hand-made view knife");
        tree::writeFile(inst.M(), "models/v_m4.mdl", "hand-made view m4");
        label("list_vknife", kUnknownCaption, LabelColour::Red);
        label("list_wknife", kUnknownCaption, LabelColour::Red);
        label("list_vm4", kUnknownCaption, LabelColour::Red);
        choose("list_vknife", kSet);
        choose("list_wknife", kSet);
        QStringList before = QDir(inst.P()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        dialogs.shown.clear();
        // In walk order: the knife's view model (Overwrite), its world model, the M4's
        // view model (Overwrite).
        dialogs.modelNames = {{}, c.answers, {}};

        applyChoices(s);
        EXPECT_EQ(dialogs.count("model"), 3);
        expectSame(model("v_knife.mdl"), setFile("knife", kSet, "v_knife.mdl"));
        expectLabel("list_vknife", kSet, LabelColour::Blue);
        EXPECT_EQ(tree::readFile(model("w_knife.mdl")), "hand-made world knife");
        EXPECT_EQ(tree::readFile(model("w_knifet.mdl")), "hand-made companion");
        expectLabel("list_wknife", kUnknownCaption, LabelColour::Red);
        QStringList after = QDir(inst.P()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        after.removeAll("backups");  // the safety net's copies of the overwritten models
        before.removeAll("backups");
        EXPECT_EQ(after, before) << "nothing saved";
        // The walk went on past the knife.
        expectSame(model("v_m4.mdl"), defaultFile("m4", "v_m4.mdl"));
        expectLabel("list_vm4", kDefaultCaption, LabelColour::Green);
    }
}

TEST_F(ApplyTest, ResetAll)
{
    inst.addSet("msg90", kSet, {"v_msg90.mdl", "sound/sl_fire.wav"});
    for (const char *sel : {"list_vmsg90", "list_slmsg90"}) {
        choose(sel, kSet);
        label(sel, kSet, LabelColour::Blue);
    }
    inst.installFromSet("msg90", kSet, "v_msg90.mdl", "models/v_msg90.mdl");
    inst.installFromSet("msg90", kSet, "sound/sl_fire.wav", "sound/sniper/sl_fire.wav");
    const auto before = modInodes();

    dialogs.yesNo = {false};
    EXPECT_FALSE(resetAllToStandard(s));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, "question");
    EXPECT_EQ(dialogs.shown[0].title, "Warning!");
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(dialogs.shown[0].text, "This will set the models & sounds for all weapon classes back to 'VTM Default'. "
                                     "Are you sure you want to continue?");
    EXPECT_EQ(modInodes(), before);
    EXPECT_EQ(board.selectedText(slot("list_vmsg90")), kSet);
    expectLabel("list_vmsg90", kSet, LabelColour::Blue);

    dialogs.yesNo = {true};
    EXPECT_TRUE(resetAllToStandard(s));
    for (const Slot &sl : allSlots())
        EXPECT_EQ(board.selectedText(sl.index), kDefaultEntry);
    expectAllLabels(kDefaultCaption, LabelColour::Green);
    expectSame(model("v_msg90.mdl"), defaultFile("msg90", "v_msg90.mdl"));
    expectSame(inst.M() + "sound/sniper/sl_fire.wav", defaultFile("msg90", "sound/sl_fire.wav"));
    EXPECT_EQ(inodeOf(model("w_msg90.mdl")), before.value("models/w_msg90.mdl"));
    EXPECT_EQ(dialogs.shown.size(), 2);
}

}  // namespace
