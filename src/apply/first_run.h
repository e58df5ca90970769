#pragma once
// The decisions of the first run, apart from its window: whether the folder the player
// opened can be the mod folder, keeping a mod folder chosen again, what the backup's
// result means, and the settings file. The window shows its steps and pauses; every
// question and message goes through Dialogs.

#include "apply/backup.h"
#include "state/session.h"

#include <QString>

namespace kt {

enum class ModFolderPick {
    Taken,      // the session's mod folder is now this folder
    Retry,      // not the mod folder: the player tries again
    Cancelled,  // not the mod folder, and the player gave up
};

// The mod folder that the folder step's `folder` names: the folder itself when its own
// name is "vantor" in any letter case, else its subfolder of that name (the player opened
// the game's folder); empty when it is neither. Ends with a separator.
QString modFolderAt(const QString &folder);

// The folder step's Proceed: the mod folder at `folder` (modFolderAt) becomes the
// session's. Any other folder gets "Bzzt!", which asks whether to retry; Cancelled says
// the player gave up this try.
ModFolderPick pickModFolder(Session &session, Dialogs &dialogs, const QString &folder);

// A mod folder chosen again under a running program is written to the settings file
// as the close step writes it; when that fails the player is told why, and that the new
// folder is used until the program closes.
void keepChosenModFolder(Session &session, Dialogs &dialogs);

// Tells the player what the first-run backup came to: without the standard files the
// "Error" report, and false (the first run cannot finish); with some missing the
// "Warning!" report; nothing when it was complete.
bool tellFirstRunBackup(const Session &session, Dialogs &dialogs, const BackupResult &result);

// Writes the first run's settings file for the session's mod folder, and the session
// takes those settings. When the file cannot be written the player is told (the next
// start is a first run again) and the session's settings stay.
bool writeFirstRunSettings(Session &session, Dialogs &dialogs);

}  // namespace kt
