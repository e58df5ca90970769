#pragma once
// The first-run backup: saves the model and fire sound files installed in the mod
// folder into {P}backups/ and installs the default sets' files in their place. The
// weapons' HUD files in the mod folder's sprites/ are saved into {P}backups/sprites/
// and left where they are, so that a restore can give them back.
//
// Nothing the player had is lost: a backup from an earlier first run is kept and the
// new one is saved beside it as name.2.ext, name.3.ext, ... (the first free number);
// every backup reaches the disk before the installed file is replaced, and a file whose
// backup could not be written stays installed as it was.

#include <QString>
#include <QStringList>

namespace kt {

// What became of one standard file.
enum class InstallOutcome {
    Installed,
    Missing,  // the default set lacks it: the installed file stays as it was
    Failed,   // its backup or its copy failed: the installed file stays as it was
};

// What the backup did. A first run may finish when nothing failed and at least one
// standard file was installed: the ones the default sets lack stay as they are.
struct BackupResult {
    int missing = 0;
    int failed = 0;
    int installed = 0;          // standard files put into the mod folder
    int replaced = 0;           // of those, how many replaced a file that is now backed up
    QStringList missingFiles;   // the default sets' files that were not there, relative to {P}
    QStringList failures;       // "models/v_knife.mdl: reason", one per failed file
    int firstCode = 0;          // the system's error number of the first failure
    int hudKept = 0;            // HUD files of sprites/ saved into backups/sprites/
    QStringList hudNotKept;     // "sprites/w_m4.spr: reason": left in place, but not saved
    bool complete() const { return missing == 0 && failed == 0 && hudNotKept.isEmpty(); }
    bool usable() const { return failed == 0 && (missing == 0 || installed > 0); }
};

// Up to ten names, one a line, then "and N more".
QString listUpToTen(const QStringList &names);
// The message after a backup that was not complete: what was installed and replaced,
// where the backups are, which files are missing or failed and why, and what to do.
// For a usable result the first run goes on; otherwise it ends without settings.
QString firstRunReport(const BackupResult &result, const QString &P, const QString &M);

// The whole backup: the folders, then each of the 67 first-run files in order (backed
// up, then the standard file installed), then the backup sound folders left empty go.
// Every standard file is tried, and each one that could not be installed is counted.
BackupResult backUpAndInstallStandardFiles(const QString &P, const QString &M);
// {P}backups/, {P}backups/sound/ and its sound folders, {M}sound/ and its sound folders;
// folders that exist already are no error.
void makeBackupFolders(const QString &P, const QString &M);
// Backs up {M}models/{F} and installs {P}{C}/VTM Default/{F} (sounds: the next one).
InstallOutcome backUpAndInstallStandardModel(const QString &P, const QString &M, const QString &F, const QString &C);
// Backs up {M}sound/{D}/{F} and installs {P}{C}/VTM Default/sound/{F}.
InstallOutcome backUpAndInstallStandardSound(const QString &P, const QString &M, const QString &F, const QString &C);
// Saves every weapon HUD file that {M}sprites/ holds (found without regard to letter
// case) into {P}backups/sprites/ under the catalogue's name, beside an earlier first
// run's copy as name.N.ext. The files in sprites/ stay as they are.
void backUpHudFiles(const QString &P, const QString &M, BackupResult &result);
// Removes the backup sound folders that stayed empty, and {P}backups/sound/ when all did.
void removeEmptyBackupFolders(const QString &P);

// Where a backup of `fileName` goes in `folder`: folder + fileName when no file of that
// name (in any letter case) is there, otherwise name.N.ext with the first free N from 2.
QString freeBackupPath(const QString &folder, const QString &fileName);

}  // namespace kt
