#pragma once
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
    QString error;  // a message naming the source; empty when the plan can be added
    bool cancelled = false;  // the player stopped the reading
    bool ok() const { return error.isEmpty(); }
};

// Lists and sorts a source. Also removes staging folders that killed adds left in {P}.
Inspection inspect(const QString &P, const QString &sourcePath, const Progress &progress = {}, Limits limits = {});

struct AddedSet {
    QString classFolder;
    QString name;
    int files = 0;
};

struct AddResult {
    QList<AddedSet> added;
    QString error;  // a message naming the source; empty on success
    bool cancelled = false;
    bool ok() const { return error.isEmpty(); }
};

// Writes the named sets (groupSets, then nameSets). Refuses a name a class folder holds
// already (letter case ignored): sets are never merged or overwritten.
AddResult addSets(const QString &P, const Inspection &inspection, const QList<NewSet> &sets,
                  const Progress &progress = {});

// Removes the staging folders that adds killed on the way left in the class folders.
void sweepLeftovers(const QString &P);

// The message for a failed read of `sourceName`.
QString readErrorMessage(const QString &sourceName, const ReadResult &r);

}  // namespace kt::library
