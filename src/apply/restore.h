#pragma once
// Restore original files: every selector that offers "-- Original --" (its slot has a
// first-run backup) goes to that entry, then the walk runs as for Reset all. The walk
// installs each original from backups/ with its time kept, through the safety net, and
// with the model its companions and HUD sprites: from the first-run backup, or where
// that lacks a file, from the oldest copy under backups/replaced/.

#include "state/session.h"

#include <QString>

namespace kt {

inline const QString kRestoreTitle = QStringLiteral("Restore original files");
QString noFirstRunBackupMessage(const QString &P);
// The question for a restore of `slotCount` slots.
QString restoreQuestion(int slotCount);

struct RestoreOutcome {
    int slotCount = 0;      // slots put on "-- Original --"
    int restoredSlots = 0;  // of those, labelled "Original" after the walk
    int fromFirstRun = 0;   // files installed from the first-run backup
    int fromReplaced = 0;   // files installed from backups/replaced/
};
QString restoreReport(const RestoreOutcome &outcome);

// The slots whose selector offers "-- Original --".
int originalSlots(const Board &board);

// Asks first (or says there is nothing to restore); on Yes puts every selector that
// offers "-- Original --" on it and runs the walk, then reports how many files came
// from where. Failures are the walk's to report. Returns whether the walk ran.
bool restoreOriginalFiles(Session &session, RestoreOutcome *outcome = nullptr);

}  // namespace kt
