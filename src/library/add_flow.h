#pragma once
// The road of adding sets, as the window and its tests take it: each archive or folder
// in turn is read, its sets named and checked by the player, and written; a failure is
// told at once, the new sets are offered in their selectors, and one summary ends it.
// The windows supply the three steps that show something (progress, the add dialog);
// every message goes through the Dialogs given.

#include "library/adder.h"
#include "state/session.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kt::library {

struct AddSteps {
    // Reads the archive or folder `path` (inspectAll, with whatever progress the window
    // shows): the download, and each archive inside it, as one inspection each.
    std::function<QList<Inspection>(const QString &path)> read;
    // The player names and checks the sets; nothing when they cancel.
    std::function<std::optional<QList<NewSet>>(Inspection &inspection)> choose;
    // Writes the chosen sets (addSets, with progress).
    std::function<AddResult(const Inspection &inspection, const QList<NewSet> &sets)> write;
};

// What the add of `paths` came to: each set added as "class/name (N files)", each file
// left out for being empty, a second entry or an archive too deep, each source that was
// not added, and each loadout a shared loadout brought.
struct AddOutcome {
    QStringList added, notes, failed, loadouts;
};

// The summary "Sets added" shows; empty when nothing was added.
QString addSummary(const AddOutcome &outcome);

// Adds every archive or folder in `paths` in turn, then shows one summary when anything
// was added: an outcome that needs no answer (showOutcome) unless files were left out or
// a source was not added (then a message). A read or write that failed is an "Error",
// one the player cancelled is "Cancelled"; cancelling the add dialog skips that source
// quietly. The new sets are offered on the session's board.
AddOutcome addSetsFlow(Session &session, Dialogs &dialogs, const QStringList &paths, const AddSteps &steps);

}  // namespace kt::library
