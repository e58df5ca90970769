#pragma once
// The mod folder from kitrack.ini must be there, be a folder, be readable and take new
// files before Apply, Reset all or a restore may touch it. A folder that cannot be used
// is reported once, in one message that names it and the problem and offers to choose
// the mod folder again; the commands then refuse with that same message instead of
// failing once per file.

#include "state/session.h"

#include <QString>

namespace kt {

struct ModFolderProblem {
    QString what;  // "does not exist", "is not a folder", ... ; empty when the folder can be used
    int code = 0;  // the system's error number behind it
    bool ok() const { return what.isEmpty(); }
};

// Checks {M} itself and the folders of it the program writes into (models/, sound/,
// sprites/) where they exist.
ModFolderProblem modFolderProblem(const QString &M);

inline const QString kModFolderTitle = QStringLiteral("Error");
// The message: the folder, the problem, what to do, and the offer to choose again.
QString modFolderMessage(const QString &M, const ModFolderProblem &problem);

// Checks {M}; when it cannot be used, asks the message and, when the player says Yes,
// runs session.chooseModFolder. Returns whether the folder can be used.
bool checkModFolder(Session &session);

}  // namespace kt
