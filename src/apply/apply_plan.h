#pragma once
// What Apply will do, decided before anything is written: for every slot in walk order,
// the file operations that install the player's choice (bring a capital-T companion's
// name to lower case in its set, keep the installed file first, install this file from
// there, put back an original, remove a HUD file), or that the slot is left as it is.
// A plan is a plain value. Making one reads the disk through PlanFacts and writes
// nothing; the executor in apply.h carries it out.

#include "catalogue/catalogue.h"
#include "state/board.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kt {

// What a plan needs to know of the disk. The real one asks the file layer; plan tests
// give one that holds a few paths in memory.
class PlanFacts {
public:
    virtual ~PlanFacts() = default;
    // The stored name of the plain file at `path`, found without regard to letter case;
    // empty when there is none.
    virtual QString storedName(const QString &path) const = 0;
    // Its length; 0 when there is none.
    virtual qint64 length(const QString &path) const = 0;
    // Its modification time in seconds since the epoch; 0 when there is none.
    virtual qint64 modifiedSeconds(const QString &path) const = 0;
    // The folders inside `folder` (the sets of a class folder).
    virtual QStringList folders(const QString &folder) const = 0;
    // The oldest kept copy of {M}`modRel` below {P}backups/; empty when none.
    virtual QString originalCopy(const QString &modRel) const = 0;
};

// PlanFacts from the file system, for the program folder `P`.
class DiskFacts : public PlanFacts {
public:
    explicit DiskFacts(const QString &P) : m_P(P) {}
    QString storedName(const QString &path) const override;
    qint64 length(const QString &path) const override;
    qint64 modifiedSeconds(const QString &path) const override;
    QStringList folders(const QString &folder) const override;
    QString originalCopy(const QString &modRel) const override;

private:
    QString m_P;
};

// One file operation. Paths in the mod folder are relative to {M} (models/v_m4.mdl,
// sound/m4/fire.wav, sprites/w_m4.spr); library and backup paths are whole.
struct FileStep {
    enum class Kind {
        LowerCaseName,   // rename `source` (a file of a set) to its name in lower case
        Keep,            // keep {M}`target` through the safety net before it is replaced
        Install,         // copy `source` to {M}`target`
        InstallHudPair,  // copy `source` to {M}`target` and `source2` to {M}`target2`;
                         // when either fails, neither stays (a file the player
                         // write-protected excepted)
        PutBackOriginal, // copy the oldest kept copy of {M}`target` back; where nothing was
                         // ever kept, the file came from the library and is removed. With
                         // `target2` (a HUD pair) both files come from the same backup
        Remove,          // remove {M}`target` unless the player write-protected it
    };
    Kind kind = Kind::Install;
    QString target;
    QString source;
    QString target2;
    QString source2;
    // Keep: library files that may hold the installed bytes already.
    QStringList candidates;
    // Keep, Install: done only when the set holds the file under exactly this path's
    // name once the renames before it ran (a capital-T companion whose rename failed is
    // not taken).
    QString onlyIfNamedExactly;
    // Install: the slot's own file; when it fails, the rest of the slot is not done and
    // its label stays.
    bool essential = false;
    // Install: a companion; when it fails, the slot holds a mixture of two sets.
    bool companion = false;
    // Install: a file put back from backups/, counted for the restore's report.
    bool original = false;
    // Install: the sound folder {D}; a missing {M}sound/ or {M}sound/{D}/ is made and the
    // copy tried once more.
    QString soundFolder;
    // What the step copies, for the progress window (Install, InstallHudPair,
    // PutBackOriginal): files and bytes.
    int files = 0;
    qint64 bytes = 0;

    bool operator==(const FileStep &) const = default;
};

struct Label {
    QString caption;
    LabelColour colour = LabelColour::Green;
    bool operator==(const Label &) const = default;
};

struct SlotPlan {
    const Slot *slot = nullptr;
    enum class Action {
        Leave,        // nothing to copy
        KeepUnknown,  // the player kept the installed model of unknown origin: untouched
        Install,      // carry out `steps`
    };
    Action action = Action::Leave;
    QString entry;  // the selector's text
    QList<FileStep> steps;
    // The label once every step has succeeded; for Leave, the label to write when
    // `relabel` (a slot on the default entry reads "VTM Default" in green).
    Label after;
    bool relabel = false;
};

struct ApplyPlan {
    QList<SlotPlan> slotPlans;  // walk order, all 55
    int files() const;      // files the plan copies into the mod folder
    qint64 bytes() const;   // and their bytes
};

// Everything a plan is made from.
struct PlanInput {
    QString P;  // {P}
    QString M;  // {M}
    bool spritesOn = false;
    const Board *board = nullptr;
    const PlanFacts *facts = nullptr;
    // Slots whose installed model of unknown origin the player chose to keep.
    QSet<int> keptUnknown;
};

// The plan for every slot, in walk order.
ApplyPlan planApply(const PlanInput &in);

// The steps that put one model file into {M}models/ from the entry `setText`: keep
// what it replaces (and the weapon's HUD pair for a view model with the sprite switch
// on), the copy, then the HUD pair. `gameFile` may be a companion.
QList<FileStep> modelFileSteps(const PlanInput &in, const QString &setText, const QString &gameFile);
// The steps that put one fire sound into {M}sound/{D}/.
QList<FileStep> soundFileSteps(const PlanInput &in, const QString &setText, const QString &soundFile,
                               const QString &soundFolder);

// The file that Apply installs as slot `slot`'s own file (its model or its sound) when
// the selector shows `setText`: the set's, the default set's for the default entry, the
// oldest kept copy for "-- Original --" (empty when nothing was ever kept). Previews
// show and play this file.
QString slotSource(const QString &P, const Slot &slot, const QString &setText);

// True when the label says the default is installed and the selector is on the default
// entry (both compared with letter case): the model slot stays as it is.
bool standardAlreadyInstalled(const QString &caption, const QString &selectorText);

// What the label reads once the entry `setText` is installed.
QString captionOfEntry(const QString &setText);

// The slot whose label says which set a model file of the mod folder came from: the
// model's own slot, or the slot whose model a companion goes with; null when none.
const Slot *labelSlotOfModel(const QString &gameFile);

// Library files that may hold what the mod folder holds now, for the safety net:
// `source` (the file about to be installed, when not empty), the default set's, and
// that of the set the label of `labelSlot` names. `inSet` is the file's path inside a
// set folder (w_knifet.mdl, sound/fire.wav, sprites/w_m4.spr).
QStringList libraryCandidates(const QString &P, const Board &board, const QString &classFolder,
                              const QString &inSet, const QString &source, const Slot *labelSlot);

}  // namespace kt
