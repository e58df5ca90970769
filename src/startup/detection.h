#pragma once
// Installed-state detection at the end of start-up: labels the scans left at
// "VTM Default" become "Unknown" in red where the installed file is missing or differs
// in length from the default set's file, and every selector whose label names a set
// selects that set.

#include "state/session.h"

#include <QString>

namespace kt {
struct Slot;
}

namespace kt {

enum class DefaultMatch { SameLength, DifferentLength, InstalledMissing };

// Compares the installed file {F} (a model in {M}models/, a sound - a name ending in
// "wav" - in {M}sound/{D}/) with the default set's file of class folder {C}, by length
// only. A length that cannot be read counts as 0.
DefaultMatch compareWithDefaultSet(const Session &s, const QString &file, const QString &classFolder);

// For every slot in walk order whose label reads "VTM Default" (letter case ignored):
// "Unknown" in red unless the installed file has the default set's file's length.
void markUnknownFiles(Session &s);

// The slot's file relative to {M}: models/{F}, or sound/{D}/{F}.
QString modPathOf(const Slot &slot);

// The first-run backup of {M}`modRel` (models/F, sound/D/F, sprites/F): {P}backups/F,
// {P}backups/sound/{D}/F or {P}backups/sprites/F, never a later name.N.ext; empty when
// there is none.
QString firstRunBackup(const QString &P, const QString &modRel);

// Offers "-- Original --" in every selector whose slot has a first-run backup, and
// labels "Original" in blue each of those slots that is still labelled "VTM Default"
// (letter case ignored) and whose installed file has the backup's length and time,
// unless the default set's file has them as well.
void offerAndMarkOriginals(Session &s);

// Shows "Loading..." on the status line, then selects in every selector the entry its
// label names, unless the label reads "VTM Default" or "Unknown" (letter case ignored).
void selectLabelledEntries(Session &s);

// Detects every label again after the mod folder changed under a running program (a
// restore): every selector back on the default entry and every label "VTM Default" in
// green as at start-up; then each slot names the set among its selector's entries whose
// file the installed one equals in length and time (the last in the list wins), and
// offerAndMarkOriginals, markUnknownFiles and selectLabelledEntries follow. The entries stay as the scans left them.
void redetectLabels(Session &s);

// Detects one slot's label again (a set it named is gone), as redetectLabels does,
// leaving its selector and its entries alone.
void redetectLabel(Session &s, int slot);

}  // namespace kt
