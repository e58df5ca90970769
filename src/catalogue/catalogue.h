#pragma once
// The catalogue room: the constant data every other room reads, held once (weapon
// classes and slots in walk order, game file names with their companions, reverse
// look-ups, and the path forms in paths.h). It uses QtCore only and no other room.
//
// The weapon class catalogue: every class, slot and game file name the program
// knows, held once and read by everything else. Constant data; nothing here
// touches the file system.

#include <QList>
#include <QString>
#include <QStringList>

namespace kt {

enum class SlotCode { V, W, P, PS, PNV, S, SL };

// "v", "w", "p", "ps", "pnv", "s", "sl"
QString slotCodeText(SlotCode code);
bool isSoundSlot(SlotCode code);
// Row caption on the main window: "View Model", ..., "Silenced Sound:".
QString slotCaption(SlotCode code);

struct WeaponClass;

// A file that goes into models/ with a model and belongs to its slot.
struct Companion {
    QString name;           // lower-case name the game loads: w_knifet.mdl, v_m4t.mdl
    QString capitalTForm;   // the form a set may carry: w_knifeT.mdl; empty when none
    // A set's file of this name in any letter case is the companion (a texture
    // companion of a view or player model). Otherwise only the name itself counts, and
    // the capital-T form once it is renamed to it.
    bool anyLetterCase = false;

    // Whether a set's file stored as `stored` is this companion.
    bool isStoredAs(const QString &stored) const;
};

// The texture companion of a model: the name with a "t" before ".mdl" (v_m4.mdl ->
// v_m4t.mdl), where a model may keep its textures.
QString textureCompanionName(const QString &modelFile);

// One model or sound position of a class.
struct Slot {
    const WeaponClass *cls = nullptr;
    SlotCode code = SlotCode::V;
    QString file;         // game file name: v_knife.mdl, fire.wav, ...
    int index = -1;       // position in walk order, 0..54
    // Files installed, kept, restored and detected with the model, in install order:
    // the world model's from its class (companions below), every other model's its
    // texture companion; none for a sound.
    QList<Companion> companions;

    bool isSound() const { return isSoundSlot(code); }
    QString selectorName() const;  // list_{slot}{class code}
    QString labelName() const;     // cur_{slot}{class code}
    QString previewButtonName() const;  // cmd_{slot}{class code}, sound slots only
};

struct WeaponClass {
    int index = -1;             // 0..9, catalogue order
    QString tabKey;             // knife, beretta, akimbo, ...
    QString classCode;          // knife, beretta, ab, ...
    QString displayName;        // "Knife", "Akimbo Beretta", ...
    QString scanText;           // "Scanning: Knife"
    QString classFolder;        // knife, beretta (also akimbo), handcannon, ...
    QString tabName;            // name on the tab pictures
    QString headlineName;       // name on the headline picture
    QString soundFolder;        // beretta, ithaca, sniper, ...; empty when none
    QString spriteDescription;  // weapon_knife.txt
    QString spriteFile;         // w_knife.spr
    QList<Companion> companions;   // world-model companions, in install order (also in the first-run backup)
    QStringList backupSounds;      // sound files saved and replaced at first run
    QList<int> slotIndexes;        // this class's slots in walk order

    QList<const Slot *> slotList() const;
    QList<const Slot *> modelSlots() const;
    QList<const Slot *> soundSlots() const;
    const Slot *slot(SlotCode code) const;  // nullptr when the class lacks it
    bool hasSlot(SlotCode code) const { return slot(code) != nullptr; }
    QString modelFrameName() const;   // f_{code}; f_akimbob for the akimbo class
    QString soundFrameName() const;   // f_s{code}; empty when the class has no sounds
    QString viewModelBaseName() const;  // knife, akimbob, anaconda, hkmp5, ...
};

// All ten classes in catalogue order.
const QList<WeaponClass> &classes();
// All 55 slots in walk order: classes in catalogue order, slots v, w, p, ps, pnv, s, sl.
const QList<Slot> &allSlots();

const WeaponClass *classByTabKey(const QString &tabKey);
const WeaponClass *classByCode(const QString &classCode);
// Classes whose files live in a class folder; the beretta folder gives beretta and akimbo.
// Letter case is ignored.
QList<const WeaponClass *> classesByFolder(const QString &classFolder);
// The nine class folders in scan order: knife, beretta, anaconda, ..., m4.
QStringList classFolders();
const Slot *slotBySelectorName(const QString &selectorName);
const Slot *slotByLabelName(const QString &labelName);

// Model base name of a game file name: v_knife.mdl -> knife, w_berettaemptyt.mdl ->
// beretta, p_357_nv.mdl -> 357. Letter case is ignored.
QString modelBaseName(const QString &gameFile);
// Class folder for a model base name (akimbob -> beretta, 357 -> anaconda, ...); letter
// case is ignored; an unknown base name is its own class folder.
QString classFolderForBaseName(const QString &baseName);
// Class folder for a sound folder (ithaca -> shotgun, cannon -> handcannon, sniper ->
// msg90); letter case is ignored; any other is its own class folder.
QString classFolderForSoundFolder(const QString &soundFolder);
// Sound folder for a class folder (shotgun -> ithaca, ...); empty for knife.
QString soundFolderForClassFolder(const QString &classFolder);
// The class whose view model has this base name (knife, akimbob, hkmp5, ...), for the
// HUD sprite names. nullptr when none.
const WeaponClass *classByViewBaseName(const QString &baseName);

// Files saved and replaced at first run, per class folder, in order (67 in all).
struct BackupGroup {
    QString classFolder;
    QStringList files;
};
const QList<BackupGroup> &backupGroups();

}  // namespace kt
