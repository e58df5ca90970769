/*
 * Turns a fixed table of weapon rows into classes, slots, name look-ups and first-run backup
 * lists, all held in one object that is built on first use and then only read. The constructor
 * fills the class list, then the slot table, and only then links the two: a class holds indexes
 * into the slot table, a slot holds a pointer to its class. The look-ups hand out pointers into
 * those lists, so neither list may grow or be copied afterwards. The functions that take file
 * names apart work on the text alone.
 */
#include "catalogue.h"

#include <QHash>

namespace kt {

namespace {

// Rows are filled by position, so the field order here must match the table below. Most fields are
// plain text pointers, and two swapped neighbours would still compile.
struct ClassRow {
    const char *tabKey, *classCode, *displayName, *scanText, *classFolder, *tabName, *headlineName;
    const char *soundFolder;
    const char *spriteDescription, *spriteFile;
    // Game files per model slot; nullptr where the class lacks the slot.
    const char *v, *w, *p, *ps, *pnv;
    bool regularSound, silencedSound;
    // The rows give two texts per companion, which leaves anyLetterCase false: for world models
    // only the exact name or the capital-T form counts.
    QList<Companion> companions;
    QStringList backupSounds;
};

// The row order is the catalogue order and fixes class and slot indexes. Rows that share a class
// folder must stay next to each other, as beretta and akimbo do, because the backup lists are
// grouped by comparing neighbours.
const QList<ClassRow> &rows()
{
    static const QList<ClassRow> table = {
        {"knife", "knife", "Knife", "Scanning: Knife", "knife", "Combat Knife", "SOG Combat Knife",
         "", "weapon_knife.txt", "w_knife.spr",
         "v_knife.mdl", "w_knife.mdl", "p_knife.mdl", nullptr, "p_knife_nv.mdl", false, false,
         {{"w_knifet.mdl", "w_knifeT.mdl"}}, {}},
        {"beretta", "beretta", "Beretta", "Scanning: Beretta", "beretta", "Beretta 92FS", "Beretta 92FS 9mm",
         "beretta", "weapon_beretta.txt", "w_beretta.spr",
         "v_beretta.mdl", "w_beretta.mdl", "p_beretta.mdl", "p_beretta_silencer.mdl", "p_beretta_nv.mdl", true, true,
         {{"w_berettat.mdl", "w_berettaT.mdl"}, {"w_berettaempty.mdl", ""}, {"w_berettaemptyt.mdl", "w_berettaemptyT.mdl"}},
         {"fire.wav", "sl_fire.wav"}},
        {"akimbo", "ab", "Akimbo Beretta", "Scanning: Akimbo Beretta", "beretta", "Akimbo Berettas", "Akimbo Beretta 92FS",
         "", "weapon_akimbob.txt", "w_akimbob.spr",
         "v_akimbob.mdl", nullptr, "p_akimbob.mdl", nullptr, "p_akimbob_nv.mdl", false, false, {}, {}},
        {"anaconda", "anaconda", "Anaconda", "Scanning: Anaconda", "anaconda", "Colt Anaconda", "Colt Anaconda .44 Magnum",
         "anaconda", "weapon_anaconda.txt", "w_anaconda.spr",
         "v_anaconda.mdl", "w_357.mdl", "p_357.mdl", nullptr, "p_357_nv.mdl", true, false,
         {{"w_357t.mdl", "w_357T.mdl"}}, {"fire.wav"}},
        {"mp5", "mp5", "MP5", "Scanning: MP5", "mp5", "H&K MP5K", "H&K MP5K SMG",
         "mp5", "weapon_hkmp5.txt", "w_hkmp5.spr",
         "v_hkmp5.mdl", "w_hkmp5.mdl", "p_hkmp5.mdl", "p_hkmp5_silencer.mdl", "p_hkmp5_nv.mdl", true, true,
         {{"w_hkmp5t.mdl", "w_hkmp5T.mdl"}}, {"fire.wav", "sl_fire.wav"}},
        {"shotgun", "shotgun", "Shotgun", "Scanning: Shotgun", "shotgun", "Ithaca Shotgun", "Ithaca 12GA Shotgun",
         "ithaca", "weapon_ithaca.txt", "w_ithaca.spr",
         "v_ithaca.mdl", "w_ithaca.mdl", "p_ithaca.mdl", nullptr, "p_ithaca_nv.mdl", true, false,
         {{"w_ithacat.mdl", "w_ithacaT.mdl"}}, {"fire.wav"}},
        {"hc", "hc", "Hand Cannon", "Scanning: Hand Cannon", "handcannon", "Hand Cannon", "Hand Cannon",
         "cannon", "weapon_handcannon.txt", "w_cannon.spr",
         "v_cannon.mdl", "w_cannon.mdl", "p_cannon.mdl", nullptr, "p_cannon_nv.mdl", true, false,
         {{"w_cannont.mdl", "w_cannonT.mdl"}}, {"fire.wav"}},
        {"msg90", "msg90", "MSG 90 Sniper Rifle", "Scanning: MSG90", "msg90", "H&K MSG90", "H&K MSG90 Sniper Rifle",
         "sniper", "weapon_msg90.txt", "w_msg90.spr",
         "v_msg90.mdl", "w_msg90.mdl", "p_msg90.mdl", "p_msg90_silencer.mdl", "p_msg90_nv.mdl", true, true,
         {{"w_msg90t.mdl", "w_msg90T.mdl"}}, {"fire.wav", "sl_fire.wav"}},
        {"50cal", "50cal", "50cal Sniper Rifle", "Scanning: 50cal", "50cal", ".50cal Sniper Rifle", "McMillan .50cal Tactical",
         "50cal", "weapon_50cal.txt", "w_50cal.spr",
         "v_50cal.mdl", "w_50cal.mdl", "p_50cal.mdl", "p_50cal_silencer.mdl", "p_50cal_nv.mdl", true, true,
         {{"w_50calt.mdl", "w_50calT.mdl"}}, {"fire.wav", "sl_fire.wav"}},
        // The m4 has no silenced slot, yet its sl_fire.wav is saved and replaced at first run.
        {"m4", "m4", "M4", "Scanning: M4", "m4", "M4 Assault Rifle", "Colt M4 Carbine",
         "m4", "weapon_m4.txt", "w_m4.spr",
         "v_m4.mdl", "w_m4.mdl", "p_m4.mdl", nullptr, "p_m4_nv.mdl", true, false,
         {{"w_m4t.mdl", "w_m4T.mdl"}}, {"fire.wav", "sl_fire.wav"}},
    };
    return table;
}

struct Data {
    QList<WeaponClass> classes;
    QList<Slot> slotTable;
    QHash<QString, int> slotBySelector;
    QHash<QString, int> slotByLabel;
    QList<BackupGroup> backups;

    // Nothing in here may call classes(), allSlots() or a method that uses them, such as
    // slotList() or slot(): they go through data(), whose static object is still being built, and
    // entering it again is undefined. That is why the code below reads the members directly.
    Data()
    {
        const auto &table = rows();
        classes.reserve(table.size());
        for (const ClassRow &r : table) {
            WeaponClass c;
            // Taken before the append, so it equals the position the class is about to get.
            c.index = int(classes.size());
            c.tabKey = QString::fromLatin1(r.tabKey);
            c.classCode = QString::fromLatin1(r.classCode);
            c.displayName = QString::fromLatin1(r.displayName);
            c.scanText = QString::fromLatin1(r.scanText);
            c.classFolder = QString::fromLatin1(r.classFolder);
            c.tabName = QString::fromLatin1(r.tabName);
            c.headlineName = QString::fromLatin1(r.headlineName);
            c.soundFolder = QString::fromLatin1(r.soundFolder);
            c.spriteDescription = QString::fromLatin1(r.spriteDescription);
            c.spriteFile = QString::fromLatin1(r.spriteFile);
            c.companions = r.companions;
            c.backupSounds = r.backupSounds;
            classes.append(c);
        }
        // Slots reference their class, so they are made once the class list stops moving.
        for (int ci = 0; ci < table.size(); ++ci) {
            const ClassRow &r = table[ci];
            WeaponClass &c = classes[ci];
            // The index is the table's size before the append, so the numbers run on across
            // classes: knife gets 0 to 3, beretta 4 to 10. The class keeps indexes and not
            // pointers because the table may still move as it grows.
            auto add = [&](SlotCode code, const QString &file) {
                Slot s;
                s.code = code;
                s.file = file;
                s.index = int(slotTable.size());
                c.slotIndexes.append(s.index);
                slotTable.append(s);
            };
            // The order of this array is the walk order of the model slots. A missing file takes
            // up no index: akimbo has no w and no ps, so its v, p and pnv are slots 11, 12 and 13.
            const std::pair<SlotCode, const char *> models[] = {
                {SlotCode::V, r.v}, {SlotCode::W, r.w}, {SlotCode::P, r.p}, {SlotCode::PS, r.ps}, {SlotCode::PNV, r.pnv}};
            for (const auto &[code, file] : models)
                if (file)
                    add(code, QString::fromLatin1(file));
            if (r.regularSound)
                add(SlotCode::S, QStringLiteral("fire.wav"));
            if (r.silencedSound)
                add(SlotCode::SL, QStringLiteral("sl_fire.wav"));
        }
        for (Slot &s : slotTable) {
            // An index stands in one class's list, so there is exactly one match. The pointer must
            // be set before the companions and the two hash keys below, which all read it.
            for (const WeaponClass &c : classes)
                if (c.slotIndexes.contains(s.index))
                    s.cls = &c;
            // The world model's companions are the class's own (the world companions are
            // models' textures and a second model, none with a companion of its own);
            // any other model may keep its textures beside it.
            if (s.code == SlotCode::W)
                s.companions = s.cls->companions;
            else if (!s.isSound())
                s.companions = {Companion{textureCompanionName(s.file), QString(), true}};
            // A repeated key would replace the earlier entry silently, so slot code and class code
            // joined together must stay unique.
            slotBySelector.insert(s.selectorName(), s.index);
            slotByLabel.insert(s.labelName(), s.index);
        }
        // First-run files per class folder: the folder's classes in catalogue order, each
        // with v, w, its companions, p, ps, pnv, then its backup sounds.
        for (const WeaponClass &c : classes) {
            // A new group starts only when the folder differs from the last group's. Akimbo
            // therefore adds its three files to the ten of beretta, and ten classes give nine
            // groups.
            if (backups.isEmpty() || backups.last().classFolder != c.classFolder)
                backups.append({c.classFolder, {}});
            QStringList &files = backups.last().files;
            // Adds nothing when the class lacks the slot, so the calls below need no checks of
            // their own.
            auto fileOf = [&](SlotCode code) {
                for (int i : c.slotIndexes)
                    if (slotTable[i].code == code)
                        files.append(slotTable[i].file);
            };
            fileOf(SlotCode::V);
            fileOf(SlotCode::W);
            for (const Companion &comp : c.companions)
                files.append(comp.name);
            fileOf(SlotCode::P);
            fileOf(SlotCode::PS);
            fileOf(SlotCode::PNV);
            files.append(c.backupSounds);
        }
    }
};

// Built by the first caller; the language makes other threads wait until it is complete. The const
// result also keeps callers from detaching the shared lists, which would move the elements that
// pointers refer to.
const Data &data()
{
    static const Data d;
    return d;
}

}  // namespace

bool Companion::isStoredAs(const QString &stored) const
{
    // The empty test keeps an empty stored name from matching a companion without a capital-T
    // form. Stored as V_M4T.MDL, a file matches v_m4t.mdl through anyLetterCase, while
    // W_KNIFET.MDL does not match w_knifet.mdl.
    return stored == name || (!capitalTForm.isEmpty() && stored == capitalTForm) ||
           (anyLetterCase && stored.compare(name, Qt::CaseInsensitive) == 0);
}

QString textureCompanionName(const QString &modelFile)
{
    // The last dot counts, so a name with several dots gets its "t" before the final extension; a
    // name without a dot gets it at the end.
    const qsizetype dot = modelFile.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? modelFile + QLatin1Char('t') : modelFile.left(dot) + QLatin1Char('t') + modelFile.mid(dot);
}

// These texts are part of the selector, label and button names, so changing one changes the keys
// of the slot look-ups. An unlisted code gives an empty text.
QString slotCodeText(SlotCode code)
{
    switch (code) {
    case SlotCode::V: return QStringLiteral("v");
    case SlotCode::W: return QStringLiteral("w");
    case SlotCode::P: return QStringLiteral("p");
    case SlotCode::PS: return QStringLiteral("ps");
    case SlotCode::PNV: return QStringLiteral("pnv");
    case SlotCode::S: return QStringLiteral("s");
    case SlotCode::SL: return QStringLiteral("sl");
    }
    return {};
}

bool isSoundSlot(SlotCode code)
{
    return code == SlotCode::S || code == SlotCode::SL;
}

QString slotCaption(SlotCode code)
{
    switch (code) {
    case SlotCode::V: return QStringLiteral("View Model");
    case SlotCode::W: return QStringLiteral("World Model");
    case SlotCode::P: return QStringLiteral("Player Model");
    case SlotCode::PS: return QStringLiteral("Silencer");
    case SlotCode::PNV: return QStringLiteral("Nightvision");
    case SlotCode::S: return QStringLiteral("Regular Sound:");
    case SlotCode::SL: return QStringLiteral("Silenced Sound:");
    }
    return {};
}

// Needs cls to be set, which holds for the slots of the table but not for a default-made one. The
// akimbo view model gives list_vab, as its class code is "ab".
QString Slot::selectorName() const { return QLatin1String("list_") + slotCodeText(code) + cls->classCode; }
QString Slot::labelName() const { return QLatin1String("cur_") + slotCodeText(code) + cls->classCode; }
QString Slot::previewButtonName() const
{
    return isSound() ? QLatin1String("cmd_") + slotCodeText(code) + cls->classCode : QString();
}

// The pointers lead into the one slot table and stay valid while the program runs.
QList<const Slot *> WeaponClass::slotList() const
{
    QList<const Slot *> out;
    for (int i : slotIndexes)
        out.append(&allSlots()[i]);
    return out;
}

QList<const Slot *> WeaponClass::modelSlots() const
{
    QList<const Slot *> out;
    for (const Slot *s : slotList())
        if (!s->isSound())
            out.append(s);
    return out;
}

QList<const Slot *> WeaponClass::soundSlots() const
{
    QList<const Slot *> out;
    for (const Slot *s : slotList())
        if (s->isSound())
            out.append(s);
    return out;
}

// A class has at most one slot per code, so the first match is the answer.
const Slot *WeaponClass::slot(SlotCode code) const
{
    for (int i : slotIndexes)
        if (allSlots()[i].code == code)
            return &allSlots()[i];
    return nullptr;
}

QString WeaponClass::modelFrameName() const
{
    return classCode == QLatin1String("ab") ? QStringLiteral("f_akimbob") : QLatin1String("f_") + classCode;
}

QString WeaponClass::soundFrameName() const
{
    return soundFolder.isEmpty() ? QString() : QLatin1String("f_s") + classCode;
}

// Relies on the class having a view model, as all ten rows do; a row without one would dereference
// nullptr here.
QString WeaponClass::viewModelBaseName() const
{
    return modelBaseName(slot(SlotCode::V)->file);
}

const QList<WeaponClass> &classes() { return data().classes; }
const QList<Slot> &allSlots() { return data().slotTable; }

// Letter case matters here, unlike in the folder look-ups. Tab key and class code can differ:
// akimbo is found here under "akimbo" but by code under "ab".
const WeaponClass *classByTabKey(const QString &tabKey)
{
    for (const WeaponClass &c : classes())
        if (c.tabKey == tabKey)
            return &c;
    return nullptr;
}

const WeaponClass *classByCode(const QString &classCode)
{
    for (const WeaponClass &c : classes())
        if (c.classCode == classCode)
            return &c;
    return nullptr;
}

QList<const WeaponClass *> classesByFolder(const QString &classFolder)
{
    QList<const WeaponClass *> out;
    for (const WeaponClass &c : classes())
        if (c.classFolder.compare(classFolder, Qt::CaseInsensitive) == 0)
            out.append(&c);
    return out;
}

// The contains test folds beretta and akimbo into one entry at the place of the first.
QStringList classFolders()
{
    QStringList out;
    for (const WeaponClass &c : classes())
        if (!out.contains(c.classFolder))
            out.append(c.classFolder);
    return out;
}

// The hash holds the slot's index, not a pointer; an unknown name gives nullptr.
const Slot *slotBySelectorName(const QString &selectorName)
{
    auto it = data().slotBySelector.constFind(selectorName);
    return it == data().slotBySelector.constEnd() ? nullptr : &allSlots()[*it];
}

const Slot *slotByLabelName(const QString &labelName)
{
    auto it = data().slotByLabel.constFind(labelName);
    return it == data().slotByLabel.constEnd() ? nullptr : &allSlots()[*it];
}

QString modelBaseName(const QString &gameFile)
{
    // Drops the two-character prefix without looking at it, so the name must carry one; a name of
    // two characters or fewer ends up empty.
    QString b = gameFile.mid(2);
    int dot = b.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        b.truncate(dot);
    int cut = b.indexOf(QLatin1String("_silencer"), 0, Qt::CaseInsensitive);
    if (cut >= 0)
        b.truncate(cut);
    cut = b.indexOf(QLatin1String("_nv"), 0, Qt::CaseInsensitive);
    if (cut >= 0)
        b.truncate(cut);
    // Removes the "t" of a texture companion, so w_50calt.mdl gives 50cal. No base name in the
    // catalogue ends in "t" itself; one that did would lose its last letter. For p_m4_nvt.mdl the
    // cut at "_nv" has already taken the "t" away.
    if (b.endsWith(QLatin1Char('t'), Qt::CaseInsensitive))
        b.chop(1);
    // Has to follow the step above: w_berettaemptyt.mdl is berettaemptyt first, then berettaempty,
    // and only then matches.
    if (b.compare(QLatin1String("berettaempty"), Qt::CaseInsensitive) == 0)
        b = QStringLiteral("beretta");
    return b;
}

// The map is kept by hand beside the rows, so a class whose model base name differs from its
// folder needs an entry. Both anaconda base names occur: 357 is mapped, while anaconda falls
// through because it equals its folder. A name that falls through keeps the caller's letter case.
QString classFolderForBaseName(const QString &baseName)
{
    static const QList<std::pair<QString, QString>> map = {
        {QStringLiteral("akimbob"), QStringLiteral("beretta")},
        {QStringLiteral("berettaempty"), QStringLiteral("beretta")},
        {QStringLiteral("ithaca"), QStringLiteral("shotgun")},
        {QStringLiteral("cannon"), QStringLiteral("handcannon")},
        {QStringLiteral("357"), QStringLiteral("anaconda")},
        {QStringLiteral("hkmp5"), QStringLiteral("mp5")},
    };
    for (const auto &[base, folder] : map)
        if (base.compare(baseName, Qt::CaseInsensitive) == 0)
            return folder;
    return baseName;
}

// Classes without a sound folder are passed over; otherwise an empty argument would match knife,
// the first of them.
QString classFolderForSoundFolder(const QString &soundFolder)
{
    for (const WeaponClass &c : classes())
        if (!c.soundFolder.isEmpty() && c.soundFolder.compare(soundFolder, Qt::CaseInsensitive) == 0)
            return c.classFolder;
    return soundFolder;
}

// Skipping empty sound folders keeps akimbo from answering for the beretta folder it shares. An
// unknown folder gives an empty text, not the argument back.
QString soundFolderForClassFolder(const QString &classFolder)
{
    for (const WeaponClass &c : classes())
        if (!c.soundFolder.isEmpty() && c.classFolder.compare(classFolder, Qt::CaseInsensitive) == 0)
            return c.soundFolder;
    return {};
}

// Only the view model is compared, so "357" finds nothing although the anaconda's world and player
// models use it.
const WeaponClass *classByViewBaseName(const QString &baseName)
{
    for (const WeaponClass &c : classes())
        if (c.viewModelBaseName().compare(baseName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const QList<BackupGroup> &backupGroups() { return data().backups; }

}  // namespace kt
