#pragma once
// Where each file of the first run's list lives: installed in the mod folder {M}, in its
// class's default set in {P}, and in the backups folder. The one answer every fixture
// and check uses; backup_test pins it to literal paths.

#include <QList>
#include <QString>

namespace kt::test {

struct FirstRunFile {
    QString classFolder;  // "shotgun"
    QString file;         // "fire.wav"
    bool sound = false;
    QString installedRel;     // below {M}: "sound/ithaca/fire.wav", "models/v_ithaca.mdl"
    QString standardRel;      // below {P}: "shotgun/VTM Default/sound/fire.wav"
    QString backupFolderRel;  // below {P}: "backups/sound/ithaca/", "backups/"

    QString installed(const QString &M) const { return M + installedRel; }
    QString standard(const QString &P) const { return P + standardRel; }
    QString backupFolder(const QString &P) const { return P + backupFolderRel; }
    QString backup(const QString &P) const { return P + backupFolderRel + file; }
};

// The 67 files in the backup's order.
const QList<FirstRunFile> &firstRunFiles();
// Where a game file of a class folder is installed, below {M}.
QString installedRel(const QString &classFolder, const QString &file);

}  // namespace kt::test
