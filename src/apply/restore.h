#pragma once
// Restore original files: puts the first-run backup back into the mod folder. For each
// file of the first-run list the first backup counts ({P}backups/name.ext, never a later
// name.N.ext; sounds from {P}backups/sound/{D}/), copied with its time kept, each
// replacement atomic and covered by the safety net.

#include "state/session.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kt {

struct RestorePlan {
    struct Item {
        QString backup;  // the backup file, full path
        QString modRel;  // where it goes, relative to {M}: models/v_knife.mdl, sound/m4/fire.wav
    };
    QList<Item> items;
    QStringList withoutBackup;  // first-run files with no backup, relative to {M}
};

// What a restore would put back; no items when there is no first-run backup.
RestorePlan planRestore(const QString &P);

struct RestoreOutcome {
    QStringList restored;  // relative to {M}
    QStringList failed;    // one line per file that stayed as it was, with the reason
};

// Copies every planned backup into the mod folder, each after the safety net has kept
// what it replaces; a file whose safety copy or copy fails stays as it was. Missing
// folders of the mod folder are made. Shows no message of its own.
RestoreOutcome restoreOriginals(Session &session, const RestorePlan &plan);

inline const QString kRestoreTitle = QStringLiteral("Restore original files");
QString noFirstRunBackupMessage(const QString &P);
QString restoreQuestion(const RestorePlan &plan);
QString restoreReport(const RestorePlan &plan, const RestoreOutcome &outcome);

}  // namespace kt
