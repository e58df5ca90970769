#pragma once
// A loadout shared as one zip ("Export loadout..."): loadouts/<name>.txt and every set
// the loadout names, in the program folder's own layout (<class folder>/<set>/...,
// modification times kept). Adding that zip re-creates the sets, under "name (N)" where
// a class folder holds the name already, and then the loadout, rewritten to the names
// the sets got (library/adder.h).

#include "loadout.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kt {

// The folder of a shared zip that holds its one loadout.
inline const QString kSharedLoadoutFolder = QStringLiteral("loadouts");

struct ExportResult {
    QString error;        // what failed and what to do; empty on success
    int sets = 0;         // sets written
    int files = 0;        // files written, the loadout's own included
    QStringList notShared;  // "Knife, View Model: Mac-10": entries no set folder holds
    bool cancelled = false;
    bool ok() const { return error.isEmpty(); }
};

// Writes `zipPath` (replacing it in one step; a failed export leaves it as it was)
// holding `loadout` as loadouts/<name>.txt and every set it names with all their files.
// The default entry and "-- Original --" carry no set. `progress` gets bytes of set
// files done and in all; returning false cancels (the error then says so).
ExportResult exportLoadout(const QString &P, const QString &name, const Loadout &loadout, const QString &zipPath,
                           const std::function<bool(qint64 done, qint64 total)> &progress = {});

// The name of the loadout a zip is exported under: its file name without ".zip".
QString loadoutNameForZip(const QString &zipPath);

// A set a shared zip brought under another name.
struct SetRename {
    QString classFolder;
    QString from;  // the name in the zip, which the loadout uses
    QString to;    // the name it got
};

// `name`, or the first "name (N)" no saved loadout has (letter case ignored).
QString freeLoadoutName(const QString &P, const QString &name);

// The loadout of a shared zip with each renamed set's entries rewritten.
Loadout renameSets(Loadout loadout, const QList<SetRename> &renames);

}  // namespace kt
