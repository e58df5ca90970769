#pragma once
// Sorting an archive's files into the library by their names: a file whose name (any
// letter case, at any depth) is one of the catalogue's game file names goes to its
// class folder under that name in lower case; fire sounds go to the class that a folder
// on their path names, or to the one class whose models lie beside them, or wait for
// the player's choice. Entry paths decide nothing about where a file is written: only
// the catalogue's names and the checked set name do.

#include "reader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kt {
struct WeaponClass;
}

namespace kt::library {

// What a game file name is to the library.
enum class FileRole { Model, Companion, Sprite, Sound };

struct GameFile {
    QString name;                          // lower case, as the game loads it
    FileRole role = FileRole::Model;
    const WeaponClass *cls = nullptr;      // nullptr for the fire sounds
    QString slotCaption;                   // "View Model", "World model companion", ...
};

// The catalogue's game file name `fileName` (letter case ignored), or nullptr.
const GameFile *gameFileByName(const QString &fileName);

// An entry that may become a file of a set: a plain, non-empty file with a game file name.
bool isCandidate(const Entry &e);

// One archive file bound for the library.
struct Placement {
    int entry = -1;          // index into Plan::entries
    QString classFolder;     // empty: a sound still waiting for its class
    QString relTarget;       // "v_m4.mdl", "sound/fire.wav", "sprites/w_m4.spr"
    QString className;       // display name of the class for the table
    QString slotCaption;
    QString home;            // the archive folder the file belongs to (joined by '/')
    bool sound = false;
    bool silenced = false;   // sl_fire.wav
};

struct Skipped {
    QString path;
    QString reason;
};

// Reasons the add summary names as well as the table.
inline const QString kEmptyFile = QStringLiteral("an empty file (0 bytes), which the game cannot load");
inline const QString kInnerArchive = QStringLiteral("an archive inside the archive, read on its own");
inline const QString kTooDeep = QStringLiteral("an archive inside an archive inside the download; archives are read one "
                                               "level deep: unpack it and add it on its own");
// The archive extension of a file name this program reads as an archive ("zip",
// "tar.gz", ...); empty for any other name.
QString archiveExtension(const QString &fileName);
// What the add's table says of a set's own picture (preview.png, ...).
inline const QString kSetPictureCaption = QStringLiteral("Set picture");
inline const QString kSecondEntry = QStringLiteral("a second entry of the same path (the first counts)");

struct Plan {
    QString source;          // the archive or folder as given
    QString sourceName;      // its file name, for messages
    QList<Entry> entries;
    QList<Placement> placements;
    QList<Skipped> skipped;
    QString proposedName;    // from the archive's name or its one top folder
    // A loadout shared by "Export loadout...": its name and file; empty for any other
    // archive. Its sets come whole, by their class and set folders.
    QString sharedLoadout;
    QByteArray sharedLoadoutText;
    bool shared() const { return !sharedLoadout.isEmpty(); }
};

// Sorts the listed entries. Sounds nothing places get an empty class folder.
Plan makePlan(const QString &source, const QString &sourceName, bool folder, const QList<Entry> &entries);

// Makes the plan of a shared loadout's zip: a file belongs to the set of the class and
// set folders it lies in (<class folder>/<set>/...), when it sits where the program keeps
// it there; everything else is skipped.
void makeSharedPlan(Plan &plan, const QString &loadoutName, const QByteArray &loadoutText);

// The class folders a waiting sound may go to (those whose class has the sound's slot).
QStringList soundChoices(const Placement &p);
// Places a waiting sound in a class folder (empty: skip it).
void placeSound(Placement &p, const QString &classFolder);

// One new set: a class folder, the name suffix of its variant (empty for the plain
// set) and the files it gets.
struct NewSet {
    QString classFolder;
    QString variant;        // a shared loadout's set: its name in the zip
    QString name;           // filled by nameSets
    QList<int> placements;  // indexes into Plan::placements
};

// Groups the placed files into sets: one per class folder, or one per variant folder
// where the same game file appears in more than one folder of the archive. A file's
// folder is the one above where the game's own layout begins (models/, sound/,
// sound/<folder>/, sprites/); a file belongs to the nearest variant folder holding it,
// and a file above every variant folder goes to each of them.
QList<NewSet> groupSets(const Plan &plan);

// Names the sets of a shared loadout each after its folder in the zip (`variant`), or
// the first free "name (N)" where the class folder holds that name already.
void nameSharedSets(const QString &P, QList<NewSet> &sets);

// Names the sets after `base`: the plain set `base`, variants `base - variant`.
void nameSets(QList<NewSet> &sets, const QString &base);

// Problems of a set name, as the model dialog refuses names: empty when it is fine.
QString checkSetName(const QString &name);

// The first problem of the names of `sets` in {P}: a name checkSetName refuses, two
// sets of one class folder alike in letter case, or a name a class folder holds
// already. Empty when every name can be used.
QString checkSetNames(const QString &P, const QList<NewSet> &sets);

// The placed files that no set of `sets` takes, with the reason.
QList<Skipped> leftOut(const Plan &plan, const QList<NewSet> &sets);

// The name proposed for a source: the archive's name without its extensions or a
// folder's own name, cleaned so it passes checkSetName; where nothing of it is left,
// the one top folder the archive keeps everything in, else "New set".
QString proposeName(const QString &sourceName, bool folder, const QList<Entry> &entries);

// Set names already used in a class folder of {P}, letter case ignored.
bool nameTaken(const QString &P, const QString &classFolder, const QString &name);
// `base` when every set of `sets` named after it is free, otherwise the first free
// `base (N)`, N = 2, 3, ...
QString firstFreeBase(const QString &P, const QList<NewSet> &sets, const QString &base);

// A file size as the add dialog and kitrack-add show it: "512 B", "4.9 KB", "12.0 MB".
QString sizeText(qint64 bytes);

}  // namespace kt::library
