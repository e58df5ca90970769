// Apply's plan as a value: the selection and what is installed go in, the file
// operations of every slot come out. No disk: the facts are held in memory.

#include "apply/apply_plan.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "state/unapplied.h"

#include <QHash>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>

using namespace kt;

namespace {

// Both folders end in a slash, so a relative path is simply appended and describe() can cut P off
// by its length alone.
const QString P = QStringLiteral("/home/player/Kitrack/");
const QString M = QStringLiteral("/home/player/.wine/drive_c/Program Files/Game/vantor/");

// Files by path, found without regard to letter case as the file layer finds them.
class MemoryFacts : public PlanFacts {
public:
    // The key is the lower-cased path and the entry keeps the spelling given, so laying a path
    // again in other letters replaces the first entry. The default length and time are the same
    // for each file: a set's file and its installed copy, laid without further arguments, count as
    // equal until a test changes one of them.
    void file(const QString &path, qint64 length = 1000, qint64 time = 1700000000)
    {
        m_files.insert(path.toLower(), {path, length, time});
    }
    // Registers where the player's own copy of a mod file is kept, and lays that copy as a file
    // too, so the plan finds both the reference and the file behind it. The mod path is relative
    // to M, such as "models/v_m4.mdl".
    void original(const QString &modRel, const QString &kept, qint64 length = 1000)
    {
        m_originals.insert(modRel, kept);
        file(kept, length);
    }
    void remove(const QString &path) { m_files.remove(path.toLower()); }
    // Asked for "w_knifet.mdl" where "w_knifeT.mdl" was laid, this gives "w_knifeT.mdl": the
    // caller can tell the spelling on disk from the one it looked for. Empty when there is no such
    // file.
    QString storedName(const QString &path) const override
    {
        const auto it = m_files.find(path.toLower());
        return it == m_files.end() ? QString() : it->path.mid(it->path.lastIndexOf('/') + 1);
    }
    // A missing file has length 0 and time 0, from a default Entry; storedName() is what tells it
    // from an empty one.
    qint64 length(const QString &path) const override { return m_files.value(path.toLower()).length; }
    qint64 modifiedSeconds(const QString &path) const override { return m_files.value(path.toLower()).time; }
    // Folders exist here only through the files below them. `folder` must end in a slash: for P +
    // "m4/", the file P + "m4/Gold/v_m4.mdl" leaves "Gold/v_m4.mdl", whose first part is the name.
    // Without the slash that first part would be empty.
    QStringList folders(const QString &folder) const override
    {
        QStringList out;
        for (const Entry &e : m_files)
            if (e.path.startsWith(folder)) {
                const QString name = e.path.mid(folder.size()).section('/', 0, 0);
                // A rest without a slash is a file lying directly in the folder, not a subfolder.
                // The names come in hash order, so nothing may depend on their sequence.
                if (!out.contains(name) && e.path.mid(folder.size()).contains('/'))
                    out.append(name);
            }
        return out;
    }
    QString originalCopy(const QString &modRel) const override { return m_originals.value(modRel); }

private:
    struct Entry {
        // The spelling as laid; the hash key holds only the lower-case form.
        QString path;
        qint64 length = 0;
        qint64 time = 0;
    };
    QHash<QString, Entry> m_files;
    QMap<QString, QString> m_originals;
};

// One line per step, paths shortened to {P}/{M}-relative, so a table can say what it expects.
QString describe(const FileStep &s)
{
    // Only sources are shortened. Targets are relative to the mod folder already, and a source
    // outside P is printed whole, so a wrong root shows up in the comparison.
    auto p = [](QString path) { return path.startsWith(P) ? path.mid(P.size()) : path; };
    switch (s.kind) {
    case FileStep::Kind::LowerCaseName:
        return "lower " + p(s.source);
    case FileStep::Kind::Keep:
        // "if named" says only that the step has a condition. The name it waits for is not
        // printed, so the table does not check it.
        return "keep " + s.target + (s.onlyIfNamedExactly.isEmpty() ? "" : " if named");
    case FileStep::Kind::Install:
        return "install " + s.target + " <- " + p(s.source) + (s.onlyIfNamedExactly.isEmpty() ? "" : " if named");
    case FileStep::Kind::InstallHudPair:
        // For a HUD pair only the source's folder is shown, so the set's own spelling of the file,
        // such as W_Knife.SPR, does not appear in the expected line.
        return "pair " + s.target + " " + s.target2 + " <- " + p(s.source.left(s.source.lastIndexOf('/')));
    case FileStep::Kind::PutBackOriginal:
        return "original " + s.target + (s.target2.isEmpty() ? "" : " " + s.target2);
    case FileStep::Kind::Remove:
        return "remove " + s.target;
    }
    // Reached only by a kind without a case above; its line then comes out empty. Give each new
    // kind its own case.
    return {};
}

// Holds a clean game in memory. A test changes the board, the facts or the input, then calls
// planApply(in) and looks at the plan of one slot or of all. Planning is expected to change
// nothing, so it can be repeated freely within a test.
class ApplyPlanTest : public ::testing::Test {
protected:
    Board board;
    MemoryFacts facts;
    // Points at the two members above. Tests therefore change `board` and `facts` in place, also
    // when they put a saved copy back.
    PlanInput in;

    void SetUp() override
    {
        // Every slot on the default entry, "VTM Default" in green, the standard files in
        // the mod folder and in the default sets: as start-up leaves a clean game.
        for (const Slot &slot : allSlots()) {
            board.addEntry(slot.index, kDefaultEntry);
            board.selectText(slot.index, kDefaultEntry, Qt::CaseSensitive);
            board.setLabel(slot.index, kDefaultCaption, LabelColour::Green);
            // A sound's folder in the mod can differ from its class folder in the library: the
            // shotgun's sounds are installed in sound/ithaca. Hence soundFolder here and
            // classFolder for the set below.
            const QString rel = slot.isSound() ? "sound/" + slot.cls->soundFolder + "/" + slot.file
                                               : "models/" + slot.file;
            facts.file(M + rel);
            // In a set the models lie at the top and the sounds under sound/. No HUD files are
            // laid, neither here nor in the mod folder, so a test that needs them adds its own.
            facts.file(paths::defaultSetDir(P, slot.cls->classFolder) + (slot.isSound() ? "sound/" : "") + slot.file);
        }
        in.P = P;
        in.M = M;
        in.board = &board;
        in.facts = &facts;
    }
    // The selector must be one the catalogue knows, since the result is used unchecked. The index
    // also serves as the position in slotPlans.
    int slot(const char *selector) const { return slotBySelectorName(selector)->index; }
    // Changes the selection only. The label stays as it was, so after SetUp a chosen set differs
    // from the installed "VTM Default" and has to be installed.
    void choose(const char *selector, const QString &set)
    {
        board.addEntry(slot(selector), set);
        board.selectText(slot(selector), set, Qt::CaseSensitive);
    }
    // The chosen slot's steps, a line each.
    std::string steps(const char *selector) const
    {
        // Plans afresh at each call, so the lines show the board and the facts as they are now.
        QStringList out;
        const ApplyPlan plan = planApply(in);
        for (const FileStep &s : plan.slotPlans[slot(selector)].steps)
            out.append(describe(s));
        return out.join('\n').toStdString();
    }
};

TEST_F(ApplyPlanTest, NothingChangedCopiesOnlyTheDefaultSoundsAgain)
{
    const ApplyPlan plan = planApply(in);
    ASSERT_EQ(plan.slotPlans.size(), 55);
    for (const SlotPlan &s : plan.slotPlans) {
        // The distance from the start of the list is the entry's position. This pins the rule on
        // which steps() and the other tests rely: slotPlans[i] belongs to the slot with index i.
        EXPECT_EQ(s.slot->index, &s - plan.slotPlans.data());
        if (s.slot->isSound()) {
            EXPECT_EQ(s.action, SlotPlan::Action::Install) << s.slot->selectorName().toStdString();
        } else {
            // A default model whose label is right needs no copy. It is still marked for
            // relabelling, unlike a slot left on a named set in LabelsDecideWhatIsLeft.
            EXPECT_EQ(s.action, SlotPlan::Action::Leave);
            EXPECT_TRUE(s.relabel);
            EXPECT_TRUE(s.steps.isEmpty());
        }
        EXPECT_EQ(s.after, (Label{kDefaultCaption, LabelColour::Green}));
    }
    EXPECT_EQ(steps("list_sm4"), "keep sound/m4/fire.wav\n"
                                 "install sound/m4/fire.wav <- m4/VTM Default/sound/fire.wav");
    // One file of 1000 bytes for each of the 12 sound slots. The step that keeps the old sound is
    // not counted, though list_sm4 above has one.
    EXPECT_EQ(plan.files(), 12);
    EXPECT_EQ(plan.bytes(), 12 * 1000);
}

// Each row: what the library and the mod folder hold, the choice, and the steps of the
// chosen slot in order.
struct Row {
    const char *name;
    const char *selector;
    QString entry;
    bool spritesOn;
    // Runs on top of what SetUp laid, so the standard models and sounds are there unless the row
    // removes them.
    std::function<void(MemoryFacts &)> lay;
    // The order counts as well: the lines are joined and compared as one text.
    QStringList expected;
};

// A row need not lay the set's model. For list_pm4 the install step is expected though mac-10
// holds no p_m4.mdl: the plan names the source without asking whether it exists.
TEST_F(ApplyPlanTest, StepsOfAChosenSlot)
{
    const QString mac = "mac-10";
    const Row rows[] = {
        {"a view model keeps what it replaces first, then the set's HUD pair replaces the installed one",
         "list_vknife", mac, true,
         [&](MemoryFacts &f) {
             f.file(P + "knife/mac-10/v_knife.mdl");
             // Spelled unlike the game's name on purpose: the pair must be found all the same. Of
             // the installed pair only w_knife.spr is there, so only that one gets a keep step.
             f.file(P + "knife/mac-10/sprites/W_Knife.SPR");
             f.file(P + "knife/mac-10/sprites/weapon_knife.txt");
             f.file(M + "sprites/w_knife.spr");
         },
         {"keep models/v_knife.mdl", "keep sprites/w_knife.spr", "install models/v_knife.mdl <- knife/mac-10/v_knife.mdl",
          "pair sprites/weapon_knife.txt sprites/w_knife.spr <- knife/mac-10/sprites"}},
        {"a set without both HUD files removes the installed pair", "list_vm4", mac, true,
         [&](MemoryFacts &f) {
             f.file(P + "m4/mac-10/v_m4.mdl");
             // Half a pair counts as none. weapon_m4.txt is missing from the set, so both
             // installed files are kept and then removed, and w_m4.spr is not installed alone.
             f.file(P + "m4/mac-10/sprites/w_m4.spr");
             f.file(M + "sprites/w_m4.spr");
             f.file(M + "sprites/weapon_m4.txt");
         },
         {"keep models/v_m4.mdl", "keep sprites/weapon_m4.txt", "keep sprites/w_m4.spr",
          "install models/v_m4.mdl <- m4/mac-10/v_m4.mdl", "remove sprites/weapon_m4.txt", "remove sprites/w_m4.spr"}},
        {"the sprite switch off leaves the sprites", "list_vm4", mac, false,
         [&](MemoryFacts &f) {
             f.file(P + "m4/mac-10/v_m4.mdl");
             // With the switch off this installed sprite is neither kept nor removed, although the
             // set brings no pair.
             f.file(M + "sprites/w_m4.spr");
         },
         {"keep models/v_m4.mdl", "install models/v_m4.mdl <- m4/mac-10/v_m4.mdl"}},
        {"nothing installed: nothing to keep", "list_pm4", mac, true,
         [&](MemoryFacts &f) { f.remove(M + "models/p_m4.mdl"); }, {"install models/p_m4.mdl <- m4/mac-10/p_m4.mdl"}},
        {"a capital-T companion is brought to the game's name first; every file of the slot is kept before the first "
         "is replaced; companions go in last",
         "list_wknife", mac, true,
         [&](MemoryFacts &f) {
             f.file(P + "knife/mac-10/w_knife.mdl");
             // The rename comes first, and the companion's keep and install steps carry a
             // condition, because the rename may fail when the plan is carried out. The companion
             // is then not taken.
             f.file(P + "knife/mac-10/w_knifeT.mdl");
             f.file(P + "knife/mac-10/w_knifett.mdl");  // a companion has no companion
             f.file(M + "models/w_knifet.mdl");
         },
         {"lower knife/mac-10/w_knifeT.mdl", "keep models/w_knifet.mdl if named", "keep models/w_knife.mdl",
          "install models/w_knife.mdl <- knife/mac-10/w_knife.mdl",
          "install models/w_knifet.mdl <- knife/mac-10/w_knifet.mdl if named"}},
        {"a companion under another spelling than the game's and no capital-T form is not taken", "list_wberetta",
         mac, true,
         [&](MemoryFacts &f) {
             f.file(P + "beretta/mac-10/w_beretta.mdl");
             // A world model's companions are matched with letter case, and only the capital-T
             // form is renamed. This file is therefore passed over, while w_berettaemptyt.mdl,
             // spelled as the game has it, goes in without any condition.
             f.file(P + "beretta/mac-10/W_BerettaEmpty.mdl");
             f.file(P + "beretta/mac-10/w_berettaemptyt.mdl");
         },
         {"keep models/w_beretta.mdl", "install models/w_beretta.mdl <- beretta/mac-10/w_beretta.mdl",
          "install models/w_berettaemptyt.mdl <- beretta/mac-10/w_berettaemptyt.mdl"}},
        {"a view model's texture companion, in any letter case in the set, is kept first and goes in after the model "
         "and its HUD pair under the game's lower-case name",
         "list_vm4", mac, true,
         [&](MemoryFacts &f) {
             f.file(P + "m4/mac-10/v_m4.mdl");
             // A view model's companion is taken in any spelling and needs no rename in the set:
             // the source keeps V_M4T.MDL and the target is v_m4t.mdl.
             f.file(P + "m4/mac-10/V_M4T.MDL");
             f.file(P + "m4/mac-10/sprites/w_m4.spr");
             f.file(P + "m4/mac-10/sprites/weapon_m4.txt");
             f.file(M + "models/v_m4t.mdl");
         },
         {"keep models/v_m4t.mdl", "keep models/v_m4.mdl", "install models/v_m4.mdl <- m4/mac-10/v_m4.mdl",
          "pair sprites/weapon_m4.txt sprites/w_m4.spr <- m4/mac-10/sprites",
          "install models/v_m4t.mdl <- m4/mac-10/V_M4T.MDL"}},
        {"a nightvision model's companion; the akimbo's comes from the beretta folder", "list_pnvab", mac, true,
         [&](MemoryFacts &f) {
             f.file(P + "beretta/mac-10/p_akimbob_nv.mdl");
             // No p_akimbob_nvt.mdl is installed, so the companion has an install step but no keep
             // step.
             f.file(P + "beretta/mac-10/p_akimbob_nvT.mdl");
         },
         {"keep models/p_akimbob_nv.mdl", "install models/p_akimbob_nv.mdl <- beretta/mac-10/p_akimbob_nv.mdl",
          "install models/p_akimbob_nvt.mdl <- beretta/mac-10/p_akimbob_nvT.mdl"}},
        {"a silencer model's original companion comes back from where the safety net kept it", "list_psmsg90",
         kOriginalEntry, true,
         [&](MemoryFacts &f) {
             f.original("models/p_msg90_silencer.mdl", P + "backups/p_msg90_silencer.mdl");
             // The kept copies of a model and its companion can lie in different folders. Each is
             // looked up by its own mod path, not derived from where the other one lies.
             f.original("models/p_msg90_silencert.mdl",
                        P + "backups/replaced/2026-01-02 10.00.00/models/p_msg90_silencert.mdl");
         },
         {"keep models/p_msg90_silencer.mdl", "install models/p_msg90_silencer.mdl <- backups/p_msg90_silencer.mdl",
          "install models/p_msg90_silencert.mdl <- backups/replaced/2026-01-02 10.00.00/models/p_msg90_silencert.mdl"}},
        {"the akimbo view model reads the beretta folder and the akimbo pair", "list_vab", "-- vtm default --", true,
         [&](MemoryFacts &f) {
             f.file(P + "beretta/VTM Default/sprites/w_akimbob.spr");
             f.file(P + "beretta/VTM Default/sprites/weapon_akimbob.txt");
         },
         {"keep models/v_akimbob.mdl", "install models/v_akimbob.mdl <- beretta/VTM Default/v_akimbob.mdl",
          "pair sprites/weapon_akimbob.txt sprites/w_akimbob.spr <- beretta/VTM Default/sprites"}},
        {"the originals come from the backups, the HUD pair is put back when the plan is carried out", "list_vm4",
         kOriginalEntry, true,
         [&](MemoryFacts &f) { f.original("models/v_m4.mdl", P + "backups/v_m4.mdl"); },
         {"keep models/v_m4.mdl", "install models/v_m4.mdl <- backups/v_m4.mdl",
          "original sprites/weapon_m4.txt sprites/w_m4.spr"}},
        {"a sound of a set", "list_slmp5", mac, true,
         [&](MemoryFacts &f) { f.file(P + "mp5/mac-10/sound/sl_fire.wav"); },
         {"keep sound/mp5/sl_fire.wav", "install sound/mp5/sl_fire.wav <- mp5/mac-10/sound/sl_fire.wav"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Several rows use the same selector, so what a row lays and selects is undone at its end.
        // Otherwise list_vm4's sprites from one row would add steps to the next.
        MemoryFacts saved = facts;
        row.lay(facts);
        in.spritesOn = row.spritesOn;
        const QString before = board.selectedText(slot(row.selector));
        choose(row.selector, row.entry);
        EXPECT_EQ(steps(row.selector), row.expected.join('\n').toStdString());
        const SlotPlan plan = planApply(in).slotPlans[slot(row.selector)];
        EXPECT_EQ(plan.action, SlotPlan::Action::Install);
        // The caption is the entry as selected. "-- vtm default --" reads the default set's
        // folder, yet is expected back in that very spelling and in blue, not as the green default
        // caption.
        EXPECT_EQ(plan.after, (Label{row.entry == kOriginalEntry ? kOriginalCaption : row.entry, LabelColour::Blue}));
        board.selectText(slot(row.selector), before, Qt::CaseSensitive);
        facts = saved;
    }
}

TEST_F(ApplyPlanTest, LabelsDecideWhatIsLeft)
{
    choose("list_vm4", "mac-10");
    // No file of mac-10 is laid, so there is nothing to compare with the installed model and the
    // label alone decides.
    board.setLabel(slot("list_vm4"), "mac-10", LabelColour::Blue);  // installed already
    choose("list_wm4", "mac-10");                                   // label names another set
    board.setLabel(slot("list_wm4"), "Gold", LabelColour::Blue);
    // The player kept one model of unknown origin, not the other.
    board.setLabel(slot("list_pknife"), kUnknownCaption, LabelColour::Red);
    board.setLabel(slot("list_vknife"), kUnknownCaption, LabelColour::Red);
    // Slots the player chose to keep, by index. list_vknife has the same red label but is absent
    // here, so it is overwritten with its selection, the default set.
    in.keptUnknown = {slot("list_pknife")};

    const ApplyPlan plan = planApply(in);
    EXPECT_EQ(plan.slotPlans[slot("list_vm4")].action, SlotPlan::Action::Leave);
    // The label already says what is installed, so it is not written again.
    EXPECT_FALSE(plan.slotPlans[slot("list_vm4")].relabel);
    EXPECT_EQ(plan.slotPlans[slot("list_wm4")].action, SlotPlan::Action::Install);
    EXPECT_EQ(plan.slotPlans[slot("list_pknife")].action, SlotPlan::Action::KeepUnknown);
    EXPECT_TRUE(plan.slotPlans[slot("list_pknife")].steps.isEmpty());
    EXPECT_EQ(plan.slotPlans[slot("list_vknife")].action, SlotPlan::Action::Install);
    EXPECT_EQ(plan.slotPlans[slot("list_vknife")].after, (Label{kDefaultCaption, LabelColour::Green}));
    // A sound whose label names its set is left; an unknown sound is overwritten, unasked.
    choose("list_sm4", "mac-10");
    board.setLabel(slot("list_sm4"), "mac-10", LabelColour::Blue);
    board.setLabel(slot("list_smp5"), kUnknownCaption, LabelColour::Red);
    // A new plan is needed: the first is a value and does not follow later changes to the board.
    const ApplyPlan next = planApply(in);
    EXPECT_EQ(next.slotPlans[slot("list_sm4")].action, SlotPlan::Action::Leave);
    EXPECT_EQ(next.slotPlans[slot("list_smp5")].action, SlotPlan::Action::Install);
}

// A label that names the chosen set leaves the slot only while the mod folder holds the
// set's files as the walk installed them (copies keep the source's time): a file of the
// set changed since, in length or in time, is copied again.
TEST_F(ApplyPlanTest, ALabelNamingTheSetLeavesTheSlotUnlessASetFileChanged)
{
    // One change made to a library where Gold is fully installed, and what the plan must then do
    // with the slot. `change` may touch the set's side or the mod folder's.
    struct Case {
        const char *name;
        const char *selector;
        bool spritesOn;
        std::function<void(MemoryFacts &)> change;
        SlotPlan::Action expected;
    };
    // The times differ by one second forward in one case and far backward in others: a difference
    // in either direction counts, not only a newer file. A set model that is gone leaves the slot
    // alone, while a missing installed model is copied again.
    const Case cases[] = {
        {"as installed", "list_vm4", true, [](MemoryFacts &) {}, SlotPlan::Action::Leave},
        {"the set's model of another length", "list_vm4", true,
         [](MemoryFacts &f) { f.file(P + "m4/Gold/v_m4.mdl", 2000); }, SlotPlan::Action::Install},
        {"the set's model of another time", "list_pm4", true,
         [](MemoryFacts &f) { f.file(P + "m4/Gold/p_m4.mdl", 1000, 1700000001); }, SlotPlan::Action::Install},
        {"the installed model gone", "list_vm4", true, [](MemoryFacts &f) { f.remove(M + "models/v_m4.mdl"); },
         SlotPlan::Action::Install},
        {"a companion of the set changed", "list_wknife", true,
         [](MemoryFacts &f) { f.file(P + "knife/Gold/w_knifeT.mdl", 1000, 1600000000); }, SlotPlan::Action::Install},
        {"a HUD file of the set changed", "list_vm4", true,
         [](MemoryFacts &f) { f.file(P + "m4/Gold/sprites/w_m4.spr", 999); }, SlotPlan::Action::Install},
        {"a HUD file changed with the sprite switch off", "list_vm4", false,
         [](MemoryFacts &f) { f.file(P + "m4/Gold/sprites/w_m4.spr", 999); }, SlotPlan::Action::Leave},
        {"the set's sound changed", "list_sm4", true,
         [](MemoryFacts &f) { f.file(P + "m4/Gold/sound/fire.wav", 1000, 1); }, SlotPlan::Action::Install},
        {"the set's model gone: nothing to copy", "list_vm4", true,
         [](MemoryFacts &f) { f.remove(P + "m4/Gold/v_m4.mdl"); }, SlotPlan::Action::Leave},
    };
    // Gold installed as the walk installs it: every file with the set file's length and time.
    for (const QString &rel : {QString("v_m4.mdl"), QString("p_m4.mdl"), QString("sprites/w_m4.spr"),
                               QString("sprites/weapon_m4.txt")}) {
        facts.file(P + "m4/Gold/" + rel);
        // "sprites/w_m4.spr" has the same relative path in both places; "v_m4.mdl" goes under
        // models/. Both sides get the default length and time and so count as equal.
        facts.file(M + (rel.startsWith("sprites") ? rel : "models/" + rel));
    }
    // The installed counterpart, sound/m4/fire.wav, is there from SetUp with the same length and
    // time.
    facts.file(P + "m4/Gold/sound/fire.wav");
    for (const QString &rel : {QString("w_knife.mdl"), QString("w_knifeT.mdl")}) {
        facts.file(P + "knife/Gold/" + rel);
        // The set keeps the capital T, while the installed companion has the game's lower-case
        // name.
        facts.file(M + "models/" + rel.toLower());
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryFacts saved = facts;
        c.change(facts);
        in.spritesOn = c.spritesOn;
        choose(c.selector, "Gold");
        board.setLabel(slot(c.selector), "Gold", LabelColour::Blue);
        const SlotPlan plan = planApply(in).slotPlans[slot(c.selector)];
        EXPECT_EQ(plan.action, c.expected);
        // The label afterwards is the same whether the slot is left or copied again, since both
        // end with Gold installed.
        EXPECT_EQ(plan.after, (Label{"Gold", LabelColour::Blue}));
        // The next case may use another selector, so this one returns to the state SetUp gave it.
        board.selectText(slot(c.selector), kDefaultEntry, Qt::CaseSensitive);
        board.setLabel(slot(c.selector), kDefaultCaption, LabelColour::Green);
        facts = saved;
    }
}

TEST_F(ApplyPlanTest, FilesAndBytesOfTheWholePlan)
{
    in.spritesOn = true;
    // 300 << 20 is 314,572,800 bytes, which still fits an int, as does the whole sum below: 12,000
    // + 314,572,800 + 5,300 = 314,590,100.
    facts.file(P + "m4/Big/v_m4.mdl", 300 << 20);
    facts.file(P + "m4/Big/sprites/w_m4.spr", 5000);
    facts.file(P + "m4/Big/sprites/weapon_m4.txt", 300);
    choose("list_vm4", "Big");
    const ApplyPlan plan = planApply(in);
    // The 12 default sounds, then the model and two HUD files. The pair is a single step but
    // counts as two files, and the kept v_m4.mdl does not count.
    EXPECT_EQ(plan.files(), 12 + 3);
    EXPECT_EQ(plan.bytes(), 12 * 1000 + (300 << 20) + 5300);
}

// The window marks a slot as not applied yet exactly when the plan installs it, but for
// the two places where the selector stands as start-up leaves it: the default entry
// under "VTM Default" (a sound is copied again, and nothing changes) and under
// "Unknown" (the model dialog decides there).
TEST_F(ApplyPlanTest, AMarkedSlotIsOneThePlanInstalls)
{
    // Two spellings of one set, so that the marking and the plan must also agree on whether letter
    // case makes a label and an entry differ.
    const QStringList captions = {kDefaultCaption, kUnknownCaption, kOriginalCaption, "Desert Tan", "desert tan"};
    const QStringList entries = {kDefaultEntry, kOriginalEntry, "Desert Tan", "desert tan"};
    // One model and one sound, because the plan treats them differently under the default entry.
    // Each goes through 5 captions times 4 entries, 20 pairs.
    for (const char *selector : {"list_vm4", "list_sm4"}) {
        const int i = slot(selector);
        const Slot &s = allSlots()[i];
        // The default entry, first in the list, is in the selector since SetUp.
        for (const QString &e : entries.mid(1))
            board.addEntry(i, e);
        // The sets' files are the installed ones, so only the choice decides.
        const QString rel = s.isSound() ? "sound/" + s.cls->soundFolder + "/" + s.file : "models/" + s.file;
        // Laid once, for both spellings: the facts find "desert tan" here too. Length and time
        // equal the installed file's, so no pair is installed merely because a file changed.
        facts.file(paths::setDir(P, s.cls->classFolder, "Desert Tan") + (s.isSound() ? "sound/" : "") + s.file);
        facts.original(rel, P + "backups/" + s.file);
        for (const QString &caption : captions)
            for (const QString &entry : entries) {
                board.setLabel(i, caption, LabelColour::Blue);
                board.selectText(i, entry, Qt::CaseSensitive);
                const bool installs = planApply(in).slotPlans[i].action == SlotPlan::Action::Install;
                // Matters for the sound under "VTM Default", which the plan installs though
                // nothing is marked, and for both slots under "Unknown".
                const bool asStartUpLeavesIt =
                    entry == kDefaultEntry && (caption == kUnknownCaption || caption == kDefaultCaption);
                EXPECT_EQ(isUnapplied(board, i), installs && !asStartUpLeavesIt)
                    << selector << " " << caption.toStdString() << " / " << entry.toStdString();
            }
        board.setLabel(i, kDefaultCaption, LabelColour::Green);
        board.selectText(i, kDefaultEntry, Qt::CaseSensitive);
    }
}

}  // namespace
