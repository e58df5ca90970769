#pragma once
// The library room: adding sets from archives and folders, and the reader child process
// that opens archives under limits. It uses QtCore, libarchive and zlib, and the
// catalogue, platform, state and startup rooms; the window and kitrack-add share it.
//
// Adding sets to the library from an archive or a folder: look first (what goes where,
// what is skipped, the proposed name), then write. Each new set is written into a
// hidden staging folder inside its class folder, flushed and renamed to its name, so
// the library shows a set whole or not at all; a failed, refused or cancelled add
// leaves nothing behind. The window and the kitrack-add tool share this.

#include "plan.h"
#include "reader.h"
#include "platform/staging.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace kt::library {

// A first look at one source: its plan, or the message saying why nothing can come of it.
struct Inspection {
    std::shared_ptr<Source> source;
    Plan plan;
    // An archive that is unpacked from its start (anything but a zip) is read once: the
    // candidates' data goes into this hidden staging folder in {P} while listing, and
    // the add moves the files into their sets. Removed with the last copy of the inspection.
    std::shared_ptr<fs::StagingFolder> scratch;
    QSet<int> prefetched;  // entry indexes whose file waits in `scratch`
    // Archives this one holds (entry indexes), which inspectAll() reads each on its own,
    // and what keeps the files of an inner archive while its inspection lives.
    QList<int> innerArchives;
    std::shared_ptr<void> innerFiles;
    QString error;  // a message naming the source; empty when the plan can be added
    bool cancelled = false;  // the player stopped the reading
    bool ok() const { return error.isEmpty(); }
};

// Lists and sorts a source; a zip that "Export loadout..." wrote gets the plan of a
// shared loadout (makeSharedPlan). Also removes staging folders that killed adds left in {P}.
// With `looksOnly` it writes nothing at all, not even a hidden folder (a dry run): no
// sweep, and nothing is kept while listing, so an add of it reads the archive again.
Inspection inspect(const QString &P, const QString &sourcePath, const Progress &progress = {}, Limits limits = {},
                   bool looksOnly = false);

// Every source one download gives: the archive itself where it holds game files, and
// each archive it holds, unpacked into a hidden folder in {P} (a temporary folder when
// `looksOnly`) and inspected in turn as "pack.zip/inner.7z". Archives are read one
// level deep: an archive inside an inner one is skipped with kTooDeep.
QList<Inspection> inspectAll(const QString &P, const QString &sourcePath, const Progress &progress = {},
                             Limits limits = {}, bool looksOnly = false);

struct AddedSet {
    QString classFolder;
    QString name;
    int files = 0;
};

struct AddResult {
    QList<AddedSet> added;
    QString error;  // a message naming the source; empty on success
    bool cancelled = false;
    QString loadout;  // the name a shared loadout was saved under
    bool ok() const { return error.isEmpty(); }
};

// Writes the named sets (groupSets, then nameSets, or nameSharedSets for a shared
// loadout, whose loadout is saved last, rewritten to the names its sets got, under the
// first free "name (N)"). Refuses a name a class folder holds
// already (letter case ignored): sets are never merged or overwritten.
AddResult addSets(const QString &P, const Inspection &inspection, const QList<NewSet> &sets,
                  const Progress &progress = {});

// Removes the staging folders that adds killed on the way left in the class folders.
void sweepLeftovers(const QString &P);

// The message for a failed read of `sourceName`.
QString readErrorMessage(const QString &sourceName, const ReadResult &r);

}  // namespace kt::library
