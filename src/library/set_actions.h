#pragma once
// What a set's own menu does (a right click or the menu key on a selector's entry):
// show the set's folder, list its files, rename it, move it to the trash. Here are the
// decisions and the file work; the window only shows the menu, the name field and the
// file list, and runs the file work on a worker. A set lives in its class folder,
// which may serve two classes (the beretta folder: Beretta and Akimbo), and holds its
// models, its sound/ folder and its sprites/ folder at once: renaming or removing it
// changes every selector of those classes that offers it, and every label that names it.

#include "state/session.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kt {
struct WeaponClass;
}

namespace kt::library {

// What a selector's entry stands for.
struct EntrySet {
    enum class Kind {
        Set,         // a set of the library: {P}{C}/{S}/
        DefaultSet,  // "-- VTM Default --": the class folder's "VTM Default" set
        Original,    // "-- Original --": the files the first run kept, in {P}backups/
    };
    Kind kind = Kind::Set;
    int slot = -1;                        // the selector's slot
    const WeaponClass *cls = nullptr;     // the selector's class
    QString classFolder;                  // knife, beretta (also for Akimbo), ...
    QString name;                         // the set's folder name; "VTM Default" for the default entry
    QString folder;                       // the folder the entry's files lie in, ending with a separator

    bool isSet() const { return kind == Kind::Set; }
};

// The entry `entry` of slot `slot`'s selector; nothing for an empty text.
std::optional<EntrySet> entrySet(const Session &session, int slot, const QString &entry);

// The menu's items and which of them an entry has: every entry opens its folder; the
// default set and a set list their files; only a set of the library is renamed or
// moved to the trash ("VTM Default" and the first run's originals never are).
struct SetMenuItems {
    bool openFolder = false;
    bool files = false;
    bool rename = false;
    bool trash = false;
};
SetMenuItems setMenuItems(const EntrySet &set);

// The slots that offer the set (their selector has its entry) and those whose label
// names it (the set is installed there), in walk order: every slot of the classes its
// class folder serves.
QList<int> slotsOffering(const Board &board, const EntrySet &set);
QList<int> slotsInstalled(const Board &board, const EntrySet &set);
// "Beretta, View Model", one line per slot.
QStringList slotNames(const QList<int> &indexes);

// One file of a set as the file list shows it.
struct SetFile {
    QString name;     // relative to the set's folder: v_m4.mdl, sound/fire.wav, sprites/w_m4.spr
    qint64 size = 0;  // bytes; -1 when it cannot be read
    QString use;      // what it is to the class: "View Model", "World model companion", "HUD sprite"
};
struct SetFiles {
    QList<SetFile> files;  // the files the selector's class takes from the set, in slot order
    int otherFiles = 0;    // the set's other files (another class's, or no game file), at any depth
    QString error;         // the folder cannot be read
};
// Reads the set's folder (on a worker: it touches the disk).
SetFiles listSetFiles(const EntrySet &set);

// Why the set cannot be renamed to `newName`: the name rules of a new set, or a set
// of that name in the class folder (letter case ignored; the set's own name in another
// letter case is no clash). Empty when it can.
QString renameProblem(const QString &P, const EntrySet &set, const QString &newName);

// What a rename or a removal came to.
struct SetActionResult {
    bool ok = false;
    QString error;           // why nothing was done; empty when it was
    QStringList warnings;    // done, but something beside it was not (a loadout not rewritten)
};

// Renames the set's folder (never over another), then offers it under the new name in
// every selector that offered it (each entry moves to its place, a selection stays on
// it), names it so on every label that named it, and rewrites every saved loadout that
// chose it for one of those selectors. The settings file names no set, so it stays.
// Touches the disk: run it on a worker (the board's changes happen on its own thread).
SetActionResult renameSet(Session &session, const EntrySet &set, const QString &newName);

// Moves the set's folder, with its sounds and sprites, to the desktop's trash, then
// removes its entry from every selector that offered it. A selector that was on it goes
// to what its slot's label names after it: where the set was installed, the label says
// what is installed now, as a fresh start would find it ("Unknown" for the set's files
// left in the mod folder). Saved loadouts keep its name (loading one says it is gone).
// Touches the disk: run it on a worker.
SetActionResult trashSet(Session &session, const EntrySet &set);

// Runs work off the window: the window gives its worker, tests run it at once.
using RunOff = std::function<void(const std::function<void()> &work)>;

// The menu's "Rename..." after the player typed a name: a name that cannot be used is
// refused with the reason (false; the name field stays open), otherwise the rename
// runs through `runOff` and its failure or warnings are told. True when renamed.
bool renameSetAsked(Session &session, Dialogs &dialogs, const EntrySet &set, const QString &newName,
                    const RunOff &runOff);
// The menu's "Move to trash": an installed set asks first, naming the slots (Enter
// answers No); then the removal runs through `runOff` and a failure is told. True when
// the set is in the trash.
bool trashSetAsked(Session &session, Dialogs &dialogs, const EntrySet &set, const RunOff &runOff);

}  // namespace kt::library
