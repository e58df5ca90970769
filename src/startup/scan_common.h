#pragma once
// Helpers the start-up scans and detection share.

#include <QString>
#include "platform/files.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace kt {
struct Slot;
struct WeaponClass;
}

namespace kt::scan {

// The classes whose files live in a class folder (letter case ignored), without
// building the list anew on every call: the beretta folder gives beretta and akimbo.
const QList<const WeaponClass *> &classesInFolder(const QString &classFolder);

// Whether the file `path` (ending in `file`) exists: a listing of the exact path with
// the normal filter gives a name equal to `file` without regard to case. Hidden files
// and folders count as absent.
bool present(const QString &path, const QString &file);

// The subfolders of `folder` in the listing's order; with `skipDefaultSet` the default
// set ("VTM Default" in any case) is left out.
QStringList subfolders(const QString &folder, bool skipDefaultSet);

// Sorts alphabetically without regard to case; names equal but for case keep their order.
void sortNames(QStringList &names);

// Length and time of the file `path` (ending in `file`) when it is present as
// present() says, from one look-up.
std::optional<fs::FileFacts> presentFacts(const QString &path, const QString &file);
// Both readable, of the same length and the same modification time to the second.
bool sameLengthAndTime(const fs::FileFacts &a, const fs::FileFacts &b);

// Whether every companion of the model slot that the set folder `setDir` carries (as
// Apply takes it: a world companion under its name or capital-T form, a texture
// companion in any letter case) is installed in `modelsDir` with the same length and
// time. A companion the set lacks asks nothing of the mod folder.
bool companionsInstalled(const Slot &slot, const QString &setDir, const QString &modelsDir);

// Same modification time to the second; false when either cannot be read.
bool sameTime(const QString &a, const QString &b);

}  // namespace kt::scan
