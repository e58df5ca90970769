// The player's readme: made from the catalogue, fit for any editor, and naming what
// the program shows.
#include "readme_text.h"

#include "catalogue/catalogue.h"
#include "settings/settings.h"
#include "support/tree.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kt;

namespace {

// Reads the readme that the build made, from a path compiled into the test. The file is read again
// on each call, and the tests below look only at this text, not at the template, unless they call
// readme::fill themselves.
QString builtReadme() { return QString::fromLocal8Bit(tree::readFile(QStringLiteral(KITRACK_BUILT_README))); }

// Turns each run of white space, line breaks included, into one space and trims the ends. A
// sentence the readme wraps over two lines, or a table row padded into columns, can then be found
// with a plain contains(), provided the searched phrase is squeezed too.
QString squeezed(const QString &text) { return text.simplified(); }

}  // namespace

// Fills the template again inside the test and compares the result with the built file, so a built
// readme that is stale or edited by hand fails. A template whose filling reports a problem fails
// as well, with the problems printed.
TEST(Readme, BuiltFileIsTheFilledTemplate)
{
    const QString templ = QString::fromLocal8Bit(tree::readFile(QStringLiteral(KITRACK_README_TEMPLATE)));
    ASSERT_FALSE(templ.isEmpty());
    // One final line break is taken off before filling and one is put back in the comparison, so a
    // template ending in "abc" and one ending in "abc\n" both have to give "abc\n".
    const readme::Filled filled = readme::fill(templ.endsWith('\n') ? templ.chopped(1) : templ);
    EXPECT_TRUE(filled.problems.isEmpty()) << filled.problems.join('\n').toStdString();
    EXPECT_EQ(builtReadme(), filled.text + '\n');
}

// A few blocks of the slot table as the player reads them: a class without sounds whose
// world model has a companion, the akimbo tab in the beretta's folder, a sound folder
// named apart from its class folder, and the m4's silenced sound without a slot.
TEST(Readme, TableNamesEachSlotsFile)
{
    // The lines are split once and shared by the block lookups and by the check over all classes
    // at the end.
    const QStringList lines = builtReadme().split('\n');
    // Collects the lines from the heading, which must match a whole line exactly, up to the next
    // empty line. An unknown heading makes indexOf return -1, the loop never starts, and the empty
    // list fails the comparison.
    const auto block = [&](const QString &heading) {
        QStringList out;
        for (qsizetype i = lines.indexOf(heading); i >= 0 && i < lines.size() && !lines[i].isEmpty(); ++i)
            out.append(lines[i]);
        return out;
    };
    // The whole block is compared, so a missing, extra or reordered line fails. There is no sound
    // line here, and the last line accordingly names no sound folder.
    EXPECT_EQ(block("knife/ -- Knife, tab \"Combat Knife\""),
              QStringList({"knife/ -- Knife, tab \"Combat Knife\"",
                           "    View Model ............... v_knife.mdl",
                           "    World Model .............. w_knife.mdl",
                           "      + goes with it ......... w_knifet.mdl (or w_knifeT.mdl)",
                           "    Player Model ............. p_knife.mdl",
                           "      Nightvision ............ p_knife_nv.mdl",
                           "    HUD sprites .............. sprites/weapon_knife.txt",
                           "                               sprites/w_knife.spr",
                           "    In the game: vantor/models/, vantor/sprites/"}));
    // The heading has to say that the folder and its sets are shared with another tab. This block
    // has no world model line.
    EXPECT_EQ(block("beretta/ -- Akimbo Beretta, tab \"Akimbo Berettas\" (same folder, same sets)"),
              QStringList({"beretta/ -- Akimbo Beretta, tab \"Akimbo Berettas\" (same folder, same sets)",
                           "    View Model ............... v_akimbob.mdl",
                           "    Player Model ............. p_akimbob.mdl",
                           "      Nightvision ............ p_akimbob_nv.mdl",
                           "    HUD sprites .............. sprites/weapon_akimbob.txt",
                           "                               sprites/w_akimbob.spr",
                           "    In the game: vantor/models/, vantor/sprites/"}));
    // The class folder is shotgun/, but its sound is installed under vantor/sound/ithaca/. A table
    // that took the sound folder from the class folder would fail on the last line.
    EXPECT_EQ(block("shotgun/ -- Shotgun, tab \"Ithaca Shotgun\""),
              QStringList({"shotgun/ -- Shotgun, tab \"Ithaca Shotgun\"",
                           "    View Model ............... v_ithaca.mdl",
                           "    World Model .............. w_ithaca.mdl",
                           "      + goes with it ......... w_ithacat.mdl (or w_ithacaT.mdl)",
                           "    Player Model ............. p_ithaca.mdl",
                           "      Nightvision ............ p_ithaca_nv.mdl",
                           "    Regular Sound ............ sound/fire.wav",
                           "    HUD sprites .............. sprites/weapon_ithaca.txt",
                           "                               sprites/w_ithaca.spr",
                           "    In the game: vantor/models/, vantor/sound/ithaca/, vantor/sprites/"}));
    // This block is checked by single lines: sl_fire.wav has to appear as a file of the default
    // only, and must not appear under the label of a slot.
    const QStringList m4 = block("m4/ -- M4, tab \"M4 Assault Rifle\"");
    EXPECT_TRUE(m4.contains("    Regular Sound ............ sound/fire.wav"));
    EXPECT_TRUE(m4.contains("    VTM Default only ......... sound/sl_fire.wav (no slot)"));
    EXPECT_FALSE(m4.contains("    Silenced Sound ........... sound/sl_fire.wav"));
    EXPECT_EQ(m4.last(), "    In the game: vantor/models/, vantor/sound/m4/, vantor/sprites/");

    // Every class has its block.
    for (const WeaponClass &c : classes())
        EXPECT_GE(lines.indexOf(QRegularExpression("^" + QRegularExpression::escape(c.classFolder + "/ -- " + c.displayName) +
                                                   ", tab .*")),
                  0)
            << c.displayName.toStdString();
}

// Holds the built file to plain printable ASCII in lines of limited length, with no tabs, no
// carriage returns and no place-holder left over.
TEST(Readme, ReadsInAnyEditor)
{
    const QString text = builtReadme();
    ASSERT_FALSE(text.isEmpty());
    const QStringList lines = text.split('\n');
    // The index counts from 0 and the messages add 1, so they give the line number an editor
    // shows.
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), readme::kMaxLine) << "line " << i + 1;
        EXPECT_FALSE(lines[i].contains('\t')) << "line " << i + 1;
        EXPECT_FALSE(lines[i].contains('\r')) << "line " << i + 1;
        // The allowed codes run from 32, the space, to 126, the tilde. Control characters and
        // everything beyond ASCII fall outside.
        for (QChar ch : lines[i])
            EXPECT_TRUE(ch.unicode() >= 32 && ch.unicode() < 127) << "line " << i + 1;
    }
    // Only capitals and underscores between two @ signs count as a left-over place-holder, so a
    // single @ in the text does not fail.
    EXPECT_FALSE(text.contains(QRegularExpression("@[A-Z_]+@")));
}

// Ties the readme's wording to the program: text quoted in the readme has to be found there word
// for word, apart from white space.
TEST(Readme, QuotesTheProgramsMessagesAndNames)
{
    const QString text = squeezed(builtReadme());
    // The message for a corrupt ini file and the default command line come from the program's own
    // constants, so changing one of them without the readme fails here. The other phrases are
    // written out and have to be kept in step by hand.
    const QStringList quoted = {
        "\"Error copying file. Make sure you haven't removed/renamed anything while this program was running.\"",
        "\"Invalid directory name! Please try again.\"",
        "\"" + kCorruptIniMessage + "\"",
        "\"That is not your Vantorium folder, please retry.\"",
        "\"Error: unable to load \" followed by the path of readme.txt",
        "\"VTM Kitrack hasn't found any subfolders in <Kitrack folder> . Please make sure all your replacement "
        "models are in subfolders of your VTM Kitrack folder. For instance: <Kitrack folder>mac-10/\"",
        // The colours of the current labels.
        "blue a set name", "green \"VTM Default\"", "red \"Unknown\"",
        // Backups, and where a second first run puts its files.
        "<Kitrack folder>/backups/", "<Kitrack folder>/backups/sound/<sound folder>/", "v_knife.2.mdl",
        // Commands and options.
        "\"I AGREE\"", "\"Proceed\"", "Reset all to VTM Default...", "Options...", "Help...",
        "\"Enable HUD sprite copying\"", "\"" + kDefaultCommandLine + "\"", "\"Save Model \"", "\"Overwrite Model\"",
        "\"Run VTM\"", "\"Return to Kitrack\"", "\"Close Kitrack\"", "./kitrack-defaults --help",
    };
    for (const QString &q : quoted)
        EXPECT_TRUE(text.contains(squeezed(q))) << q.toStdString();
    // Every sound folder, and where each class's backups of sounds go.
    for (const QString &folder : classFolders()) {
        // A class folder without sounds gives an empty name and is skipped. For shotgun the name
        // is ithaca, so the row to find is "shotgun/ vantor/sound/ithaca/" once its column padding
        // is squeezed.
        const QString sound = soundFolderForClassFolder(folder);
        if (!sound.isEmpty()) {
            EXPECT_TRUE(text.contains(squeezed(folder + "/ vantor/sound/" + sound + "/"))) << folder.toStdString();
        }
    }
}

// Feeds small templates to readme::fill directly, to show which ones it reports and how it words
// the problem.
TEST(Readme, FillReportsWhatCannotShip)
{
    const struct {
        QString templ;
        QString problem;  // empty: fit to ship
    } cases[] = {
        {"VTM Kitrack @VERSION@", ""},
        {QString(80, 'x'), ""},
        {QString(81, 'x'), "line 1 is 81 characters long"},
        // The limit holds for the filled line: 75 + "1.08" is fine, 78 + "1.08" is not.
        {"ok\n" + QString(75, 'x') + "@VERSION@", ""},
        {"ok\n" + QString(78, 'x') + "@VERSION@", "line 2 is 82 characters long"},
        {"@SLOT_TABEL@", "line 1 holds the unknown place-holder @SLOT_TABEL@"},
    };
    // A fit template must report nothing at all. For the others it is enough that the expected
    // text occurs somewhere in the joined problems, so a further problem beside it would not fail
    // the case.
    for (const auto &c : cases) {
        const readme::Filled f = readme::fill(c.templ);
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(f.problems.isEmpty()) << c.templ.toStdString() << f.problems.join('\n').toStdString();
        } else {
            EXPECT_TRUE(f.problems.join('\n').contains(c.problem)) << c.templ.toStdString();
        }
    }
    // These values are written out on purpose instead of being computed: a new version, slot or
    // default file changes them, and the expected text here has to change with it. The 55 slots
    // are the 43 for models and the 12 for sounds.
    EXPECT_EQ(readme::fill("VTM Kitrack @VERSION@").text, "VTM Kitrack 1.08");
    EXPECT_EQ(readme::fill("@SLOTS@ @MODEL_SLOTS@ @SOUND_SLOTS@ @DEFAULT_MODELS@ @DEFAULT_SOUNDS@").text, "55 43 12 54 13");
}
