// A loadout shared as a zip: exported from one program folder, added to another, loaded
// and applied there, it installs exactly what it installed where it came from.

#include "apply/apply.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "library/adder.h"
#include "startup/model_scan.h"
#include "startup/sound_scan.h"
#include "state/loadout_share.h"
#include "support/apply_session.h"
#include "support/scripted_dialogs.h"
#include "support/tree.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace kt;
namespace tree = kt::tree;

namespace {

// Every file a set of `cls` can carry, in the layout the program keeps: models (a
// companion in its capital-T form where it has one), sounds/, sprites/.
QStringList wholeSet(const QString &classFolder)
{
    QStringList files;
    // Several classes can keep their sets in one folder, as beretta and akimbo do, so the list
    // holds what each of them needs.
    for (const WeaponClass *c : classesByFolder(classFolder)) {
        for (const Slot *s : c->modelSlots()) {
            // For a view model, chopped(5) drops the last letter and ".mdl", so v_m4t.mdl would
            // come out as v_m4T.mdl. Companions of other slots keep their own spelling, so both
            // spellings get exercised.
            files.append(s->file);
            // Every model's textures beside it, some with the capital T many models come with.
            for (const Companion &comp : s->companions)
                if (comp.anyLetterCase)
                    files.append(s->code == SlotCode::V ? comp.name.chopped(5) + "T.mdl" : comp.name);
        }
        for (const Companion &comp : c->companions)
            files.append(comp.capitalTForm.isEmpty() ? comp.name : comp.capitalTForm);
        for (const Slot *s : c->soundSlots())
            files.append(QStringLiteral("sound/") + s->file);
        files.append(QStringLiteral("sprites/") + c->spriteFile);
        files.append(QStringLiteral("sprites/") + c->spriteDescription);
    }
    // Classes sharing a folder can name the same file twice. The comparison minds letter case, so
    // two spellings of one name both stay.
    files.removeDuplicates();
    return files;
}

// One program folder with its own game, board and dialogs. Sets must be added before start(),
// because the scans there read the folder once. After start() the session points at this object's
// board and dialogs, so a Side must not be copied or moved.
struct Side {
    tree::Installation inst;
    Board board;
    test::ScriptedDialogs dialogs;
    Session s;
    Side()
    {
        inst.addDefaultSets();
        inst.installDefaults();
    }
    void start()
    {
        // The scans receive nothing but the session, so its folders and board have to be filled in
        // first.
        test::startSession(s, inst, board, dialogs);
        scanModelSets(s);
        scanSoundSets(s);
    }
    // Every file of the mod folder with its bytes and time.
    QMap<QString, QPair<QByteArray, qint64>> modFolder() const
    {
        // Keys are paths relative to the mod folder, so two sides with different roots can be
        // compared directly.
        QMap<QString, QPair<QByteArray, qint64>> out;
        for (const QString &f : tree::allFiles(inst.M()))
            out.insert(f, {tree::readFile(inst.M() + f), tree::mtimeOf(inst.M() + f)});
        return out;
    }
};

// Nothing is checked here, so a test can also name a set that does not exist.
void setText(Loadout &l, const QString &selector, const QString &text) { l.texts[selector] = text; }

}  // namespace

TEST(SharedLoadout, ExportedAddedElsewhereLoadedAndAppliedGivesTheSameModFolder)
{
    Side from;
    from.inst.addSet("knife", "Mac-10", wholeSet("knife"));
    // A name beyond ASCII and a time of its own: losing either on the way through the zip shows up
    // in the final comparison.
    from.inst.addSet("m4", "Désert Camo", wholeSet("m4"), -1, tree::kBaseTime + 5000);
    from.inst.addSet("beretta", "Gold", wholeSet("beretta"));
    tree::writeFile(from.inst.P(), "beretta/Gold/readme.txt", "by a player");
    // The set's own picture travels with it.
    tree::writeFile(from.inst.P(), "m4/Désert Camo/Preview.JPG", QByteArray("\xff\xd8 a picture"), tree::kBaseTime + 70);
    from.inst.addSet("m4", "Unused", {"v_m4.mdl"});  // named by no slot: stays home
    from.start();
    Loadout l = currentLoadout(from.board);
    for (const Slot *slot : classByCode("knife")->slotList())
        setText(l, slot->selectorName(), "Mac-10");
    for (const Slot *slot : classByCode("m4")->slotList())
        setText(l, slot->selectorName(), "désert camo");  // another letter case
    setText(l, "list_vberetta", "Gold");
    setText(l, "list_sberetta", "Gold");
    setText(l, "list_vab", "Gold");  // the akimbo class shares the beretta folder
    // No such set exists. selectLoadout returns the choices it could not make, so exactly this one
    // must come back, and none once the real name is restored.
    setText(l, "list_wknife", "Gone");
    EXPECT_EQ(selectLoadout(from.board, l), QStringList{"Knife, World Model: Gone"});
    setText(l, "list_wknife", "Mac-10");
    ASSERT_TRUE(selectLoadout(from.board, l).isEmpty());
    // Applying here fills the mod folder that the other side is measured against at the end. The
    // export itself works from the loadout and the program folder, not from the board.
    applyChoices(from.s);
    ASSERT_TRUE(from.dialogs.shown.isEmpty()) << from.dialogs.messages().join("\n").toStdString();

    const QString zip = from.inst.root() + "Shared by a friend.zip";
    setText(l, "list_wknife", "Gone");
    const ExportResult exported = exportLoadout(from.inst.P(), loadoutNameForZip(zip), l, zip);
    ASSERT_TRUE(exported.ok()) << exported.error.toStdString();
    // Sets are counted, not selectors: three selectors name Gold, yet it counts once beside Mac-10
    // and Désert Camo. A missing set is reported in notShared and does not fail the export.
    EXPECT_EQ(exported.sets, 3);
    EXPECT_EQ(exported.notShared, QStringList{"Knife, World Model: Gone"});
    // The zip used from here on must name a real set for every selector, or the other side could
    // not select the whole loadout.
    setText(l, "list_wknife", "Mac-10");
    ASSERT_TRUE(exportLoadout(from.inst.P(), loadoutNameForZip(zip), l, zip).ok());  // replaces the zip
    // A zip any tool reads, times kept.
    QProcess unzip;
    unzip.start("unzip", {"-Z", "-T", zip});
    ASSERT_TRUE(unzip.waitForFinished());
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    // Only the ASCII end of the set name is searched for, so it does not matter how unzip prints
    // the accented letter.
    EXPECT_TRUE(listing.contains(" Camo/sound/fire.wav")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("loadouts/Shared by a friend.txt")) << listing.toStdString();
    EXPECT_FALSE(listing.contains("Unused")) << listing.toStdString();
    EXPECT_TRUE(tree::allFiles(from.inst.root()).filter(".part").isEmpty());

    // The other program folder holds a set and a loadout of the same names already.
    Side to;
    // Differs from the incoming Mac-10 only in letter case, which counts as taken. The size of 777
    // later proves that this file was not overwritten.
    to.inst.addSet("knife", "MAC-10", {"v_knife.mdl"}, 777);
    QString error;
    ASSERT_TRUE(saveLoadout(to.inst.P(), "Shared by a friend", currentLoadout(to.board), &error));
    library::Inspection in = library::inspect(to.inst.P(), zip);
    ASSERT_TRUE(in.ok()) << in.error.toStdString();
    ASSERT_TRUE(in.plan.shared());
    QList<library::NewSet> sets = library::groupSets(in.plan);
    // Changes the names in the list itself, so it has to run before addSets writes the folders:
    // Mac-10 becomes "Mac-10 (2)".
    library::nameSharedSets(to.inst.P(), sets);
    QStringList names;
    for (const library::NewSet &s : sets)
        names.append(s.classFolder + "/" + s.name);
    names.sort();
    EXPECT_EQ(names, (QStringList{"beretta/Gold", "knife/Mac-10 (2)", "m4/Désert Camo"}));
    QStringList skipped;
    for (const library::Skipped &k : in.plan.skipped)
        skipped.append(k.path + ": " + k.reason);
    EXPECT_EQ(skipped, QStringList{"beretta/Gold/readme.txt: not a game file name"}) << skipped.join("\n").toStdString();
    const library::AddResult added = library::addSets(to.inst.P(), in, sets);
    ASSERT_TRUE(added.ok()) << added.error.toStdString();
    EXPECT_EQ(added.loadout, "Shared by a friend (2)");
    EXPECT_EQ(tree::sizeOf(paths::setDir(to.inst.P(), "knife", "MAC-10") + "v_knife.mdl"), 777);
    // Exported as Preview.JPG, the picture arrives under a lower-case name with its time kept.
    EXPECT_EQ(tree::mtimeOf(paths::setDir(to.inst.P(), "m4", "Désert Camo") + "preview.jpg"), tree::kBaseTime + 70);

    // Started only now, so that the scans find the sets just added.
    to.start();
    const LoadoutRead read = readLoadout(to.inst.P(), added.loadout);
    ASSERT_TRUE(read.loadout) << read.error.toStdString();
    // The loadout follows the renamed set. Left at "Mac-10", it would match the local MAC-10,
    // which has a single model. The m4 set kept its name, so its text stays as it was written.
    EXPECT_EQ(read.loadout->texts.value("list_vknife").toStdString(), "Mac-10 (2)");
    EXPECT_EQ(read.loadout->texts.value("list_sm4").toStdString(), "désert camo");
    EXPECT_TRUE(selectLoadout(to.board, *read.loadout).isEmpty());
    applyChoices(to.s);
    ASSERT_TRUE(to.dialogs.shown.isEmpty()) << to.dialogs.messages().join("\n").toStdString();

    const auto a = from.modFolder(), b = to.modFolder();
    // The file lists must agree before the loop, since value() gives an empty pair for a missing
    // key.
    ASSERT_EQ(QStringList(a.keys()).join("\n").toStdString(), QStringList(b.keys()).join("\n").toStdString());
    for (auto it = a.begin(); it != a.end(); ++it) {
        EXPECT_EQ(it.value().first, b.value(it.key()).first) << it.key().toStdString();
        EXPECT_EQ(it.value().second, b.value(it.key()).second) << it.key().toStdString();
    }
}

TEST(SharedLoadout, AnExportThatCannotBeWrittenLeavesTheOldZipAndADamagedLoadoutIsRefused)
{
    Side from;
    from.inst.addSet("knife", "Mac-10", {"v_knife.mdl"});
    from.start();
    Loadout l = currentLoadout(from.board);
    setText(l, "list_vknife", "Mac-10");
    const QString zip = from.inst.root() + "Share.zip";
    tree::writeFile(from.inst.root(), "Share.zip", "an older zip");
    // A folder that does not exist: the temporary file cannot be made.
    const ExportResult bad = exportLoadout(from.inst.P(), "Share", l, from.inst.root() + "missing/Share.zip");
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error.contains("missing/Share.zip")) << bad.error.toStdString();
    // A progress callback that returns false stops the export. The old zip must survive that with
    // its bytes unchanged.
    const ExportResult cancelled = exportLoadout(from.inst.P(), "Share", l, zip, [](qint64, qint64) { return false; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(tree::readFile(zip), "an older zip");
    EXPECT_TRUE(tree::allFiles(from.inst.root()).filter(".part").isEmpty());
    // The file system would accept a colon, but a loadout name may not contain one.
    EXPECT_FALSE(exportLoadout(from.inst.P(), "bad:name", l, from.inst.root() + "bad:name.zip").ok());

    // A loadout file with this program's first line that does not read is refused.
    const QString dir = from.inst.root() + "damaged/";
    tree::writeFile(dir, "loadouts/Broken.txt", "# VTM Kitrack loadout\nlist_vknife=Mac-10\n");
    tree::writeFile(dir, "knife/Mac-10/v_knife.mdl", "model");
    QProcess zipper;
    // Zipping from inside the folder keeps the stored paths relative, starting at loadouts/ and
    // knife/.
    zipper.setWorkingDirectory(dir);
    zipper.start("zip", {"-qr", "../Broken.zip", "loadouts", "knife"});
    ASSERT_TRUE(zipper.waitForFinished());
    ASSERT_EQ(zipper.exitCode(), 0);
    const library::Inspection in = library::inspect(from.inst.P(), from.inst.root() + "Broken.zip");
    // The archive also carries a set, but an unreadable loadout refuses the whole archive.
    EXPECT_FALSE(in.ok());
    EXPECT_TRUE(in.error.contains("holds the loadout \"Broken\", which cannot be read")) << in.error.toStdString();
}
