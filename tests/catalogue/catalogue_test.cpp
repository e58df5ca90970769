/*
 * Pins the weapon catalogue to literal expectations, so that a change to its tables has to be made
 * here as well. Slots are checked first, for order and lookups, then the classes behind them, the
 * companion files that travel with models, the maps from file and folder names back to a class,
 * and the backup groups. The path helpers are checked last, on plain strings. The cases share no
 * state and need no set-up; they read the catalogue through its own functions, so no game files
 * are required.
 */
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace kt;

namespace {
// Flattens the slots to their selector names in stored order, so one list comparison catches a
// missing, extra, renamed or moved slot.
QStringList walk()
{
    QStringList out;
    for (const Slot &s : allSlots())
        out.append(s.selectorName());
    return out;
}
}  // namespace

TEST(Catalogue, FiftyFiveSlotsInWalkOrder)
{
    // Within a class the codes run v, w, p, ps, pnv, s, sl, and a class skips those it lacks: the
    // knife has four slots and no sound, the beretta has seven.
    const QStringList expected = {
        "list_vknife", "list_wknife", "list_pknife", "list_pnvknife",
        "list_vberetta", "list_wberetta", "list_pberetta", "list_psberetta", "list_pnvberetta", "list_sberetta", "list_slberetta",
        "list_vab", "list_pab", "list_pnvab",
        "list_vanaconda", "list_wanaconda", "list_panaconda", "list_pnvanaconda", "list_sanaconda",
        "list_vmp5", "list_wmp5", "list_pmp5", "list_psmp5", "list_pnvmp5", "list_smp5", "list_slmp5",
        "list_vshotgun", "list_wshotgun", "list_pshotgun", "list_pnvshotgun", "list_sshotgun",
        "list_vhc", "list_whc", "list_phc", "list_pnvhc", "list_shc",
        "list_vmsg90", "list_wmsg90", "list_pmsg90", "list_psmsg90", "list_pnvmsg90", "list_smsg90", "list_slmsg90",
        "list_v50cal", "list_w50cal", "list_p50cal", "list_ps50cal", "list_pnv50cal", "list_s50cal", "list_sl50cal",
        "list_vm4", "list_wm4", "list_pm4", "list_pnvm4", "list_sm4"};
    EXPECT_EQ(walk(), expected);
    int models = 0, sounds = 0;
    for (const Slot &s : allSlots()) {
        (s.isSound() ? sounds : models)++;
        // The index must be the slot's own position. Comparing addresses rather than contents also
        // requires every call and both name lookups to lead to the same stored object, so pointers
        // to slots can be compared.
        EXPECT_EQ(&allSlots()[s.index], &s);
        EXPECT_EQ(slotBySelectorName(s.selectorName()), &s);
        EXPECT_EQ(slotByLabelName(s.labelName()), &s);
    }
    // 10 view, 9 world, 10 player, 4 silenced player and 10 night-vision models make 43; 8 plain
    // and 4 silenced sounds make 12. Together they are the 55 slots. The world count is one short
    // because akimbo has no world model.
    EXPECT_EQ(models, 43);
    EXPECT_EQ(sounds, 12);
}

TEST(Catalogue, ClassFacts)
{
    // The quirks other parts rely on.
    const WeaponClass *ab = classByTabKey("akimbo");
    // Stops the test here on a failed lookup, since the lines below dereference the pointer.
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->classCode, "ab");
    EXPECT_EQ(ab->classFolder, "beretta");
    EXPECT_EQ(ab->modelFrameName(), "f_akimbob");
    EXPECT_FALSE(ab->hasSlot(SlotCode::W));
    EXPECT_TRUE(ab->soundSlots().isEmpty());
    EXPECT_TRUE(classByCode("knife")->soundSlots().isEmpty());
    // Two classes live in this folder, beretta and akimbo, and the lookup ignores letter case. A
    // folder therefore does not identify a single class.
    EXPECT_EQ(classesByFolder("BERETTA").size(), 2);

    const WeaponClass *ana = classByCode("anaconda");
    // One class can mix base names: the view model says anaconda, the world and player models say
    // 357. File names have to come from the table and cannot be built from the class code.
    EXPECT_EQ(ana->slot(SlotCode::V)->file, "v_anaconda.mdl");
    EXPECT_EQ(ana->slot(SlotCode::W)->file, "w_357.mdl");
    EXPECT_EQ(ana->slot(SlotCode::PNV)->file, "p_357_nv.mdl");
    EXPECT_EQ(classByCode("mp5")->slot(SlotCode::V)->file, "v_hkmp5.mdl");

    QStringList silenced;
    for (const WeaponClass &c : classes())
        if (c.hasSlot(SlotCode::SL))
            silenced.append(c.classCode);
    EXPECT_EQ(silenced, QStringList({"beretta", "mp5", "msg90", "50cal"}));

    const WeaponClass *hc = classByCode("hc");
    EXPECT_EQ(hc->classFolder, "handcannon");
    // Class code, class folder, sound folder and sprite names are separate spellings for this
    // class: hc, handcannon, cannon. Using one in place of another gives a wrong path.
    EXPECT_EQ(hc->soundFolder, "cannon");
    EXPECT_EQ(hc->spriteDescription, "weapon_handcannon.txt");
    EXPECT_EQ(hc->spriteFile, "w_cannon.spr");
    EXPECT_EQ(hc->slot(SlotCode::S)->previewButtonName(), "cmd_shc");
    EXPECT_EQ(classByCode("msg90")->scanText, "Scanning: MSG90");
    EXPECT_EQ(classByCode("50cal")->scanText, "Scanning: 50cal");
    EXPECT_EQ(classByCode("msg90")->displayName, "MSG 90 Sniper Rifle");
    // Nine folders for ten class codes, because akimbo shares the beretta folder and the folder is
    // listed once.
    EXPECT_EQ(classFolders(), QStringList({"knife", "beretta", "anaconda", "mp5", "shotgun", "handcannon", "msg90", "50cal", "m4"}));
}

TEST(Catalogue, CompanionsWithCapitalT)
{
    const WeaponClass *b = classByCode("beretta");
    ASSERT_EQ(b->companions.size(), 3);
    EXPECT_EQ(b->companions[0].name, "w_berettat.mdl");
    EXPECT_EQ(b->companions[0].capitalTForm, "w_berettaT.mdl");
    EXPECT_EQ(b->companions[1].name, "w_berettaempty.mdl");
    // This companion is a second model and not a texture file, so it has no form with a capital T.
    EXPECT_TRUE(b->companions[1].capitalTForm.isEmpty());
    EXPECT_EQ(b->companions[2].capitalTForm, "w_berettaemptyT.mdl");
    for (const char *code : {"knife", "anaconda", "mp5", "shotgun", "hc", "msg90", "50cal", "m4"}) {
        const WeaponClass *c = classByCode(code);
        ASSERT_EQ(c->companions.size(), 1) << code;
        // The two forms may differ in letter case only, and the next check, which is
        // case-sensitive, makes the T before the extension the capital one.
        EXPECT_EQ(c->companions[0].name.toLower(), c->companions[0].capitalTForm.toLower()) << code;
        EXPECT_TRUE(c->companions[0].capitalTForm.endsWith("T.mdl")) << code;
    }
    EXPECT_TRUE(classByCode("ab")->companions.isEmpty());
}

// Every model slot lists the files that travel with its model: the world slot its class's
// companions (as above, and no texture companion of a companion: no w_knifett.mdl), every
// other model its texture companion in any letter case. Each name belongs to one slot.
TEST(Catalogue, EveryModelSlotHasItsCompanions)
{
    QStringList names;
    for (const Slot &slot : allSlots()) {
        const std::string sel = slot.selectorName().toStdString();
        if (slot.isSound()) {
            EXPECT_TRUE(slot.companions.isEmpty()) << sel;
            continue;
        }
        names.append(slot.file);
        if (slot.code == SlotCode::W) {
            EXPECT_EQ(slot.companions.size(), slot.cls->companions.size()) << sel;
            for (int i = 0; i < slot.companions.size(); ++i) {
                // Compared position by position, so the slot must keep its class's order as well
                // as its names.
                EXPECT_EQ(slot.companions[i].name, slot.cls->companions[i].name) << sel;
                EXPECT_FALSE(slot.companions[i].anyLetterCase) << sel;
            }
        } else {
            ASSERT_EQ(slot.companions.size(), 1) << sel;
            EXPECT_TRUE(slot.companions[0].anyLetterCase) << sel;
            EXPECT_TRUE(slot.companions[0].capitalTForm.isEmpty()) << sel;
            // Cutting four characters drops ".mdl", so v_m4.mdl becomes v_m4 and then v_m4t.mdl.
            EXPECT_EQ(slot.companions[0].name, slot.file.chopped(4) + "t.mdl") << sel;
        }
        for (const Companion &c : slot.companions) {
            names.append(c.name);
            EXPECT_FALSE(c.name.endsWith("tt.mdl")) << sel;
            // A companion must reduce to the same base name as its model, or the reverse maps
            // would file the two under different classes. For example, w_berettaemptyt.mdl and
            // w_beretta.mdl both give beretta.
            EXPECT_EQ(modelBaseName(c.name), modelBaseName(slot.file)) << sel;
        }
    }
    // The set drops duplicates, so equal sizes mean no name was listed twice. The list holds 43
    // models, 11 world companions and 34 texture companions, 88 names.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(textureCompanionName("v_m4.mdl"), "v_m4t.mdl");
    EXPECT_EQ(textureCompanionName("p_knife_nv.mdl"), "p_knife_nvt.mdl");
    const Slot *pnv = slotBySelectorName("list_pnvknife");
    EXPECT_EQ(pnv->companions[0].name, "p_knife_nvt.mdl");
    for (const char *stored : {"p_knife_nvt.mdl", "P_KNIFE_NVT.MDL", "p_knife_nvT.mdl"})
        EXPECT_TRUE(pnv->companions[0].isStoredAs(stored)) << stored;
    // A world companion matches just its two listed spellings, unlike the night-vision one above,
    // which matches in any letter case.
    const Companion &knifeT = slotBySelectorName("list_wknife")->companions[0];
    EXPECT_TRUE(knifeT.isStoredAs("w_knifet.mdl"));
    EXPECT_TRUE(knifeT.isStoredAs("w_knifeT.mdl"));
    EXPECT_FALSE(knifeT.isStoredAs("W_KNIFET.MDL"));
}

TEST(Catalogue, BaseNamesAndReverseMaps)
{
    // Each row holds a file name, its base name and the class folder. The prefix, the _nv or
    // _silencer ending, "empty" and the texture t are stripped, while letter case is kept:
    // V_HKMP5.MDL gives HKMP5, which still finds mp5.
    const QList<std::tuple<QString, QString, QString>> cases = {
        {"v_knife.mdl", "knife", "knife"},
        {"w_knifet.mdl", "knife", "knife"},
        {"w_berettaemptyt.mdl", "beretta", "beretta"},
        {"w_berettaempty.mdl", "beretta", "beretta"},
        {"p_beretta_silencer.mdl", "beretta", "beretta"},
        {"v_akimbob.mdl", "akimbob", "beretta"},
        {"p_akimbob_nv.mdl", "akimbob", "beretta"},
        {"v_anaconda.mdl", "anaconda", "anaconda"},
        {"p_357_nv.mdl", "357", "anaconda"},
        {"w_357T.mdl", "357", "anaconda"},
        {"V_HKMP5.MDL", "HKMP5", "mp5"},
        {"w_ithacat.mdl", "ithaca", "shotgun"},
        {"p_cannon.mdl", "cannon", "handcannon"},
        {"w_msg90t.mdl", "msg90", "msg90"},
        {"p_50cal_silencer.mdl", "50cal", "50cal"},
        {"w_m4t.mdl", "m4", "m4"},
    };
    for (const auto &[file, base, folder] : cases) {
        EXPECT_EQ(modelBaseName(file), base) << file.toStdString();
        EXPECT_EQ(classFolderForBaseName(modelBaseName(file)), folder) << file.toStdString();
    }
    EXPECT_EQ(classFolderForSoundFolder("ITHACA"), "shotgun");
    EXPECT_EQ(classFolderForSoundFolder("cannon"), "handcannon");
    EXPECT_EQ(classFolderForSoundFolder("sniper"), "msg90");
    EXPECT_EQ(classFolderForSoundFolder("m4"), "m4");
    EXPECT_EQ(soundFolderForClassFolder("msg90"), "sniper");
    // The knife has no sounds, so its sound folder is an empty string.
    EXPECT_EQ(soundFolderForClassFolder("knife"), "");
    // The view model's base name separates akimbo from beretta, which the shared folder cannot do.
    EXPECT_EQ(classByViewBaseName("AKIMBOB")->classCode, "ab");
    EXPECT_EQ(classByViewBaseName("cannon")->spriteDescription, "weapon_handcannon.txt");
}

TEST(Catalogue, FirstRunFileList)
{
    int total = 0, sounds = 0;
    for (const BackupGroup &g : backupGroups()) {
        total += int(g.files.size());
        for (const QString &f : g.files)
            sounds += f.endsWith(".wav");
    }
    EXPECT_EQ(total, 67);
    // The 54 models are the 43 slot models plus the 11 world companions. The other 13 files are
    // sounds, one more than the sound slots, because the m4 group lists sl_fire.wav although that
    // class has no silenced sound slot.
    EXPECT_EQ(total - sounds, 54);
    ASSERT_EQ(backupGroups().size(), 9);
    EXPECT_EQ(backupGroups()[0].files, QStringList({"v_knife.mdl", "w_knife.mdl", "w_knifet.mdl", "p_knife.mdl", "p_knife_nv.mdl"}));
    // Akimbo has no group of its own; its three models follow the beretta's files, which is why
    // there are nine groups.
    EXPECT_EQ(backupGroups()[1].files,
              QStringList({"v_beretta.mdl", "w_beretta.mdl", "w_berettat.mdl", "w_berettaempty.mdl", "w_berettaemptyt.mdl",
                           "p_beretta.mdl", "p_beretta_silencer.mdl", "p_beretta_nv.mdl", "fire.wav", "sl_fire.wav",
                           "v_akimbob.mdl", "p_akimbob.mdl", "p_akimbob_nv.mdl"}));
    EXPECT_EQ(backupGroups()[8].classFolder, "m4");
    // The first five entries are the m4's models and texture companion, so the sounds start at
    // position 5.
    EXPECT_EQ(backupGroups()[8].files.mid(5), QStringList({"fire.wav", "sl_fire.wav"}));
}

TEST(Paths, TrailingSeparatorRule)
{
    EXPECT_EQ(withTrailingSep("/games/kit"), "/games/kit/");
    EXPECT_EQ(withTrailingSep("/games/kit/"), "/games/kit/");
    // A lone root must stay as it is; a second separator would turn the class folder below into
    // //knife/.
    EXPECT_EQ(withTrailingSep("/"), "/");
    EXPECT_EQ(paths::classDir("/", "knife"), "/knife/");
    EXPECT_EQ(paths::defaultSetDir("/p/", "m4"), "/p/m4/VTM Default/");
    EXPECT_EQ(paths::setSoundDir("/p/", "beretta", "mac-10"), "/p/beretta/mac-10/sound/");
    EXPECT_EQ(paths::backupSoundDir("/p/", "sniper"), "/p/backups/sound/sniper/");
    EXPECT_EQ(paths::modSoundDir("/g/vantor/", "ithaca"), "/g/vantor/sound/ithaca/");
    // A hand-edited mod folder without its separator: its files are still inside it.
    EXPECT_EQ(paths::modModelsDir("/g/vantor"), "/g/vantor/models/");
    EXPECT_EQ(paths::modSoundDir("/g/vantor", "ithaca"), "/g/vantor/sound/ithaca/");
    EXPECT_EQ(paths::modSpritesDir("/g/vantor"), "/g/vantor/sprites/");
    // Relative to the mod folder.
    EXPECT_EQ(paths::modModelsDir(""), "models/");
}
