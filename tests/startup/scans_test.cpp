/*
 * Builds a small game and program folder on disk, runs start-up's scans and detection over them,
 * and reads the outcome from the board's labels and selectors. Each scan test makes its own
 * ScanFixture, adds sets with addSet, copies some into the game with installFromSet and only then
 * scans, since the scans read the disk as it stands. The scans offer set names in the selectors
 * and turn a label blue when a set's file equals the installed one. Detection then turns default
 * labels red where the installed file's length departs from the default set's, and moves the
 * selectors to fit the labels. The table behind ScanRows covers whole runs; the single tests call
 * the steps one by one, where order or state between calls matters.
 */
#include "scan_fixture.h"

#include "platform/files.h"
#include "startup/detection.h"
#include "startup/model_scan.h"
#include "startup/sound_scan.h"
#include "startup/sequence.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace kt;
using namespace kt::tree;
using kt::test::ScanFixture;

namespace {

// The selector entry, spelled "-- VTM Default --". It is a different text from the label caption
// "VTM Default", so a row's caption and its selected entry differ even when both mean the default
// set.
const QString D = kDefaultEntry;

// Model scan, sound scan and detection, as start-up runs them.
void scanAll(Session &s) { scanAndDetect(s); }

// Returns void because ASSERT_TRUE needs it. A failed removal is recorded as a fatal failure but
// leaves only this helper; the calling test or setUp goes on.
void removeFile(const QString &path) { ASSERT_TRUE(QFile::remove(path)) << path.toStdString(); }

}  // namespace

TEST(ListSetup, EverySelectorHoldsTheDefaultEntryAndEveryLabelIsGreen)
{
    // A new board already carries the default caption in its slots, which is why the loop can
    // expect it although neither set-up call writes captions.
    Board board;
    // One slot starts with another caption and colour, so the test can tell recolouring (red
    // becomes green) from resetting the caption ("kept" must survive).
    board.setLabel(54, "kept", LabelColour::Red);
    colourLabelsGreen(board);
    offerDefaultEntries(board);
    for (const Slot &slot : allSlots()) {
        EXPECT_EQ(board.entries(slot.index), QStringList({D})) << slot.selectorName().toStdString();
        EXPECT_EQ(board.selectedIndex(slot.index), 0);
        EXPECT_EQ(board.colour(slot.index), LabelColour::Green) << slot.labelName().toStdString();
        if (slot.index != 54) {
            EXPECT_EQ(board.caption(slot.index), kDefaultCaption);
        }
    }
    EXPECT_EQ(board.caption(54), "kept");  // captions are not touched
}

TEST(AddSubfoldersSorted, CountsEveryVisibleFolderSortedWithoutRegardToCase)
{
    PlayerRoot tmp;
    const QString P = tmp.path();
    makeDirs(P, "m4");
    makeDirs(P, "backups");
    makeDirs(P, "Beretta");
    makeDirs(P, "alpha");
    makeDirs(P, ".hidden");
    writeFile(P, "kitrack.ini", "x");
    writeFile(P, "zz.txt", "x");
    QStringList dirlist;
    addSubfoldersSorted(P, dirlist);
    // A sort by character code would put "Beretta" first, as capitals come before small letters.
    // "backups" counts too: the function lists folders without asking whether they belong to a
    // weapon.
    EXPECT_EQ(dirlist, QStringList({"alpha", "backups", "Beretta", "m4"}));

    QStringList none;
    addSubfoldersSorted(P + "missing/", none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ListModelSets, LeavesOutTheDefaultSetInAnyCaseAndPlainFiles)
{
    ScanFixture f;
    f.inst.addSet("knife", "Zulu", {"v_knife.mdl"});
    f.inst.addSet("knife", "vtm DEFAULT", {"v_knife.mdl"});
    f.inst.addSet("knife", "alpha", {"v_knife.mdl"});
    writeFile(f.inst.P(), "knife/plain.mdl", "x");
    // The old content must vanish, so listModelSets replaces the list, whereas addSubfoldersSorted
    // is given an empty one here. The later call for a missing folder likewise has to drop "alpha"
    // and "Zulu".
    QStringList dirlist{"stale"};
    listModelSets(f.session, "knife", dirlist);
    EXPECT_EQ(dirlist, QStringList({"alpha", "Zulu"}));
    listModelSets(f.session, "nothere", dirlist);
    EXPECT_TRUE(dirlist.isEmpty());
}

// One library per row, on top of the default sets and a clean game; then the whole
// scan and detection, and what selectors and labels show afterwards.
struct Expect {
    // Looked up through slotOfLabel, so a misspelled name ends the row at ASSERT_GE.
    QString label;            // cur_...
    QString caption;
    LabelColour colour;
    // Checked apart from the caption because the two can disagree: an "Unknown" label goes with
    // the default entry, since no entry stands for an unknown file.
    QString selected;         // selected entry of the slot's selector
    // An expectation of no entries at all cannot be written, because an empty list means "not
    // checked". A row that expects nothing but the default entry has to say {D}.
    QStringList entries = {}; // checked when not empty
};

struct Row {
    const char *name;
    // Runs after the fixture has installed the defaults and before the scan. It gets only the
    // installation, so a row changes files and never the board.
    std::function<void(Installation &)> setUp;
    QList<Expect> expect;
};

class ScanRows : public ::testing::TestWithParam<Row> {};

TEST_P(ScanRows, LabelsAndSelectors)
{
    ScanFixture f;
    GetParam().setUp(f.inst);
    scanAll(f.session);
    for (const Expect &e : GetParam().expect) {
        const int slot = f.slot(e.label);
        // Stops the row before a negative slot number is used as an index on the board.
        ASSERT_GE(slot, 0) << e.label.toStdString();
        EXPECT_EQ(f.board.caption(slot), e.caption) << e.label.toStdString();
        EXPECT_EQ(f.board.colour(slot), e.colour) << e.label.toStdString();
        EXPECT_EQ(f.board.selectedText(slot), e.selected) << e.label.toStdString();
        if (!e.entries.isEmpty()) {
            EXPECT_EQ(f.board.entries(slot), e.entries) << e.label.toStdString();
        }
    }
}

const auto Blue = LabelColour::Blue;
const auto Green = LabelColour::Green;
const auto Red = LabelColour::Red;

// The names returned by the lambda at the end become part of the test names, as in
// Scan/ScanRows.LabelsAndSelectors/TypicalRoad. They must be unique and consist of letters and
// digits, or gtest rejects them.
INSTANTIATE_TEST_SUITE_P(
    Scan, ScanRows,
    ::testing::Values(
        Row{"TypicalRoad",
            [](Installation &i) {
                // The set carries one file, so only cur_vm4 gains an entry; the other m4 slots
                // keep {D} and their green label.
                i.addSet("m4", "mac-10", {"v_m4.mdl"});
                i.installFromSet("m4", "mac-10", "v_m4.mdl", "models/v_m4.mdl");
            },
            {{"cur_vm4", "mac-10", Blue, "mac-10", {D, "mac-10"}},
             {"cur_wm4", "VTM Default", Green, D, {D}},
             {"cur_sm4", "VTM Default", Green, D, {D}}}},
        Row{"ModelTieGoesToTheLastAlphabetically",
            [](Installation &i) {
                // Both sets match the installed file equally well. Sets are visited as alpha,
                // Beta, and a later match overwrites the label, so Beta is named although the file
                // was copied from alpha. Creating Beta first shows that creation order plays no
                // part.
                i.addSet("knife", "Beta", {"v_knife.mdl"}, 4000);
                i.addSet("knife", "alpha", {"v_knife.mdl"}, 4000);
                i.installFromSet("knife", "alpha", "v_knife.mdl", "models/v_knife.mdl");
            },
            {{"cur_vknife", "Beta", Blue, "Beta", {D, "alpha", "Beta"}}}},
        Row{"SameLengthOtherTime",
            [](Installation &i) {
                i.addSet("m4", "mac-10", {"v_m4.mdl"});
                i.installFromSet("m4", "mac-10", "v_m4.mdl", "models/v_m4.mdl");
                // Changed after the copy, with the length left alone. The set no longer matches,
                // and as the length is not the default's either, detection turns the label red.
                // The set stays on offer, because offering depends only on the set's own files.
                setTime(i.modModel("v_m4.mdl"), kBaseTime + 1001);
            },
            {{"cur_vm4", "Unknown", Red, D, {D, "mac-10"}}}},
        Row{"SameTimeOtherLength",
            [](Installation &i) {
                i.addSet("m4", "mac-10", {"v_m4.mdl"});
                // Written directly instead of copied from the set, so the time can agree while the
                // length of 7777 does not. Time alone must not be enough for a match.
                writeSized(i.M(), "models/v_m4.mdl", 7777, kBaseTime + 1000);
            },
            {{"cur_vm4", "Unknown", Red, D, {D, "mac-10"}}}},
        Row{"DefaultLengthOtherContentsStaysDefault",
            [](Installation &i) { writeSized(i.M(), "models/v_knife.mdl", defaultSize("knife", "v_knife.mdl"), kBaseTime + 5, 'z'); },
            {{"cur_vknife", "VTM Default", Green, D}}},
        Row{"MissingInstalledFiles",
            [](Installation &i) {
                removeFile(i.modModel("v_knife.mdl"));
                // The game's folder for the shotgun sound is "ithaca", not the "shotgun" used in
                // the program folder, hence the effect on cur_sshotgun.
                removeFile(i.M() + "sound/ithaca/fire.wav");
            },
            {{"cur_vknife", "Unknown", Red, D}, {"cur_sshotgun", "Unknown", Red, D}, {"cur_wknife", "VTM Default", Green, D}}},
        Row{"MissingDefaultFileCountsAsLengthZero",
            [](Installation &i) {
                // With its default file gone, v_knife.mdl is compared with length 0 and its real
                // length differs, giving Unknown. The installed w_knife.mdl is emptied below, so
                // there 0 equals 0 and the label stays default.
                removeFile(paths::defaultSetDir(i.P(), "knife") + "v_knife.mdl");
                removeFile(paths::defaultSetDir(i.P(), "knife") + "w_knife.mdl");
                writeFile(i.M(), "models/w_knife.mdl", "");
            },
            {{"cur_vknife", "Unknown", Red, D}, {"cur_wknife", "VTM Default", Green, D}}},
        Row{"SetNamedUnknownStaysUnknownInBlue",
            [](Installation &i) {
                // The set's name equals the caption for unknown files, so only the blue colour
                // tells them apart. Selection goes by the caption and stays on the default entry,
                // even though an entry "Unknown" exists.
                i.addSet("m4", "Unknown", {"v_m4.mdl"});
                i.installFromSet("m4", "Unknown", "v_m4.mdl", "models/v_m4.mdl");
            },
            {{"cur_vm4", "Unknown", Blue, D, {D, "Unknown"}}}},
        Row{"ModelSetNamedLikeTheDefaultEntryIsAddedTwice",
            [](Installation &i) {
                // The model scan adds a set's name without looking for an equal entry, which gives
                // {D, D}. The sound scan in the next row does look.
                i.addSet("m4", "-- VTM Default --", {"v_m4.mdl"});
                i.installFromSet("m4", "-- VTM Default --", "v_m4.mdl", "models/v_m4.mdl");
            },
            {{"cur_vm4", "-- VTM Default --", Blue, D, {D, D}}}},
        Row{"SoundSetNamedLikeTheDefaultEntryIsNeitherAddedNorMatched",
            [](Installation &i) {
                // The name is already in the selector, so the sound scan skips the set, and
                // matching is skipped with it. The installed sounds then differ in length from the
                // defaults and end as Unknown, though they are exact copies of the set's.
                i.addSet("beretta", "-- VTM Default --", {"sound/fire.wav", "sound/sl_fire.wav"});
                i.installFromSet("beretta", "-- VTM Default --", "sound/fire.wav", "sound/beretta/fire.wav");
                i.installFromSet("beretta", "-- VTM Default --", "sound/sl_fire.wav", "sound/beretta/sl_fire.wav");
            },
            {{"cur_sberetta", "Unknown", Red, D, {D}}, {"cur_slberetta", "Unknown", Red, D, {D}}}},
        Row{"HiddenSetsPlainFilesAndDefaultSetInOtherCaseAreNoSets",
            [](Installation &i) {
                // The installed knife is a copy from the hidden set. As that set is not listed,
                // nothing can name the file and it ends as Unknown.
                i.addSet("knife", ".hidden", {"v_knife.mdl"});
                writeFile(i.P(), "knife/w_knife.mdl", "plain file");
                i.addSet("beretta", "vtm DEFAULT", {"v_beretta.mdl", "sound/fire.wav"});
                i.installFromSet("knife", ".hidden", "v_knife.mdl", "models/v_knife.mdl");
            },
            {{"cur_vknife", "Unknown", Red, D, {D}},
             {"cur_wknife", "VTM Default", Green, D, {D}},
             {"cur_vberetta", "VTM Default", Green, D, {D}},
             {"cur_sberetta", "VTM Default", Green, D, {D}}}},
        Row{"FileNamesInAnyCaseArePresent",
            [](Installation &i) {
                i.addSet("knife", "Caps", {"V_KNIFE.MDL", "Sound/FIRE.WAV"});
                i.installFromSet("knife", "Caps", "V_KNIFE.MDL", "models/v_knife.mdl");
                i.addSet("m4", "lower", {"p_m4.mdl", "sound/fire.wav"});
                // The default files must go first. On a case-sensitive file system P_M4.MDL and
                // sound/M4 would otherwise stand beside p_m4.mdl and sound/m4, and look-up could
                // find the default instead of the copy.
                removeFile(i.modModel("p_m4.mdl"));
                QDir(i.M() + "sound/m4").removeRecursively();
                i.installFromSet("m4", "lower", "p_m4.mdl", "models/P_M4.MDL");
                i.installFromSet("m4", "lower", "sound/fire.wav", "sound/M4/Fire.Wav");
            },
            {{"cur_vknife", "Caps", Blue, "Caps", {D, "Caps"}},
             {"cur_pm4", "lower", Blue, "lower", {D, "lower"}},
             {"cur_vm4", "VTM Default", Green, D, {D}},
             {"cur_sm4", "lower", Blue, "lower", {D, "lower"}}}},
        Row{"AkimboFilesAreScannedInTheBerettaFolder",
            [](Installation &i) {
                // Akimbo models have slots of their own but live in the beretta sets, so
                // v_akimbob.mdl fills cur_vab. The w_knife.mdl is a stray: a file counts only for
                // the slots served by its folder, so cur_wknife is not offered "duo".
                i.addSet("beretta", "duo", {"v_beretta.mdl", "v_akimbob.mdl", "w_knife.mdl"});
                i.installFromSet("beretta", "duo", "v_akimbob.mdl", "models/v_akimbob.mdl");
            },
            {{"cur_vberetta", "VTM Default", Green, D, {D, "duo"}},
             {"cur_vab", "duo", Blue, "duo", {D, "duo"}},
             {"cur_pab", "VTM Default", Green, D, {D}},
             {"cur_wknife", "VTM Default", Green, D, {D}}}},
        Row{"CompanionAloneIsOfferedNowhere",
            [](Installation &i) { i.addSet("knife", "tonly", {"w_knifeT.mdl"}); },
            {{"cur_wknife", "VTM Default", Green, D, {D}}}},
        Row{"RegularAndSilencedSounds",
            [](Installation &i) {
                // Regular and silenced sounds are separate slots, each matched on its own file.
                i.addSet("beretta", "loud", {"sound/fire.wav", "sound/sl_fire.wav"});
                i.installFromSet("beretta", "loud", "sound/fire.wav", "sound/beretta/fire.wav");
                i.installFromSet("beretta", "loud", "sound/sl_fire.wav", "sound/beretta/sl_fire.wav");
                i.addSet("anaconda", "loud", {"sound/fire.wav", "sound/sl_fire.wav"});
                // A set with only sl_fire.wav is offered in the silenced selector and not in the
                // regular one: cur_slmp5 gains "hush", cur_smp5 does not. The same file in a
                // shotgun set leaves cur_sshotgun without an entry.
                i.addSet("mp5", "hush", {"sound/sl_fire.wav"});
                i.addSet("shotgun", "hush", {"sound/sl_fire.wav"});
                i.addSet("msg90", "snipe", {"sound/fire.wav"});
                // Here too the folder names differ: sets under "msg90" go to the game's
                // "sound/sniper".
                i.installFromSet("msg90", "snipe", "sound/fire.wav", "sound/sniper/fire.wav");
            },
            {{"cur_sberetta", "loud", Blue, "loud", {D, "loud"}},
             {"cur_slberetta", "loud", Blue, "loud", {D, "loud"}},
             {"cur_sanaconda", "VTM Default", Green, D, {D, "loud"}},
             {"cur_smp5", "VTM Default", Green, D, {D}},
             {"cur_slmp5", "VTM Default", Green, D, {D, "hush"}},
             {"cur_sshotgun", "VTM Default", Green, D, {D}},
             {"cur_smsg90", "snipe", Blue, "snipe", {D, "snipe"}},
             {"cur_vberetta", "VTM Default", Green, D, {D}}}},
        Row{"SoundWithOtherTimeOrLength",
            [](Installation &i) {
                i.addSet("m4", "x", {"sound/fire.wav"});
                i.installFromSet("m4", "x", "sound/fire.wav", "sound/m4/fire.wav");
                setTime(i.M() + "sound/m4/fire.wav", kBaseTime + 2000);
                i.addSet("mp5", "y", {"sound/fire.wav"});
                i.installFromSet("mp5", "y", "sound/fire.wav", "sound/mp5/fire.wav");
                // The counterpart to the m4 case above: there the time is changed and the length
                // kept, here a wave of another length is written. Either difference alone prevents
                // a match.
                writeFile(i.M(), "sound/mp5/fire.wav", tree::makeWave(50), kBaseTime + 1000);
            },
            {{"cur_sm4", "Unknown", Red, D, {D, "x"}}, {"cur_smp5", "Unknown", Red, D, {D, "y"}}}},
        Row{"SoundSelectorShowsEntryZeroEvenBeforeTheDefault",
            [](Installation &i) {
                // Entries are sorted and "!" comes before "-", so the default entry moves to index
                // 1. With a default label a sound selector still shows index 0, here "!bang",
                // while a model selector looks for the default entry itself.
                i.addSet("beretta", "!bang", {"sound/fire.wav", "v_beretta.mdl"});
            },
            {{"cur_sberetta", "VTM Default", Green, "!bang", {"!bang", D}},
             {"cur_vberetta", "VTM Default", Green, D, {"!bang", D}}}},
        Row{"NoModOrSoundFolder",
            [](Installation &i) {
                // Every installed file is now missing, so labels turn red. The selectors still
                // offer mac-10, as offers come from the program folder alone.
                QDir(i.M() + "models").removeRecursively();
                QDir(i.M() + "sound").removeRecursively();
                i.addSet("m4", "mac-10", {"v_m4.mdl", "sound/fire.wav"});
            },
            {{"cur_vknife", "Unknown", Red, D}, {"cur_vm4", "Unknown", Red, D, {D, "mac-10"}}, {"cur_sm4", "Unknown", Red, D, {D, "mac-10"}}}}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

TEST(SoundScan, TieGoesToTheLastInListingOrder)
{
    ScanFixture f;
    // Deliberately unsorted and in mixed case, so that creation order, sorted order and the order
    // of the folder listing are unlikely to coincide.
    const QStringList names = {"m", "b", "x", "a", "Q", "k"};
    for (const QString &n : names)
        f.inst.addSet("mp5", n, {"sound/fire.wav"}, 2000);
    f.inst.installFromSet("mp5", "m", "sound/fire.wav", "sound/mp5/fire.wav");
    QStringList listed;
    // The expected winner is taken from the same unsorted listing the sound scan walks, because
    // the file system decides that order. The filter drops the default set. Model sets are visited
    // in sorted order instead, so their ties have a fixed winner.
    for (const QString &n : fs::list(f.inst.P() + "mp5/", fs::Filter::Directory))
        if (names.contains(n))
            listed.append(n);
    scanAll(f.session);
    EXPECT_EQ(f.board.caption(f.slot("cur_smp5")), listed.last());
    EXPECT_EQ(f.board.selectedText(f.slot("cur_smp5")), listed.last());
    // The selector sorts its entries without regard to case whatever order they were added in, so
    // this list is fixed even though the winner is not.
    EXPECT_EQ(f.entries("cur_smp5"), QStringList({D, "a", "b", "k", "m", "Q", "x"}));
}

TEST(SoundScan, NameAlreadyOfferedInAnotherCaseIsNotAddedAgain)
{
    ScanFixture f;
    f.inst.addSet("m4", "Loud", {"sound/fire.wav"});
    f.inst.installFromSet("m4", "Loud", "sound/fire.wav", "sound/m4/fire.wav");
    // A second spelling of the name: the selector keeps one entry and it is not matched.
    offerSetSounds(f.session, "m4", "Loud");
    EXPECT_EQ(f.board.caption(f.slot("cur_sm4")), "Loud");
    // Puts the label back so that a match in the second call would show as a change, whichever
    // spelling it wrote.
    f.board.setLabel(f.slot("cur_sm4"), kDefaultCaption, LabelColour::Green);
    offerSetSounds(f.session, "m4", "LOUD");
    EXPECT_EQ(f.entries("cur_sm4"), QStringList({D, "Loud"}));
    EXPECT_EQ(f.board.caption(f.slot("cur_sm4")), kDefaultCaption);
}

TEST(ModelScan, StatusTextsOnePerSetAndAkimboAfterBeretta)
{
    ScanFixture f;
    f.inst.addSet("knife", "b", {"v_knife.mdl"});
    f.inst.addSet("knife", "a", {});
    f.inst.addSet("beretta", "c", {"v_akimbob.mdl"});
    f.inst.addSet("handcannon", "d", {"v_cannon.mdl"});
    scanModelSets(f.session);
    // Knife appears twice because set "a" is announced even though it holds no files. One beretta
    // set yields two texts, as its folder is gone through again for the akimbo models. The default
    // sets add none.
    EXPECT_EQ(f.statuses, QStringList({"Scanning: Knife", "Scanning: Knife", "Scanning: Beretta",
                                       "Scanning: Akimbo Beretta", "Scanning: Hand Cannon"}));
    EXPECT_EQ(f.entries("cur_vhc"), QStringList({D, "d"}));
    EXPECT_EQ(f.entries("cur_vab"), QStringList({D, "c"}));
    EXPECT_EQ(f.entries("cur_vberetta"), QStringList({D}));
}

TEST(ModelScan, LabelMatchingModelsKeysAndTimes)
{
    ScanFixture f;
    f.inst.addSet("handcannon", "big", {"v_cannon.mdl", "p_cannon.mdl"});
    f.inst.installFromSet("handcannon", "big", "v_cannon.mdl", "models/v_cannon.mdl");
    f.inst.installFromSet("handcannon", "big", "p_cannon.mdl", "models/p_cannon.mdl");
    // Only the time is altered, so the p_ model fails on that alone while the v_ model still
    // matches.
    setTime(f.inst.modModel("p_cannon.mdl"), kBaseTime + 999);
    EXPECT_TRUE(modelTimeMatchesInstalled(f.session, "handcannon", "big", "v_cannon.mdl"));
    EXPECT_FALSE(modelTimeMatchesInstalled(f.session, "handcannon", "big", "p_cannon.mdl"));
    // The set has no w_cannon.mdl, and a file missing from the set counts as no match.
    EXPECT_FALSE(modelTimeMatchesInstalled(f.session, "handcannon", "big", "w_cannon.mdl"));

    // The set's name comes first here and the folder second, the reverse of
    // modelTimeMatchesInstalled. An unknown key changes nothing, and the folder name is accepted
    // in any letter case.
    labelMatchingModels(f.session, "big", "hc");  // the key is the folder, not the class code
    EXPECT_EQ(f.board.caption(f.slot("cur_vhc")), kDefaultCaption);
    labelMatchingModels(f.session, "big", "HandCannon");
    EXPECT_EQ(f.board.caption(f.slot("cur_vhc")), "big");
    EXPECT_EQ(f.board.colour(f.slot("cur_vhc")), LabelColour::Blue);
    // The altered p_ model keeps its default label: this step only names matches, and turning
    // labels to Unknown is left to markUnknownFiles.
    EXPECT_EQ(f.board.caption(f.slot("cur_phc")), kDefaultCaption);
}

// A set names a model slot only when the companions it carries are installed too: a
// model with another set's textures (or none) is a mixture. The companion counts in any
// letter case in the set, as Apply takes it; a set without one asks nothing of it. The
// start-up scan and the detection after a restore agree.
TEST(ModelScan, ASetNamesTheSlotOnlyWithItsCompanionsInstalled)
{
    for (const bool redetect : {false, true}) {
        SCOPED_TRACE(redetect ? "redetectLabels" : "scanAndDetect");
        ScanFixture f;
        // The v_ companion is spelled in capitals, the p_ companion is replaced in the game below,
        // and w_ has none, which gives one case each of present, wrong and not required.
        f.inst.addSet("m4", "gold", {"v_m4.mdl", "V_M4T.mdl", "p_m4.mdl", "p_m4t.mdl", "w_m4.mdl"});
        for (const char *file : {"v_m4.mdl", "p_m4.mdl", "w_m4.mdl"})
            f.inst.installFromSet("m4", "gold", file, QStringLiteral("models/") + file);
        f.inst.installFromSet("m4", "gold", "V_M4T.mdl", "models/v_m4t.mdl");
        writeSized(f.inst.M(), "models/p_m4t.mdl", 77);  // another set's textures
        // Runs in both passes, so redetectLabels starts from labels already set by a scan and has
        // to reach the same result.
        scanAll(f.session);
        if (redetect)
            redetectLabels(f.session);
        EXPECT_EQ(f.board.caption(f.slot("cur_vm4")), "gold");
        EXPECT_EQ(f.board.caption(f.slot("cur_wm4")), "gold");  // the set has no w_m4t.mdl
        // The p_ model itself is an exact copy; the 77-byte companion alone keeps "gold" off the
        // label and the selector on the default entry.
        EXPECT_NE(f.board.caption(f.slot("cur_pm4")), "gold");
        EXPECT_EQ(f.board.selectedText(f.slot("cur_pm4")), D);
    }
}

TEST(Detection, NothingInstalledMakesEveryLabelUnknown)
{
    ScanFixture f;
    QDir(f.inst.M()).removeRecursively();
    // Works on the green default labels left by the fixture, without a scan. Marking comes before
    // selecting, since selection reads the captions.
    markUnknownFiles(f.session);
    selectLabelledEntries(f.session);
    for (const Slot &slot : allSlots()) {
        EXPECT_EQ(f.board.caption(slot.index), kUnknownCaption) << slot.labelName().toStdString();
        EXPECT_EQ(f.board.colour(slot.index), LabelColour::Red);
        EXPECT_EQ(f.board.selectedIndex(slot.index), 0);
    }
    // The two detection steps together report a single text.
    EXPECT_EQ(f.statuses, QStringList({"Loading..."}));
}

TEST(Detection, CleanGameStaysDefaultAndSetNamesAreNeverUnknown)
{
    ScanFixture f;
    // A label naming a set keeps it, whatever the installed file is.
    writeSized(f.inst.M(), "models/v_akimbob.mdl", 3);
    // The entry has to exist before selectLabelledEntries can move the selector to it; entry and
    // label together stand in for what a scan would have left.
    f.board.addEntry(f.slot("cur_vab"), "duo");
    f.board.setLabel(f.slot("cur_vab"), "duo", LabelColour::Blue);
    // Looks only at labels still showing the default, so the 3-byte file does not turn "duo" into
    // Unknown.
    markUnknownFiles(f.session);
    selectLabelledEntries(f.session);
    for (const Slot &slot : allSlots()) {
        if (slot.labelName() == "cur_vab")
            continue;
        EXPECT_EQ(f.board.caption(slot.index), kDefaultCaption) << slot.labelName().toStdString();
        EXPECT_EQ(f.board.colour(slot.index), LabelColour::Green);
    }
    EXPECT_EQ(f.board.caption(f.slot("cur_vab")), "duo");
    EXPECT_EQ(f.board.selectedText(f.slot("cur_vab")), "duo");
}

TEST(Detection, CompareWithDefaultSetResults)
{
    ScanFixture f;
    // The file name comes first and the program's folder second. SameLength speaks of length only,
    // so a file with other contents but equal length also counts as default.
    EXPECT_EQ(compareWithDefaultSet(f.session, "v_akimbob.mdl", "beretta"), DefaultMatch::SameLength);
    EXPECT_EQ(compareWithDefaultSet(f.session, "FIRE.WAV", "shotgun"), DefaultMatch::SameLength);  // {M}sound/ithaca/
    writeSized(f.inst.M(), "sound/sniper/sl_fire.wav", 5);
    EXPECT_EQ(compareWithDefaultSet(f.session, "sl_fire.wav", "msg90"), DefaultMatch::DifferentLength);
    // Removal gives a result of its own, so callers can tell an absent file from one with another
    // length.
    removeFile(f.inst.modModel("p_357.mdl"));
    EXPECT_EQ(compareWithDefaultSet(f.session, "p_357.mdl", "anaconda"), DefaultMatch::InstalledMissing);
}
