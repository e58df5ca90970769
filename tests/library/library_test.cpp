// Adding sets from archives and folders: what goes where, what is refused, and that a
// refused, failed or cancelled add leaves nothing behind.
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "library/adder.h"
#include "library/offer.h"
#include "library/reader_process.h"
#include "startup/detection.h"
#include "startup/model_scan.h"
#include "startup/sound_scan.h"
#include "startup/scan_fixture.h"
#include "platform/staging.h"
#include "support/archives.h"
#include "support/corpus.h"
#include "support/tree.h"
#include "startup/sequence.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <ostream>


using namespace kt;
using namespace kt::library;
using kt::test::ArchiveItem;
using kt::test::file;
using kt::test::writeArchive;

namespace {

// A program folder with its class folders below a dot folder and a blank, and a
// downloads folder beside it.
class Library : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so a test doesn't run without
    // its temporary folder. The folder names carry a leading dot and a blank on purpose: code that
    // treats hidden parents or blanks specially fails throughout this fixture.
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path() + "/.local/share/My Games/";
        // P, like root and downloads, ends in a slash. The tests join paths by plain
        // concatenation, as in P + "m4/...", so dropping the slash would silently point them at
        // other places.
        P = root + "kitrack/";
        downloads = root + "Downloads/";
        QDir().mkpath(downloads);
        // Each class folder starts with a "VTM Default" set, as in an installed program. library()
        // filters that name out again, so the tests list just what an add put there.
        for (const QString &c : classFolders())
            tree::makeDirs(P, c + "/VTM Default");
    }

    // Inspects, groups, names after the proposal (or `name`) and adds.
    AddResult add(const QString &source, const QString &name = QString())
    {
        Inspection in = inspect(P, source);
        // A refused inspection becomes an AddResult carrying its error, so callers look at one
        // result whether the add failed while reading the archive or while writing the sets.
        if (!in.ok())
            return AddResult{{}, in.error, false, {}};
        QList<NewSet> sets = groupSets(in.plan);
        // The name is taken as given, without looking for a free one. Adding a second source under
        // the same name is therefore refused, and a test that adds twice must pass its own name
        // for one of them.
        nameSets(sets, name.isEmpty() ? in.plan.proposedName : name);
        // The inspection has to outlive this call: for a compressed tar it holds the files that
        // were unpacked during the first read, and they go when it is destroyed.
        return addSets(P, in, sets);
    }

    // Lists files below P, relative to it. Hidden files are included, so a staging folder with a
    // file left in it shows up as an unexpected entry, while empty folders do not appear. The list
    // is compared in order, so expected lists must be sorted, capitals before small letters.
    QStringList library() const
    {
        QStringList files = tree::allFiles(P);
        files.removeIf([](const QString &f) { return f.contains("VTM Default"); });
        return files;
    }

    // Holds the whole tree of one test and deletes it on destruction. GoogleTest makes a new
    // fixture object for each test, so no test sees sets added by another.
    QTemporaryDir temp;
    QString root, P, downloads;
};

// Makes contents that can be told apart by their tag: bytes("v") is a "v" followed by 100 "#"
// signs, 101 bytes. Entries that share a file name get different tags, which lets a test prove
// which of them landed where.
QByteArray bytes(const char *tag) { return QByteArray(tag) + QByteArray(100, '#'); }

}  // namespace

// ------------------------------------------------------------------ layouts

struct LayoutCase {
    const char *name;
    const char *archive;  // file name in Downloads
    const char *format;
    // The entries in archive order, with the letter case and folders a downloaded pack might have.
    // An entry missing from the expected list, such as a readme, is one the add must leave out.
    QList<ArchiveItem> items;
    QStringList expected;  // files below {P}, relative
    QStringList present;   // plain files below {P} before the add
};

// GoogleTest finds this overload through the type's namespace and uses it to print the parameter.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class Layouts : public Library, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layouts, SortsEveryFileIntoItsClassFolder)
{
    const LayoutCase &c = GetParam();
    const QString archive = downloads + c.archive;
    writeArchive(archive, c.format, c.items);
    // These files must exist before the free name is looked for, because they are what makes the
    // proposed name taken.
    for (const QString &f : c.present)
        tree::writeFile(P, f, "in the way");
    // Named as the add window proposes: the first free name.
    Inspection in = inspect(P, archive);
    ASSERT_TRUE(in.ok()) << in.error.toStdString();
    QList<NewSet> sets = groupSets(in.plan);
    // Unlike add(), this moves on to a free name. With a plain file at "m4/Desert M4", the base
    // becomes "Desert M4 (2)", while with nothing in the way the proposal is kept.
    nameSets(sets, firstFreeBase(P, sets, in.plan.proposedName));
    const AddResult r = addSets(P, in, sets);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    QStringList expected = c.expected + c.present;
    // The cases list their files in reading order, and the files already present are appended, so
    // the joined list is sorted before it is compared with library().
    expected.sort();
    EXPECT_EQ(library(), expected);
    // Every file keeps its bytes and the archive's time.
    for (const ArchiveItem &item : c.items) {
        for (const QString &f : c.expected) {
            // An entry is paired with its added copy by file name and contents. Letter case is
            // ignored because names are lowered on the way in: "w_m4T.mdl" ends up as "w_m4t.mdl"
            // and must carry its own time, 1650000100. The contents are needed because two
            // variants both hold a "v_m4.mdl", which may have different times.
            if (item.kind == ArchiveItem::File &&
                f.section('/', -1).compare(item.path.section('/', -1), Qt::CaseInsensitive) == 0 &&
                tree::readFile(P + f) == item.content) {
                EXPECT_EQ(tree::mtimeOf(P + f), item.mtime) << f.toStdString();
            }
        }
    }
}

// Each case becomes a test of its own, named after its first field, so the names must be unique
// and made of letters, digits and underscores. The expected lists show the rules: names are
// lowered, sounds go below "sound/", and files beside the variant folders are copied into each
// variant. In "variants_zip", two models, one w_m4.mdl and one fire.wav thus become six files. In
// "nested_variants_zip" the outer folder Gold takes the plain name "Pack" and the inner one
// becomes "Pack - Dark".
INSTANTIATE_TEST_SUITE_P(
    Archives, Layouts,
    ::testing::Values(
        LayoutCase{"flat_zip", "Desert M4.zip", "zip",
                   {file("v_m4.mdl", bytes("v")), file("w_m4T.mdl", bytes("wt"), 1650000100),
                    file("V_M4T.MDL", bytes("vt")), file("p_m4_nvt.mdl", bytes("nvt")),
                    file("fire.wav", bytes("s")), file("readme.txt", "read me")},
                   {"m4/Desert M4/v_m4.mdl", "m4/Desert M4/w_m4t.mdl", "m4/Desert M4/v_m4t.mdl",
                    "m4/Desert M4/p_m4_nvt.mdl", "m4/Desert M4/sound/fire.wav"}},
        LayoutCase{"nested_mixed_case_targz", "Chrome.tar.gz", "tar.gz",
                   {file("Chrome/models/V_Beretta.MDL", bytes("vb")), file("Chrome/models/v_AKIMBOB.mdl", bytes("va")),
                    file("Chrome/Sprites/WEAPON_BERETTA.TXT", bytes("hud")),
                    file("Chrome/models/Sound/SL_FIRE.WAV", bytes("sl"))},
                   {"beretta/Chrome/v_beretta.mdl", "beretta/Chrome/v_akimbob.mdl",
                    "beretta/Chrome/sprites/weapon_beretta.txt", "beretta/Chrome/sound/sl_fire.wav"}},
        LayoutCase{"sound_folders_7z", "loud.7z", "7z",
                   {file("sound/m4/fire.wav", bytes("m4")), file("sound/sniper/sl_fire.wav", bytes("sn"))},
                   {"m4/loud/sound/fire.wav", "msg90/loud/sound/sl_fire.wav"}},
        // A sound below two folders that name classes belongs to the nearer one.
        LayoutCase{"nearest_sound_folder_wins_zip", "Nested.zip", "zip",
                   {file("m4/extras/sniper/sl_fire.wav", bytes("sn"))},
                   {"msg90/Nested/sound/sl_fire.wav"}},
        // A plain file in the class folder holding the proposed name takes that name.
        LayoutCase{"plain_file_holds_the_name_zip", "Desert M4.zip", "zip",
                   {file("v_m4.mdl", bytes("v"))},
                   {"m4/Desert M4 (2)/v_m4.mdl"},
                   {"m4/Desert M4"}},
        LayoutCase{"pack_of_three_tarxz", "Pack.tar.xz", "tar.xz",
                   {file("knife/v_knife.mdl", bytes("k")), file("ithaca/v_ithaca.mdl", bytes("i")),
                    file("ithaca/fire.wav", bytes("if")), file("p_357.mdl", bytes("a"))},
                   {"knife/Pack/v_knife.mdl", "shotgun/Pack/v_ithaca.mdl", "shotgun/Pack/sound/fire.wav",
                    "anaconda/Pack/p_357.mdl"}},
        LayoutCase{"variants_zip", "Desert M4.zip", "zip",
                   {file("Desert M4/scope/v_m4.mdl", bytes("a")), file("Desert M4/no scope/v_m4.mdl", bytes("b")),
                    file("Desert M4/w_m4.mdl", bytes("w")), file("Desert M4/fire.wav", bytes("f"))},
                   {"m4/Desert M4 - scope/v_m4.mdl", "m4/Desert M4 - scope/w_m4.mdl",
                    "m4/Desert M4 - scope/sound/fire.wav", "m4/Desert M4 - no scope/v_m4.mdl",
                    "m4/Desert M4 - no scope/w_m4.mdl", "m4/Desert M4 - no scope/sound/fire.wav"}},
        LayoutCase{"variants_in_the_games_layout_zip", "Camo M4.zip", "zip",
                   {file("Camo M4/Desert/models/v_m4.mdl", bytes("vd")), file("Camo M4/Desert/models/w_m4.mdl", bytes("wd")),
                    file("Camo M4/Desert/sound/m4/fire.wav", bytes("sd")),
                    file("Camo M4/Woodland/models/v_m4.mdl", bytes("vw")),
                    file("Camo M4/Woodland/sound/m4/fire.wav", bytes("sw")), file("Camo M4/p_m4.mdl", bytes("p")),
                    file("Camo M4/Extras/p_m4_nv.mdl", bytes("nv")), file("Camo M4/readme.txt", "hi")},
                   {"m4/Camo M4 - Desert/v_m4.mdl", "m4/Camo M4 - Desert/w_m4.mdl", "m4/Camo M4 - Desert/sound/fire.wav",
                    "m4/Camo M4 - Desert/p_m4.mdl", "m4/Camo M4 - Woodland/v_m4.mdl",
                    "m4/Camo M4 - Woodland/sound/fire.wav", "m4/Camo M4 - Woodland/p_m4.mdl"}},
        LayoutCase{"variants_inside_a_models_folder_tar", "Pack.tar", "tar",
                   {file("Pack/models/Gold/v_m4.mdl", bytes("g")), file("Pack/models/Silver/v_m4.mdl", bytes("s")),
                    file("Pack/sound/m4/fire.wav", bytes("f"))},
                   {"m4/Pack - Gold/v_m4.mdl", "m4/Pack - Gold/sound/fire.wav", "m4/Pack - Silver/v_m4.mdl",
                    "m4/Pack - Silver/sound/fire.wav"}},
        // A variant folder inside another: each is a set of its own, a file belonging to
        // the nearest variant folder that holds it.
        LayoutCase{"nested_variants_zip", "Pack.zip", "zip",
                   {file("Pack/Gold/v_m4.mdl", bytes("gold")), file("Pack/Gold/Dark/v_m4.mdl", bytes("dark")),
                    file("Pack/Gold/Dark/p_m4.mdl", bytes("dark p"))},
                   {"m4/Pack/v_m4.mdl", "m4/Pack - Dark/v_m4.mdl", "m4/Pack - Dark/p_m4.mdl"}},
        LayoutCase{"models_beside_sound_tarbz2", "mp5 set.tar.bz2", "tar.bz2",
                   {file("stuff/v_hkmp5.mdl", bytes("v")), file("stuff/sound/fire.wav", bytes("f"))},
                   {"mp5/mp5 set/v_hkmp5.mdl", "mp5/mp5 set/sound/fire.wav"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Library, AddsAPlainFolderAndKeepsItsTimes)
{
    // The set is named after the folder itself, the "Models" level disappears and the file name is
    // lowered. The explicit time, 1640000000, lies well in the past, so a copy stamped with the
    // current time can't match it by chance.
    tree::writeFile(downloads, "Blue Knife/Models/V_KNIFE.mdl", bytes("k"), 1640000000);
    tree::writeFile(downloads, "Blue Knife/notes.txt", "x");
    const AddResult r = add(downloads + "Blue Knife");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(library(), QStringList{"knife/Blue Knife/v_knife.mdl"});
    EXPECT_EQ(tree::mtimeOf(P + "knife/Blue Knife/v_knife.mdl"), 1640000000);
}

// A set's own picture (preview.png, .jpg or .webp in any letter case) goes with the sets
// whose files lie beside it or below it, one copy for each class; one beside no set's
// files, an empty one and one too large are left out, saying why.
TEST_F(Library, SetPicturesGoWithTheirSets)
{
    // PREVIEW.PNG lies above the Red, Blue and Knife folders, so it belongs to the sets of all
    // three. Red has a picture of its own as well and keeps both. Alone holds no set, and Blue's
    // own picture is empty, so these two are reported as skipped.
    writeArchive(downloads + "pack.tar.gz", "tar.gz",
                 {file("Pack/PREVIEW.PNG", bytes("p")), file("Pack/Red/models/v_m4.mdl", bytes("r")),
                  file("Pack/Red/preview.webp", bytes("w")), file("Pack/Blue/models/v_m4.mdl", bytes("b")),
                  file("Pack/Knife/v_knife.mdl", bytes("k")),
                  file("Alone/preview.jpg", bytes("a")), file("Pack/Blue/preview.jpg", QByteArray())});
    // The base name is given because the proposal would come from the archive's name, "pack" in
    // small letters. The two m4 variants get their folder name appended, while knife has one set
    // and keeps the plain "Pack".
    const AddResult r = add(downloads + "pack.tar.gz", "Pack");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(library(), (QStringList{"knife/Pack/preview.png", "knife/Pack/v_knife.mdl",
                                      "m4/Pack - Blue/preview.png", "m4/Pack - Blue/v_m4.mdl",
                                      "m4/Pack - Red/preview.png", "m4/Pack - Red/preview.webp",
                                      "m4/Pack - Red/v_m4.mdl"}));
    EXPECT_EQ(tree::readFile(P + "m4/Pack - Red/preview.webp"), bytes("w"));

    // add() doesn't hand back the plan, so the archive is inspected once more to see what was
    // skipped. That the sets exist by now makes no difference, as names are checked when adding.
    Inspection in = inspect(P, downloads + "pack.tar.gz");
    ASSERT_TRUE(in.ok());
    QStringList skipped;
    for (const Skipped &k : in.plan.skipped)
        skipped.append(k.path + ": " + k.reason);
    EXPECT_TRUE(skipped.contains("Alone/preview.jpg: a set picture with no set's files beside it")) << skipped.join("\n").toStdString();
    EXPECT_TRUE(skipped.contains("Pack/Blue/preview.jpg: " + kEmptyFile)) << skipped.join("\n").toStdString();
    // Counts placements, not files. The shared picture is placed once for knife and once for m4,
    // and Red's own once, which makes 3. Grouping then copies the m4 one into both variants, which
    // is why the library above holds four picture files.
    int captions = 0;
    for (const Placement &p : in.plan.placements)
        captions += p.slotCaption == kSetPictureCaption;
    EXPECT_EQ(captions, 3);  // the pack's picture once for each class, the variant's own

    // One byte over the limit, the smallest size that must be refused. The source is a plain
    // folder this time, and the model beside the picture keeps the inspection itself successful,
    // so the picture is the one thing skipped.
    tree::writeSized(downloads, "Big/preview.png", kMaxSetPictureBytes + 1);
    tree::writeFile(downloads, "Big/v_m4.mdl", bytes("m"));
    const Inspection big = inspect(P, downloads + "Big");
    ASSERT_TRUE(big.ok());
    ASSERT_EQ(big.plan.skipped.size(), 1);
    EXPECT_TRUE(big.plan.skipped[0].reason.startsWith("a set picture larger than"));
}

TEST_F(Library, ArchivesFromTheZipAnd7zProgramsAreRead)
{
    // GTEST_SKIP returns from the function it stands in, so this check has to stay in the test
    // body. In a helper it would leave the helper and let the test go on.
    for (const char *program : {"zip", "7z"})
        if (!kt::test::haveProgram(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    const QString src = temp.path() + "/src/";
    tree::writeFile(src, "M4 Gold/v_m4.mdl", bytes("g"), 1630000000);
    // The program runs inside src, so the entries are stored as "M4 Gold/v_m4.mdl" and not with
    // the path of the temporary folder.
    ASSERT_EQ(kt::test::runProgram("zip", {"-q", "-r", downloads + "gold.zip", "M4 Gold"}, src), 0);
    ASSERT_EQ(kt::test::runProgram("7z", {"a", "-bd", downloads + "gold.7z", "M4 Gold"}, src), 0);
    ASSERT_TRUE(add(downloads + "gold.zip").ok());
    // Both archives propose the name "gold", which the zip has taken by now. The second add needs
    // a name of its own or it would be refused.
    const AddResult second = add(downloads + "gold.7z", "M4 Gold 7z");
    ASSERT_TRUE(second.ok()) << second.error.toStdString();
    EXPECT_EQ(library(), (QStringList{"m4/M4 Gold 7z/v_m4.mdl", "m4/gold/v_m4.mdl"}));
    EXPECT_EQ(tree::mtimeOf(P + "m4/M4 Gold 7z/v_m4.mdl"), 1630000000);
}

TEST_F(Library, ASoundNothingPlacesWaitsForItsClass)
{
    // Neither sound says which class it belongs to: one lies at the top and the other in "extra",
    // which names no class. Both are kept in the plan with an empty class folder, and groupSets()
    // leaves such placements out.
    writeArchive(downloads + "bang.zip", "zip", {file("fire.wav", bytes("f")), file("extra/sl_fire.wav", bytes("s"))});
    Inspection in = inspect(P, downloads + "bang.zip");
    ASSERT_TRUE(in.ok());
    ASSERT_EQ(in.plan.placements.size(), 2);
    for (const Placement &p : in.plan.placements)
        EXPECT_TRUE(p.classFolder.isEmpty());
    EXPECT_TRUE(groupSets(in.plan).isEmpty());
    // Only classes with the slot are offered: every class with sounds, four with silenced ones.
    EXPECT_EQ(soundChoices(in.plan.placements[0]).size(), 8);
    EXPECT_EQ(soundChoices(in.plan.placements[1]),
              (QStringList{"beretta", "mp5", "msg90", "50cal"}));
    // Changes the placement inside the plan, so the sets must be grouped afterwards. The second
    // sound stays without a class and is left out, which is why the library ends up with a single
    // file.
    placeSound(in.plan.placements[0], "handcannon");
    QList<NewSet> sets = groupSets(in.plan);
    nameSets(sets, "Bang");
    ASSERT_TRUE(addSets(P, in, sets).ok());
    EXPECT_EQ(library(), QStringList{"handcannon/Bang/sound/fire.wav"});
}

TEST_F(Library, DosNamesEmptyGameFilesAndSecondEntriesAreToldApart)
{
    if (!kt::test::haveProgram("zip"))
        GTEST_SKIP() << "zip is not installed (scripts/setup installs it)";
    // A name in the DOS code page, as zip programs write it without the UTF-8 mark.
    const QString src = temp.path() + "/src/";
    // "GrXn" stands in for the real name until the archive is made. The byte put in its place
    // later must not change the length, or the offsets and name lengths stored in the zip would no
    // longer fit.
    tree::writeFile(src, "GrXn/v_m4.mdl", bytes("v"));
    tree::writeFile(src, "GrXn/w_m4.mdl", "");
    ASSERT_EQ(kt::test::runProgram("zip", {"-q", "-r", downloads + "dos.zip", "GrXn"}, src), 0);
    QByteArray zip = tree::readFile(downloads + "dos.zip");
    // Replaces the name wherever it occurs, in the local headers and in the central directory, so
    // the two still agree. Byte 0x81 is "ü" in code page 437, and on its own it is not valid
    // UTF-8, so the reader has to fall back to the DOS code page to get "Grün".
    zip.replace("GrXn", "Gr\x81n");
    tree::writeFile(downloads, "dos.zip", zip);
    Inspection in = inspect(P, downloads + "dos.zip");
    ASSERT_TRUE(in.ok()) << in.error.toStdString();
    ASSERT_EQ(in.plan.placements.size(), 1);
    // A placement refers to its entry by index into plan.entries, where the path is kept as the
    // archive wrote it, after decoding. Lowering and sorting affect the target, not this path.
    EXPECT_EQ(in.plan.entries[in.plan.placements[0].entry].path, QString::fromUtf8("Grün/v_m4.mdl"));
    // The empty model is skipped and said so.
    bool emptyTold = false;
    for (const Skipped &sk : in.plan.skipped)
        emptyTold = emptyTold || (sk.path == QString::fromUtf8("Grün/w_m4.mdl") && sk.reason == kEmptyFile);
    EXPECT_TRUE(emptyTold);

    // An entry twice: the first counts, the second is reported.
    writeArchive(downloads + "twice.tar", "tar", {file("v_knife.mdl", bytes("1")), file("./v_knife.mdl", bytes("2"))});
    in = inspect(P, downloads + "twice.tar");
    ASSERT_TRUE(in.ok()) << in.error.toStdString();
    // "./v_knife.mdl" and "v_knife.mdl" are the same path once the dot folder is dropped, so the
    // second entry counts as a repeat although the stored names differ.
    ASSERT_EQ(in.plan.skipped.size(), 1);
    EXPECT_EQ(in.plan.skipped[0].reason, kSecondEntry);
    QList<NewSet> sets = groupSets(in.plan);
    nameSets(sets, "Twice");
    ASSERT_TRUE(addSets(P, in, sets).ok());
    EXPECT_EQ(tree::readFile(P + "knife/Twice/v_knife.mdl"), bytes("1"));
}

// ------------------------------------------------------------------ names

TEST(SetNames, AreCheckedLikeTheModelDialogsNames)
{
    // checkSetName() returns the reason for a refusal, or an empty string for a usable name. The
    // list covers path separators, dots at either end or doubled, blanks at either end, control
    // characters, characters that Windows forbids in file names, and the entries every selector
    // already has, in any letter case.
    for (const char *bad : {"", "  ", "a/b", "a\\b", "..", "x..y", ".hidden", "VTM Default", "vtm default", " lead",
                            "tab\there", "a:b", "why?", "star*", "\"q\"", "<a>", "a|b", "dot.",
                            "-- VTM Default --", "-- original --", "trailing "})
        EXPECT_FALSE(checkSetName(QString::fromUtf8(bad)).isEmpty()) << bad;
    // These lie just inside the rules: one dot within a name is fine while "x..y" is not, and "--
    // VTM Default" without its closing dashes is no longer the reserved entry.
    for (const char *good : {"Desert M4", "mac-10", "-- VTM Default", "Gewehr ü (2)", "a.b"})
        EXPECT_TRUE(checkSetName(QString::fromUtf8(good)).isEmpty()) << good;
}

TEST(SetNames, ProposalComesFromTheArchiveNameElseItsOneTopFolder)
{
    // The flag says whether the source is a folder. For an archive the ending goes first, both
    // parts of ".tar.gz" or ".part1.rar", then dots at the ends and forbidden characters. What is
    // left must pass as a set name: "VTM Default" doesn't, and with no entries to fall back on the
    // result is "New set".
    EXPECT_EQ(proposeName("Desert M4.tar.gz", false, {}), "Desert M4");
    EXPECT_EQ(proposeName(".hidden..zip", false, {}), "hidden");
    EXPECT_EQ(proposeName("Gold: Knife?.zip", false, {}), "Gold Knife");
    EXPECT_EQ(proposeName("Desert M4.part1.rar", false, {}), "Desert M4");
    EXPECT_EQ(proposeName("VTM Default.zip", false, {}), "New set");
    Entry top;
    top.kind = EntryKind::File;
    top.folders = {"Gold Knife"};
    top.name = "v_knife.mdl";
    // A usable archive name wins, however little it says. The top folder is asked only when the
    // archive name can't be used, as on the next line.
    EXPECT_EQ(proposeName("dl_1234.zip", false, {top}), "dl_1234");
    EXPECT_EQ(proposeName("VTM Default.zip", false, {top}), "Gold Knife");
    // A file outside any folder means the archive no longer has one top folder holding everything,
    // so "Gold Knife" can't speak for the whole and the general name is used.
    Entry loose = top;
    loose.folders = {};
    EXPECT_EQ(proposeName("VTM Default.zip", false, {top, loose}), "New set");
    // A folder has no archive ending to take off, so the part after the dot stays in the name.
    EXPECT_EQ(proposeName("My.Folder", true, {top}), "My.Folder");
}

TEST_F(Library, VariantNamesAreDecidedAndCheckedBeforeAnythingIsWritten)
{
    // Folder names that cannot be set names as they are: a trailing blank, two alike
    // in letter case, 300 bytes.
    const QString longName(300, 'x');
    // Each folder becomes a variant whose name is built from it. A tar can hold these names
    // although 300 bytes is more than common Linux file systems allow for one name, so the name
    // has to be cut before it is used for a folder.
    writeArchive(downloads + "Pack.tar", "tar",
                 {file("Pack/Desert /v_m4.mdl", bytes("a")), file("Pack/desert/v_m4.mdl", bytes("b")),
                  file("Pack/" + longName + "/v_m4.mdl", bytes("c"))});
    Inspection in = inspect(P, downloads + "Pack.tar");
    ASSERT_TRUE(in.ok()) << in.error.toStdString();
    QList<NewSet> sets = groupSets(in.plan);
    nameSets(sets, in.plan.proposedName);
    QStringList names;
    for (const NewSet &s : sets)
        names.append(s.name);
    // "Desert " loses its trailing blank and then differs from "desert" in letter case alone, so
    // it gets " (2)". The long name is cut to 64 characters, which makes 71 with "Pack - " in
    // front.
    EXPECT_EQ(names, (QStringList{"Pack - desert", "Pack - Desert (2)", "Pack - " + longName.left(64)}));
    EXPECT_EQ(checkSetNames(P, sets), QString());

    // A name refused, or two alike, stop the add before anything is written.
    sets[1].name = "PACK - DESERT";
    // Compared without regard to letter case, so "PACK - DESERT" collides with the first set's
    // "Pack - desert". Both belong to m4; the check is made for each class folder.
    EXPECT_TRUE(checkSetNames(P, sets).contains("Two new sets of the class folder m4")) << checkSetNames(P, sets).toStdString();
    // addSets() makes the same checks itself. A caller that skipped checkSetNames() is still
    // stopped, with the same message and before any staging.
    AddResult r = addSets(P, in, sets);
    EXPECT_TRUE(r.error.contains("Two new sets")) << r.error.toStdString();
    sets[1].name = "-- VTM Default --";
    r = addSets(P, in, sets);
    EXPECT_TRUE(r.error.contains("is an entry every selector has already")) << r.error.toStdString();
    EXPECT_TRUE(tree::allFiles(P + "m4").isEmpty());
}

TEST_F(Library, ATakenNameIsNeverMergedOrOverwritten)
{
    tree::writeFile(P, "m4/Desert M4/v_m4.mdl", "old");
    // Takes the name "(2)" with an empty folder in other letter case. A free name must take
    // neither form, even though a Linux file system would allow both folders side by side.
    tree::makeDirs(P, "m4/desert m4 (2)");
    writeArchive(downloads + "Desert M4.zip", "zip", {file("v_m4.mdl", bytes("new"))});
    // Refused as it is, in any letter case.
    const AddResult refused = add(downloads + "Desert M4.zip", "DESERT M4");
    EXPECT_FALSE(refused.ok());
    // The error has to say why the add stopped, and the old model's contents are checked next: a
    // merge would have replaced "old" with "new" while the folder still looked the same.
    EXPECT_TRUE(refused.error.contains("never merged or overwritten")) << refused.error.toStdString();
    EXPECT_EQ(tree::readFile(P + "m4/Desert M4/v_m4.mdl"), "old");
    // The first free "name (N)".
    Inspection in = inspect(P, downloads + "Desert M4.zip");
    // "Desert M4" is taken by the set, and "Desert M4 (2)" by the empty folder once letter case is
    // ignored, so 3 is the first number left. Looking for a name creates nothing, as the listing
    // on the next line shows.
    EXPECT_EQ(firstFreeBase(P, groupSets(in.plan), "Desert M4"), "Desert M4 (3)");
    EXPECT_EQ(library(), QStringList{"m4/Desert M4/v_m4.mdl"});
}

// ------------------------------------------------------------------ hostile archives

struct HostileCase {
    const char *name;
    const char *archive;
    const char *format;
    // A path may hold "{root}", which the test replaces with the fixture's own folder. The cases
    // are built before any temporary folder exists, so they can't contain the real path.
    QList<ArchiveItem> items;
    const char *message;    // part of the error; empty: the add succeeds
    QStringList expected;   // library files after the add
};

void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

class Hostile : public Library, public ::testing::WithParamInterface<HostileCase> {};

ArchiveItem linkItem(const QString &path, const QString &target)
{
    ArchiveItem i;
    i.kind = ArchiveItem::Symlink;
    i.path = path;
    i.linkTarget = target;
    return i;
}

TEST_P(Hostile, EntryPathsLeadNowhereAndRefusalsLeaveNothing)
{
    const HostileCase &c = GetParam();
    const QString archive = downloads + c.archive;
    QList<ArchiveItem> items = c.items;
    // Turns "{root}x/w_m4.mdl" into a true absolute path inside the temporary tree. An add that
    // followed the path would write there, where the comparison of all files can see it.
    for (ArchiveItem &i : items)
        i.path.replace("{root}", root);
    writeArchive(archive, c.format, items);
    // Taken after the archive is written, so the archive itself is part of the picture. Whatever
    // differs afterwards was done by the add.
    const QStringList outside = tree::allFiles(temp.path());
    const AddResult r = add(archive);
    if (QByteArray(c.message).isEmpty()) {
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
    } else {
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.message))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.archive))) << "names the archive: " << r.error.toStdString();
    }
    EXPECT_EQ(library(), c.expected);
    // Nothing anywhere else, hidden staging folders included.
    QStringList now = tree::allFiles(temp.path());
    for (const QString &f : c.expected)
        now.removeAll(".local/share/My Games/kitrack/" + f);
    // Takes the expected files out of the new listing and wants the earlier one back. This catches
    // files written outside the program folder, files left in hidden folders, and an archive that
    // was deleted.
    EXPECT_EQ(now, outside);
}

// In the first case the files are still added, because an entry is placed by its file name and
// class and its folders don't steer the target: "../../v_m4.mdl" becomes "m4/evil/v_m4.mdl".
// Backslashes count as separators too. Symbolic links are not taken as game files whatever they
// are called, so an archive of links ends with the same message as an empty one.
INSTANTIATE_TEST_SUITE_P(
    Archives, Hostile,
    ::testing::Values(
        HostileCase{"dot_dot_and_absolute", "evil.tar", "tar",
                    {file("../../v_m4.mdl", bytes("a")), file("{root}x/w_m4.mdl", bytes("b")),
                     file("C:\\Games\\..\\p_m4.mdl", bytes("c"))},
                    "",
                    {"m4/evil/p_m4.mdl", "m4/evil/v_m4.mdl", "m4/evil/w_m4.mdl"}},
        HostileCase{"link_named_like_a_model", "link.tar.gz", "tar.gz",
                    {linkItem("v_m4.mdl", "/etc/passwd"), linkItem("sound/fire.wav", "{root}")},
                    "has the name of a game file", {}},
        HostileCase{"only_unrecognised_files", "docs.zip", "zip",
                    {file("readme.txt", "hi"), file("pics/shot.jpg", "jpg")}, "has the name of a game file", {}},
        HostileCase{"empty_archive", "empty.zip", "zip", {}, "has the name of a game file", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Library, AZeroFileOfTwoGibibytesIsRefusedBeforeAnythingIsWritten)
{
    // 2 GiB of zeros deflate to a few MB; written by streaming, never held in memory.
    ArchiveItem bomb;
    bomb.path = "v_m4.mdl";
    // Exactly 2147483648 bytes, twice the real limit of 1 GiB for one file. The small model comes
    // first in the archive, so the refusal must also keep an entry that is fine by itself from
    // being written.
    bomb.zeros = qint64(2) << 30;
    writeArchive(downloads + "bomb.zip", "zip-fast", {file("w_m4.mdl", bytes("w")), bomb});
    // Makes sure the zeros really were compressed. An archive of 2 GiB would also be refused, but
    // then the test would no longer show that the unpacked size is what counts.
    ASSERT_LT(QFileInfo(downloads + "bomb.zip").size(), qint64(20) << 20);
    const AddResult r = add(downloads + "bomb.zip");
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("\"bomb.zip\" is too large")) << r.error.toStdString();
    EXPECT_TRUE(library().isEmpty());
    EXPECT_TRUE(tree::allFiles(P + "m4").isEmpty());
}

// The add's limits on a file's size, the bytes unpacked and the entries, each at the
// limit (added whole) and one above it (refused, nothing written), in an archive read
// once (tar) and in one read in two passes (zip). Small limits stand in for 1 GiB,
// 4 GiB and 100,000.
TEST_F(Library, SizeAndEntryLimitsAtTheLimitAndOneAbove)
{
    struct Case {
        const char *name;
        qint64 fileBytes, totalBytes;
        int entries;
        QList<ArchiveItem> items;
        const char *refusal;  // empty: added
    };
    // Makes n one-byte text files, f0.txt onwards. They are not game files, so they show that
    // entries count towards the limit even when they are never added.
    auto others = [](int n) {
        QList<ArchiveItem> out;
        for (int i = 0; i < n; ++i)
            out.append(file(QString("f%1.txt").arg(i), "x"));
        return out;
    };
    // Each pair moves one limit and keeps the others far away, so a refusal can come from that
    // limit alone. 4096 + 4096 bytes is exactly 8192, and 4096 + 4097 is one too many; the readme
    // counts although it isn't added. With the model, 9 other files make 10 entries and 10 make
    // 11. The total counts file contents, not tar headers or padding, or the case at the limit
    // would fail as a tar.
    const Case cases[] = {
        {"a file at the size limit", 4096, 1 << 20, 100, {file("v_m4.mdl", QByteArray(4096, 'v'))}, ""},
        {"a file a byte above it", 4096, 1 << 20, 100, {file("v_m4.mdl", QByteArray(4097, 'v'))}, "is too large"},
        {"the bytes unpacked at the limit", 1 << 20, 8192, 100,
         {file("v_m4.mdl", QByteArray(4096, 'v')), file("readme.txt", QByteArray(4096, 'r'))}, ""},
        {"a byte above it", 1 << 20, 8192, 100,
         {file("v_m4.mdl", QByteArray(4096, 'v')), file("readme.txt", QByteArray(4097, 'r'))}, "is too large"},
        {"entries at the limit", 1 << 20, 1 << 20, 10, others(9) << file("v_m4.mdl", bytes("v")), ""},
        {"one entry above it", 1 << 20, 1 << 20, 10, others(10) << file("v_m4.mdl", bytes("v")), "entries"},
    };
    for (const char *format : {"tar", "zip"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(format) + ": " + c.name);
            const QString archive = downloads + "limits." + format;
            writeArchive(archive, format, c.items);
            Limits limits;
            limits.maxFileBytes = c.fileBytes;
            limits.maxTotalBytes = c.totalBytes;
            limits.maxEntries = c.entries;
            // Spelt out here because add() has no way to pass limits. They are given to inspect();
            // addSets() gets just the inspection, so the result must hold whether the limit is hit
            // in the first stage or the second.
            Inspection in = inspect(P, archive, {}, limits);
            AddResult r;
            if (in.ok()) {
                QList<NewSet> sets = groupSets(in.plan);
                nameSets(sets, "Limits");
                r = addSets(P, in, sets);
            } else {
                r.error = in.error;
            }
            in = Inspection{};
            if (*c.refusal == 0) {
                EXPECT_TRUE(r.ok()) << r.error.toStdString();
                EXPECT_EQ(library(), QStringList{"m4/Limits/v_m4.mdl"});
                for (const ArchiveItem &item : c.items)
                    if (item.path == "v_m4.mdl")
                        EXPECT_EQ(tree::readFile(P + "m4/Limits/v_m4.mdl"), item.content);
            } else {
                EXPECT_TRUE(r.error.contains(c.refusal) && r.error.contains("limits.")) << r.error.toStdString();
                EXPECT_TRUE(library().isEmpty());
            }
            // All cases use the set name "Limits". Without this the next one would be refused
            // because the name is taken, not because of its limit.
            fs::removeTree(P + "m4/Limits");
        }
    }
}

TEST_F(Library, PasswordDamageAndStrangeFilesGiveMessagesNamingTheArchive)
{
    if (!kt::test::haveProgram("zip"))
        GTEST_SKIP() << "zip is not installed (scripts/setup installs it)";
    const QString src = temp.path() + "/src/";
    tree::writeFile(src, "v_m4.mdl", bytes("secret"));
    ASSERT_EQ(kt::test::runProgram("zip", {"-q", "-P", "pw", downloads + "locked.zip", "v_m4.mdl"}, src), 0);

    QList<ArchiveItem> items;
    // Forty folders of 20000 bytes each give the archive enough length that half of it still holds
    // whole entries. The reader then has good files in hand when it meets the damage, and none of
    // them may stay.
    for (int i = 0; i < 40; ++i)
        items.append(file(QString("set/v_m4_%1/v_m4.mdl").arg(i), QByteArray(20000, char('a' + i % 26))));
    writeArchive(downloads + "whole.tar.gz", "tar.gz", items);
    QByteArray whole = tree::readFile(downloads + "whole.tar.gz");
    tree::writeFile(downloads, "cut.tar.gz", whole.left(whole.size() / 2));
    writeArchive(downloads + "whole.zip", "zip", items);
    whole = tree::readFile(downloads + "whole.zip");
    // A zip keeps its central directory at the end, so the first half has none. It must still be
    // reported as incomplete and not as something that isn't an archive, unlike the text file
    // below.
    tree::writeFile(downloads, "cut.zip", whole.left(whole.size() / 2));
    tree::writeFile(downloads, "notes.zip", "this is just text, not an archive\n");

    // Each message must hold both the reason and the archive's name. "missing.zip" is never
    // written, so it covers a source that can't be opened at all.
    const std::pair<const char *, const char *> cases[] = {
        {"locked.zip", "is password-protected"},
        {"cut.tar.gz", "is damaged or incomplete"},
        {"cut.zip", "is damaged or incomplete"},
        {"notes.zip", "is not an archive"},
        {"missing.zip", "Cannot open"},
    };
    for (const auto &[name, message] : cases) {
        const AddResult r = add(downloads + name);
        EXPECT_FALSE(r.ok()) << name;
        EXPECT_TRUE(r.error.contains(message) && r.error.contains(name)) << name << ": " << r.error.toStdString();
    }
    EXPECT_TRUE(tree::allFiles(P + "m4").isEmpty());
}

// ------------------------------------------------------------------ damaged and lying archives

namespace {

// These helpers read and write at any offset, aligned or not, and in the byte order zip uses on
// any machine. They don't check the length, so the offset and the value's width must lie inside
// the array.
quint32 le32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
void setLe32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }

// A zip's first entry, as the zip program wrote it: where its data starts, and the
// places of its uncompressed size in the local and the central header.
struct ZipFirst {
    qsizetype data, localSize, centralSize;
};
ZipFirst zipFirst(const QByteArray &zip)
{
    // A local header has 30 fixed bytes, then the name and the extra field, whose lengths stand at
    // 26 and 28. With a 13-byte name and 28 extra bytes the data would start at 71. The unpacked
    // size is at 22 in the local header and at 24 in the central one. The first match for the
    // central signature must be the real header, so the data before it must not contain those four
    // bytes.
    const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    return {30 + le16(zip, 26) + le16(zip, 28), 22, central + 24};
}

}  // namespace

TEST_F(Library, DamagedAndLyingArchivesAreRefusedNamingArchiveAndEntry)
{
    for (const char *program : {"zip", "7z"})
        if (!kt::test::haveProgram(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    const QString src = temp.path() + "/src/";
    QByteArray model;
    // Gives each number from 0 to 999 once, in scattered order, each followed by a comma: 3890
    // bytes in all. The offsets and sizes used below depend on this length.
    for (int i = 0; i < 1000; ++i)
        model += QByteArray::number(i * 7919 % 1000) + ',';  // varied, so it deflates to something
    tree::writeFile(src, "Gold/v_m4.mdl", model);
    tree::writeFile(src, "Gold/w_m4.mdl", bytes("w"));
    // Runs the program inside src, so entries are stored as "Gold/...", and returns the finished
    // archive. EXPECT is used because the ASSERT macros need a function that returns void.
    auto make = [&](const QString &program, const QStringList &args, const QString &name) {
        EXPECT_EQ(kt::test::runProgram(program, args, src), 0) << name.toStdString();
        return tree::readFile(downloads + name);
    };

    struct Case {
        const char *archive;
        QByteArray bytes;
    };
    QList<Case> cases;
    // Stored data with one byte flipped: only the checksum tells.
    QByteArray zip = make("zip", {"-q", "-0", "-r", downloads + "stored.zip", "Gold/v_m4.mdl", "Gold/w_m4.mdl"}, "stored.zip");
    ZipFirst at = zipFirst(zip);
    QByteArray flipped = zip;
    // Byte 500 is well inside the model's 3890 bytes. With -0 the data lies in the zip as it is,
    // so flipping a bit changes one character and leaves sizes and structure intact.
    flipped[at.data + 500] = char(flipped[at.data + 500] ^ 0x20);
    cases.append({"flipped stored.zip", flipped});
    // The headers state more bytes than the entry holds.
    QByteArray shortEntry = zip;
    // Claims 7890 bytes for an entry of 3890. Both headers are changed alike, so the reader can't
    // notice by comparing them and has to find that the data runs out.
    setLe32(shortEntry, at.localSize, le32(zip, at.localSize) + 4000);
    setLe32(shortEntry, at.centralSize, le32(zip, at.centralSize) + 4000);
    cases.append({"short stored.zip", shortEntry});
    // A deflated entry that unpacks to more than its headers state.
    zip = make("zip", {"-q", "-r", downloads + "deflated.zip", "Gold/v_m4.mdl", "Gold/w_m4.mdl"}, "deflated.zip");
    // The offsets are worked out again because the compressed archive is shorter and its central
    // directory lies elsewhere. The positions from the stored zip would hit unrelated bytes.
    at = zipFirst(zip);
    setLe32(zip, at.localSize, 1000);
    setLe32(zip, at.centralSize, 1000);
    cases.append({"long deflated.zip", zip});
    // 7z, stored, one byte flipped.
    QByteArray sevenZip = make("7z", {"a", "-bd", "-mx=0", downloads + "stored.7z", "Gold/v_m4.mdl", "Gold/w_m4.mdl"},
                               "stored.7z");
    // Finds the model by 40 bytes of its own text, which avoids parsing the 7z headers. This works
    // because -mx=0 stores the data without compressing it.
    const qsizetype in7z = sevenZip.indexOf(model.mid(100, 40));
    ASSERT_GT(in7z, 0);
    sevenZip[in7z] = char(sevenZip[in7z] ^ 0x20);
    cases.append({"flipped stored.7z", sevenZip});

    for (const Case &c : cases) {
        tree::writeFile(downloads, c.archive, c.bytes);
        const AddResult r = add(downloads + c.archive, "Gold");
        EXPECT_FALSE(r.ok()) << c.archive;
        // The error must name the archive and also the entry that failed. The model is the damaged
        // one each time; w_m4.mdl is intact and must not be blamed or left behind.
        EXPECT_TRUE(r.error.contains(QString("\"%1\" is damaged or incomplete").arg(c.archive)) &&
                    r.error.contains("Gold/v_m4.mdl"))
            << c.archive << ": " << r.error.toStdString();
        EXPECT_TRUE(tree::allFiles(P + "m4").isEmpty()) << c.archive;
    }
}

TEST_F(Library, AnEntryIsStoppedTheMomentItOutgrowsItsStatedSize)
{
    if (!kt::test::haveProgram("zip"))
        GTEST_SKIP() << "zip is not installed (scripts/setup installs it)";
    // 64 MiB of zeros whose headers say 10 KB.
    const QString src = temp.path() + "/src/";
    tree::makeDirs(src, "");
    {
        QFile f(src + "v_m4.mdl");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the length without writing data, so the file reads as zeros at little cost. The
        // inner block closes it before the zip program opens it.
        ASSERT_TRUE(f.resize(qint64(64) << 20));
    }
    ASSERT_EQ(kt::test::runProgram("zip", {"-q", downloads + "liar.zip", "v_m4.mdl"}, src), 0);
    QByteArray zip = tree::readFile(downloads + "liar.zip");
    const ZipFirst at = zipFirst(zip);
    setLe32(zip, at.localSize, 10000);
    setLe32(zip, at.centralSize, 10000);
    tree::writeFile(downloads, "liar.zip", zip);

    // Uses the Source directly, not inspect() or addSets(), so that the bytes handed over can be
    // counted before any later stage has a chance to refuse them.
    Source source(downloads + "liar.zip");
    QList<Entry> entries;
    ASSERT_TRUE(source.list(entries).ok());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].size, 10000);
    qint64 received = 0;
    Source::Sink sink;
    sink.begin = [](const Entry &) { return true; };
    // The callbacks answer true throughout, so nothing here asks the read to stop. If it ends
    // early, the Source itself noticed that the entry outgrew its 10000 bytes.
    sink.block = [&](const char *, qint64 size, qint64) {
        received += size;
        return true;
    };
    sink.end = [](const Entry &, qint64) { return true; };
    const ReadResult r = source.extract({0}, sink);
    EXPECT_EQ(r.error, ReadError::Damaged);
    EXPECT_TRUE(r.detail.contains("v_m4.mdl")) << r.detail.toStdString();
    // Of 67108864 bytes at most the stated 10000 may arrive. A caller can therefore set aside the
    // stated size and not be handed more than that.
    EXPECT_LE(received, 10000);
}

TEST_F(Library, ACompressedTarIsReadOnceItsFilesWaitingWhileTheDialogIsOpen)
{
    writeArchive(downloads + "Once.tar.xz", "tar.xz",
                 {file("Once/Gold/v_m4.mdl", bytes("g"), 1640000001), file("Once/Blue/v_m4.mdl", bytes("b")),
                  file("Once/sound/m4/fire.wav", bytes("f")), file("Once/readme.txt", "hi")});
    Inspection in = inspect(P, downloads + "Once.tar.xz");
    ASSERT_TRUE(in.ok()) << in.error.toStdString();
    // The two models and the sound are kept from the first read; the readme is not a game file and
    // isn't. The sound is held once although both variants need it, so 3 waiting files become 4 in
    // the library.
    EXPECT_EQ(in.prefetched.size(), 3);
    // The archive is not read again: the add works without it.
    ASSERT_TRUE(QFile::remove(downloads + "Once.tar.xz"));
    QList<NewSet> sets = groupSets(in.plan);
    nameSets(sets, "Once");
    const AddResult r = addSets(P, in, sets);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(library(), (QStringList{"m4/Once - Blue/sound/fire.wav", "m4/Once - Blue/v_m4.mdl",
                                      "m4/Once - Gold/sound/fire.wav", "m4/Once - Gold/v_m4.mdl"}));
    EXPECT_EQ(tree::readFile(P + "m4/Once - Gold/v_m4.mdl"), bytes("g"));
    EXPECT_EQ(tree::mtimeOf(P + "m4/Once - Gold/v_m4.mdl"), 1640000001);
    EXPECT_EQ(tree::readFile(P + "m4/Once - Blue/sound/fire.wav"), bytes("f"));
    // The waiting files go with the inspection.
    in = Inspection{};
    EXPECT_EQ(library().size(), 4);
    // Ends the inspection first and then looks for its staging folder directly below P. The added
    // sets remain, so they don't depend on the waiting files any longer.
    for (const QString &f : tree::allFiles(P))
        EXPECT_FALSE(f.startsWith(".kitrack-add-")) << f.toStdString();
}

TEST_F(Library, NamesBeyondAsciiAreReadAsWritten)
{
    // The reader runs before any application object sets a locale.
    for (const char *format : {"zip", "7z", "tar.gz"}) {
        // The archive's own name has an accent too, so opening the file is tested along with
        // decoding the entries. The three formats store names in different ways.
        const QString path = downloads + "Désert." + format;
        writeArchive(path, format, {file("Désert M4 ünïcode/v_m4.mdl", bytes("d")), file("Désert M4 ünïcode/Léame.txt", "x")});
        const Inspection in = inspect(P, path);
        ASSERT_TRUE(in.ok()) << format << ": " << in.error.toStdString();
        QStringList paths;
        for (const Entry &e : in.plan.entries)
            paths.append(e.path);
        EXPECT_EQ(paths.join('|').toStdString(), "Désert M4 ünïcode/v_m4.mdl|Désert M4 ünïcode/Léame.txt") << format;
        EXPECT_EQ(in.plan.placements.size(), 1) << format;
    }
}

TEST_F(Library, TheFirstPassReportsBytesOfTheArchiveRead)
{
    // Data that compresses little, so that the archive is read in many blocks.
    QByteArray data(6 << 20, Qt::Uninitialized);
    quint32 x = 1;
    // A simple generator with a fixed start value, so the archive is the same on each run. The top
    // byte is used because the low bits of such a generator repeat quickly, which would let the
    // data compress well and cut the number of blocks.
    for (char &c : data) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    for (const char *format : {"tar.gz", "zip"}) {
        const QString path = downloads + "Big." + format;
        writeArchive(path, format, {file("Big/v_m4.mdl", data), file("Big/readme.txt", "hi")});
        const qint64 size = QFileInfo(path).size();
        QList<std::pair<qint64, qint64>> calls;
        // Records each report and returns true, since false would cancel the read. The numbers are
        // checked afterwards, outside the callback.
        const Inspection in = inspect(P, path, [&](qint64 done, qint64 total) {
            calls.append({done, total});
            return true;
        });
        ASSERT_TRUE(in.ok()) << in.error.toStdString();
        // Collects the different values strictly between nothing and the whole. As a set it
        // ignores repeated reports, so a reader that sends the same figure many times doesn't pass
        // for one that makes progress.
        QSet<qint64> between;
        qint64 last = 0;
        for (const auto &[done, total] : calls) {
            // Ticks before the reader's first word know nothing yet.
            if (done == 0 && total == 0)
                continue;
            // The total must be the archive's size on disk, not the unpacked size, and the done
            // count must not go backwards. If no report got past the empty ticks, last stays 0 and
            // the final check fails.
            EXPECT_EQ(total, size) << format;
            EXPECT_GE(done, last) << format;
            last = done;
            if (done > 0 && done < size)
                between.insert(done);
        }
        EXPECT_GE(between.size(), 2) << format;  // steps on the way, not only the end
        EXPECT_GE(last, size * 9 / 10) << format;
    }
}

TEST_F(Library, AnArchiveInsideTheArchiveIsReadOneLevelDeep)
{
    // Three inner archives reach different ends: inner.7z holds a model, mid.tar.gz holds a model
    // and a further archive, and "only deep.zip" holds nothing but a further archive. They are
    // written as files first, so their bytes can be put into Pack.zip as entries.
    writeArchive(downloads + "inner.7z", "7z", {file("Gold/v_m4.mdl", bytes("g"))});
    writeArchive(downloads + "deep.zip", "zip", {file("v_knife.mdl", bytes("k"))});
    writeArchive(downloads + "mid.tar.gz", "tar.gz",
                 {file("w_m4.mdl", bytes("w")), file("deeper/deep.zip", tree::readFile(downloads + "deep.zip"))});
    writeArchive(downloads + "only deep.zip", "zip", {file("deep.zip", tree::readFile(downloads + "deep.zip"))});
    writeArchive(downloads + "Pack.zip", "zip",
                 {file("Pack/inner.7z", tree::readFile(downloads + "inner.7z")),
                  file("Pack/mid.tar.gz", tree::readFile(downloads + "mid.tar.gz")),
                  file("Pack/only deep.zip", tree::readFile(downloads + "only deep.zip")), file("Pack/readme.txt", "hi")});
    // The pass that only looks must come first and leave nothing unpacked, which is checked below.
    // It adds no sets, so the second pass finds the names "inner" and "mid" still free.
    for (const bool looksOnly : {true, false}) {
        QList<Inspection> all = inspectAll(P, downloads + "Pack.zip", {}, {}, looksOnly);
        // One inspection for each inner archive, in the order they are stored. Pack.zip gets none
        // for itself, because apart from them it holds just a readme.
        ASSERT_EQ(all.size(), 3);
        EXPECT_EQ(all[0].plan.sourceName, "Pack.zip/inner.7z");
        EXPECT_EQ(all[0].plan.proposedName, "inner");
        ASSERT_TRUE(all[1].ok()) << all[1].error.toStdString();
        EXPECT_TRUE(std::any_of(all[1].plan.skipped.cbegin(), all[1].plan.skipped.cend(),
                                [](const Skipped &s) { return s.path == "deeper/deep.zip" && s.reason == kTooDeep; }));
        // A zip in a zip in a zip stops at the second level, saying why.
        EXPECT_EQ(all[2].error, "\"Pack.zip/only deep.zip\" holds no game files, only another archive (deep.zip). "
                                "Archives are read one level deep; unpack it and add it on its own.");
        if (looksOnly) {
            EXPECT_TRUE(tree::allFiles(P).filter("kitrack-add").isEmpty());
            continue;
        }
        // The third inspection carries an error and no usable plan, so only the first two are
        // added, each under the name of its own inner archive.
        for (int i = 0; i < 2; ++i) {
            QList<NewSet> sets = groupSets(all[i].plan);
            nameSets(sets, all[i].plan.proposedName);
            const AddResult r = addSets(P, all[i], sets);
            ASSERT_TRUE(r.ok()) << r.error.toStdString();
        }
        EXPECT_EQ(tree::readFile(P + "m4/inner/v_m4.mdl"), bytes("g"));
        all.clear();  // the unpacked inner archives go with their inspections
        EXPECT_EQ(library(), (QStringList{"m4/inner/v_m4.mdl", "m4/mid/w_m4.mdl"}));
    }
}

// ------------------------------------------------------------------ the reader process

// A reader that eats memory is ended by its memory limit, not by the silence timer nor
// the processor time: the silence limit is long, processor time only a backstop, and
// the readers' peak memory (this test's children: no other child here eats memory)
// stays below the limit.
TEST_F(Library, TheMemoryLimitEndsAReaderThatEatsMemory)
{
    // The archive itself is good. The fault set below makes the reader misbehave, so any error
    // comes from how the reader process is watched and not from the contents.
    writeArchive(downloads + "hog.zip", "zip", {file("v_m4.mdl", bytes("v"))});
    ReaderLimits limits;
    limits.memoryBytes = qint64(384) << 20;
    limits.cpuSeconds = 4;
    limits.silentSeconds = 600;
    setReaderLimits(limits);
    setReaderFault("hog");
    const AddResult r = add(downloads + "hog.zip");
    // Limits and fault are settings of the whole process, not of one add. They are put back before
    // the first assertion that could leave the test, or later tests would run with them.
    setReaderFault({});
    setReaderLimits({});
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    // ru_maxrss is the largest resident size of any child waited for so far, given in KiB on
    // Linux, hence the factor 1024. It covers children of earlier tests in the same process too.
    const qint64 peak = qint64(children.ru_maxrss) * 1024;
    EXPECT_TRUE(r.error.contains("\"hog.zip\" could not be read")) << r.error.toStdString();
    // Out of memory, the reader aborts; the timers would say "took longer" or "no sign".
    EXPECT_TRUE(r.error.contains("signal") || r.error.contains("run out of memory")) << r.error.toStdString();
    EXPECT_FALSE(r.error.contains("took longer") || r.error.contains("no sign of progress")) << r.error.toStdString();
    // The lower bound shows that the reader did grow, so the upper one means something. A reader
    // that failed at once would also stay under 384 MiB.
    EXPECT_GT(peak, qint64(64) << 20) << "the reader never ate memory";
    EXPECT_LT(peak, limits.memoryBytes) << "peak " << (peak >> 20) << " MiB";
    EXPECT_TRUE(library().isEmpty());
}

TEST_F(Library, AReaderThatCrashesOrHangsMakesTheArchiveCouldNotBeRead)
{
    writeArchive(downloads + "odd.zip", "zip", {file("v_m4.mdl", bytes("v"))});
    ReaderLimits limits;
    limits.memoryBytes = qint64(512) << 20;
    // A hanging reader writes nothing and uses no processor time, so the silence limit is what
    // ends it. Two seconds keep the test short.
    limits.silentSeconds = 2;
    setReaderLimits(limits);
    for (const char *fault : {"hang", "crash"}) {
        setReaderFault(fault);
        const AddResult r = add(downloads + "odd.zip");
        EXPECT_TRUE(r.error.contains("\"odd.zip\" could not be read")) << fault << ": " << r.error.toStdString();
    }
    setReaderFault({});
    setReaderLimits({});
    EXPECT_TRUE(library().isEmpty());
    // With the fault gone the same archive is added normally. The failures were the reader's, and
    // neither of them left anything that blocks the name "odd".
    ASSERT_TRUE(add(downloads + "odd.zip").ok());
    EXPECT_EQ(library(), QStringList{"m4/odd/v_m4.mdl"});
}

TEST_F(Library, HostileArchivesEndInAMessageWithinTheReadersLimits)
{
    // Nested filters (a tar compressed three times over) and a tar.xz cut short.
    QList<ArchiveItem> items;
    for (int i = 0; i < 30; ++i)
        items.append(file(QString("set %1/v_m4.mdl").arg(i), QByteArray(30000, char('a' + i % 26))));
    writeArchive(downloads + "layers.tar.gz", "tar.gz", items);
    // Without gzip the file remains an ordinary tar.gz, so the case still runs, just with a single
    // layer.
    if (kt::test::haveProgram("gzip")) {
        for (int i = 0; i < 2; ++i) {
            // gzip replaces its input with "layers.tar.gz.gz", and the rename frees that name for
            // the next round. -f is needed because gzip otherwise leaves a file that already ends
            // in .gz unchanged; -n keeps name and time out of the header.
            ASSERT_EQ(kt::test::runProgram("gzip", {"-n", "-f", downloads + "layers.tar.gz"}), 0);
            ASSERT_TRUE(QFile::rename(downloads + "layers.tar.gz.gz", downloads + "layers.tar.gz"));
        }
    }
    writeArchive(downloads + "whole.tar.xz", "tar.xz", items);
    const QByteArray xz = tree::readFile(downloads + "whole.tar.xz");
    tree::writeFile(downloads, "cut.tar.xz", xz.left(xz.size() * 2 / 3));

    setReaderLimits({qint64(1) << 30, 60, 30});
    const std::pair<const char *, const char *> cases[] = {
        {"layers.tar.gz", ""},
        {"cut.tar.xz", "is damaged or incomplete"},
    };
    for (const auto &[name, message] : cases) {
        const AddResult r = add(downloads + name, "Hostile");
        if (*message == 0) {
            EXPECT_TRUE(r.ok()) << name << ": " << r.error.toStdString();
        } else {
            EXPECT_TRUE(r.error.contains(message) && r.error.contains(name)) << name << ": " << r.error.toStdString();
        }
        // The thirty folders become variants called "Hostile - set 0" to "Hostile - set 29", so
        // each path below m4 must start with "Hostile". A staging folder starts with a dot and
        // would fail this check.
        for (const QString &f : tree::allFiles(P + "m4"))
            ASSERT_TRUE(f.startsWith("Hostile")) << f.toStdString();
        fs::removeTree(P + "m4/Hostile");
        for (int i = 0; i < 30; ++i)
            fs::removeTree(P + QString("m4/Hostile - set %1").arg(i));
    }
    setReaderLimits({});
}

// ------------------------------------------------------------------ a corpus of odd archives
//
// Hundreds of odd archives made from a few seeds: cut short at many offsets, bytes
// flipped (a gzip member's CRC-32 is checked as well), headers that lie about sizes,
// filters nested in filters, many tiny entries, deep paths. Each add ends in a clear
// message naming the archive, or in a correct add, and leaves nothing behind.

namespace {

// Runs one archive after another through a single fixture. Each call has to clean up fully, since
// a set or staging folder left over would be blamed on the next archive.
class Corpus : public Library {
protected:
    // Adds `path`; checks the outcome and clears the library again. Returns whether
    // the add went through. `sameBytes`: every file added holds the bytes the archive
    // was made with (a plain tar has no checksum over its data, so a byte flipped there
    // is the archive's content).
    bool addAndCheck(const QString &path, bool sameBytes = true)
    {
        const QString name = QFileInfo(path).fileName();
        Inspection in = inspect(P, path);
        AddResult r;
        if (in.ok()) {
            QList<NewSet> sets = groupSets(in.plan);
            nameSets(sets, QStringLiteral("Corpus"));
            r = addSets(P, in, sets);
        } else {
            r.error = in.error;
        }
        in = Inspection{};
        // The inspection has been dropped just before, so files waiting in its staging folder are
        // gone. Whatever the listing below finds is a real set or a leftover.
        if (!r.ok()) {
            EXPECT_TRUE(r.error.contains("\"" + name + "\"")) << r.error.toStdString();
        }
        QStringList files = tree::allFiles(P);
        files.removeIf([](const QString &f) { return f.contains("VTM Default"); });
        for (const QString &f : files) {
            EXPECT_TRUE(r.ok()) << name.toStdString() << ": refused, yet " << f.toStdString() << " is there";
            // Paths are relative to P, so a hidden folder shows either as a leading dot or as "/."
            // further down. This also catches staging left after an add that succeeded.
            EXPECT_FALSE(f.contains("/.") || f.startsWith(".")) << name.toStdString() << " left " << f.toStdString();
            const QString game = f.section('/', -1);
            // The lookup goes by file name alone, because folders change on the way in. A name the
            // corpus doesn't know gives an empty set and so fails. Several entries may share a
            // name, and the contents of any one of them will do.
            EXPECT_TRUE(!sameBytes || contents.value(game).contains(tree::readFile(P + f)))
                << name.toStdString() << ": " << f.toStdString() << " holds bytes no archive entry had";
        }
        // Hidden folders are listed as well, so leftover staging is removed here after being
        // reported above. "VTM Default" stays. The name "Corpus" is then free for the next
        // archive.
        for (const QString &c : classFolders())
            for (const QString &set : QDir(P + c).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
                if (set != "VTM Default")
                    QDir(P + c + "/" + set).removeRecursively();
        return r.ok();
    }

    // Adds every archive of `corpus`, each as it is expected to end; how many were
    // added and how many refused.
    std::pair<int, int> addAll(const kt::test::OddCorpus &corpus)
    {
        // Must be set before the first archive is tried, because addAndCheck() looks up the
        // original bytes there.
        contents = corpus.contents;
        int added = 0, refused = 0;
        for (const kt::test::OddArchive &a : corpus.archives) {
            const bool ok = addAndCheck(a.path, a.sameBytes);
            (ok ? added : refused)++;
            // An archive marked Either may end both ways, for example when it can't be said
            // beforehand whether a cut reaches a file's data. It is still held to the checks on
            // messages, bytes and leftovers.
            if (a.expect != kt::test::OddArchive::Either) {
                EXPECT_EQ(ok, a.expect == kt::test::OddArchive::Added) << a.path.toStdString();
            }
        }
        return {added, refused};
    }

    QHash<QString, QSet<QByteArray>> contents;  // game file name -> the bytes it had
};

}  // namespace

TEST_F(Corpus, EveryCutOrFlippedArchiveEndsInAMessageOrACorrectAdd)
{
    const auto [added, refused] = addAll(kt::test::writeDamagedArchives(downloads));
    // The counts guard the corpus itself. If damage went unnoticed, too few would be refused, and
    // if each add failed for some unrelated reason, none would be added.
    EXPECT_GT(refused, 150);
    EXPECT_GT(added, 7);  // the seeds, and tars cut inside their end padding
}

TEST_F(Corpus, LyingHeadersNestedFiltersManyEntriesAndDeepPathsEndInAMessageOrACorrectAdd)
{
    const auto [added, refused] = addAll(kt::test::writeHostileArchives(downloads));
    // Exact numbers, seven archives in all, so one that goes missing from the corpus or changes
    // sides is noticed.
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(added, 4);
}

// ------------------------------------------------------------------ staging

TEST_F(Library, ACancelledAddLeavesNothingBehind)
{
    QList<ArchiveItem> items;
    for (const char *f : {"v_m4.mdl", "w_m4.mdl", "p_m4.mdl", "p_m4_nv.mdl"})
        items.append(file(f, QByteArray(300000, 'm')));
    // A file for a second class means two set folders are being filled. Cancelling has to undo
    // both, including one that may already be complete.
    items.append(file("v_knife.mdl", QByteArray(300000, 'k')));
    writeArchive(downloads + "two.tar", "tar", items);
    Inspection in = inspect(P, downloads + "two.tar");
    ASSERT_TRUE(in.ok());
    QList<NewSet> sets = groupSets(in.plan);
    nameSets(sets, "Two");
    int calls = 0;
    // Answers true twice and false on the third report, so the add is stopped part way with some
    // data already written, not before it starts.
    const AddResult r = addSets(P, in, sets, [&](qint64, qint64) { return ++calls < 3; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.error.contains("cancelled")) << r.error.toStdString();
    EXPECT_TRUE(tree::allFiles(P + "m4").isEmpty());
    EXPECT_TRUE(tree::allFiles(P + "knife").isEmpty());
}

TEST_F(Library, StagingLeftByADeadAddGoesWithTheNextAddOneInUseStays)
{
    // A staging folder of a process that died: no lock on it.
    tree::writeFile(P, "m4/.kitrack-add-0123456789abcdef/v_m4.mdl", "half");
    tree::writeFile(P, "m4/.kitrack-add-0123456789abcdef/sound/fire.wav", "half");
    // One that a running add holds.
    fs::StagingFolder live(P + "knife/");
    // This object must live until the end of the test. Its lock is what tells the sweep that the
    // folder is in use, and destroying it would remove the folder.
    ASSERT_TRUE(live.isValid());
    writeArchive(downloads + "x.zip", "zip", {file("v_m4.mdl", bytes("v"))});
    ASSERT_TRUE(add(downloads + "x.zip").ok());
    // The abandoned folder is gone although this add has nothing to do with it. The sweep goes by
    // the lock, not by the name, since both folders are of the same kind.
    EXPECT_FALSE(tree::exists(P + "m4/.kitrack-add-0123456789abcdef"));
    EXPECT_TRUE(QFileInfo(live.path()).isDir());
    EXPECT_EQ(library(), QStringList{"m4/x/v_m4.mdl"});
}

TEST_F(Library, TheSweepLeavesAStagingFolderThatBecameASetAfterItWasOpened)
{
    // An add fills its staging folder and holds its lock.
    auto live = std::make_unique<fs::StagingFolder>(P + "m4/");
    // Held by pointer so the hook below can commit it from inside the sweep, at the one moment
    // that matters.
    ASSERT_TRUE(live->isValid());
    fs::StagingFolder::File f = live->createFile("v_m4.mdl");
    ASSERT_TRUE(f.writeAt(0, "gold", 4) && f.finish(4, 1650000000, 0));
    // The sweep opens that folder by its name; just then the add commits it, which
    // renames it to the set's name and lets go of the lock.
    int opened = 0;
    // The hook runs after the sweep has opened the folder and before it decides what to do with
    // it. Once the commit lets go of the lock, the folder looks abandoned through the open handle,
    // although it is now the finished set "Gold". The sweep has to notice that the name no longer
    // leads to it.
    fs::setSweepOpenedHook([&](const QString &) {
        ++opened;
        ASSERT_TRUE(live->commit("Gold"));
    });
    sweepLeftovers(P);
    // The hook refers to local variables of this test, so it has to be cleared before they go out
    // of scope.
    fs::setSweepOpenedHook({});
    // Proves that the sweep really reached the folder. Without this the test would also pass if
    // the sweep had overlooked it and the two never met.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(tree::readFile(P + "m4/Gold/v_m4.mdl"), "gold");
}

// ------------------------------------------------------------------ the running program


TEST(OfferNewSet, AppearsAtOnceAndAnInstalledCopyTurnsBlueWithoutSelectionChanges)
{
    kt::test::ScanFixture f;
    // A model of unknown origin is installed; the archive brings the very same file.
    const QByteArray model(777, 'u');
    // Contents and time are the same as in the archive made later. No set matches them yet, which
    // is why the slot starts out with the caption for an unknown model.
    tree::writeFile(f.inst.M(), "models/v_m4.mdl", model, 1655555555);
    f.inst.addSet("m4", "Alpha", {"v_m4.mdl", "sound/fire.wav"});
    scanAndDetect(f.session);
    const int v = f.slot("cur_vm4"), s = f.slot("cur_sm4"), w = f.slot("cur_wm4");
    ASSERT_EQ(f.board.caption(v), kUnknownCaption);
    // Chooses a set other than the one about to be added. If the new set took over the selection,
    // the comparison at the end would show it.
    f.board.selectText(v, "Alpha", Qt::CaseSensitive);
    const QString vSelected = f.board.selectedText(v), sSelected = f.board.selectedText(s);
    const QString wCaption = f.board.caption(w);

    const QString downloads = f.inst.root() + "Downloads/";
    tree::makeDirs(downloads, "");
    writeArchive(downloads + "Zulu.zip", "zip",
                 {file("v_m4.mdl", model, 1655555555), file("fire.wav", bytes("s")), file("w_m4.mdl", bytes("w"))});
    Inspection in = inspect(f.inst.P(), downloads + "Zulu.zip");
    ASSERT_TRUE(in.ok()) << in.error.toStdString();
    QList<NewSet> sets = groupSets(in.plan);
    nameSets(sets, in.plan.proposedName);
    const AddResult r = addSets(f.inst.P(), in, sets);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Copied after the add and before the sets are offered, so a status line written by
    // offerNewSet() is the one thing that could make the lists differ.
    const QStringList statuses = f.statuses;
    for (const AddedSet &a : r.added)
        offerNewSet(f.session, a.classFolder, a.name);

    EXPECT_TRUE(f.entries("cur_vm4").contains("Zulu"));
    EXPECT_TRUE(f.entries("cur_wm4").contains("Zulu"));
    EXPECT_TRUE(f.entries("cur_sm4").contains("Zulu"));
    // Zulu brings a v, a w and a sound file but no p model, so it must not appear in that
    // selector.
    EXPECT_FALSE(f.entries("cur_pm4").contains("Zulu"));
    // The installed v model is now recognised as Zulu's, with no new scan. The w slot keeps its
    // caption, since Zulu's w model is offered but is not the one installed.
    EXPECT_EQ(f.board.caption(v), "Zulu");
    EXPECT_EQ(f.board.colour(v), LabelColour::Blue);
    EXPECT_EQ(f.board.caption(w), wCaption);  // not the installed one
    EXPECT_EQ(f.board.selectedText(v), vSelected);
    EXPECT_EQ(f.board.selectedText(s), sSelected);
    EXPECT_EQ(f.statuses, statuses);  // the start-up window's status line is left alone
}
