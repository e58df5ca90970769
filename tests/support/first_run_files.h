#pragma once
// Where each file of the first run's list lives: installed in the mod folder {M}, in its
// class's default set in {P}, and in the backups folder. The one answer every fixture
// and check uses; backup_test pins it to literal paths.

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"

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

// Where a game file of a class folder is installed, below {M}.
inline QString installedRel(const QString &classFolder, const QString &file)
{
    return file.endsWith(QLatin1String(".wav"))
               ? paths::modSoundDir(QString(), soundFolderForClassFolder(classFolder)) + file
               : paths::modModelsDir(QString()) + file;
}

// The 67 files in the backup's order.
inline const QList<FirstRunFile> &firstRunFiles()
{
    static const QList<FirstRunFile> files = [] {
        QList<FirstRunFile> out;
        for (const BackupGroup &g : backupGroups()) {
            for (const QString &f : g.files) {
                FirstRunFile r;
                r.classFolder = g.classFolder;
                r.file = f;
                r.sound = f.endsWith(QLatin1String(".wav"));
                r.installedRel = installedRel(g.classFolder, f);
                r.standardRel = paths::defaultSetDir(QString(), g.classFolder) +
                                (r.sound ? QStringLiteral("sound/") : QString()) + f;
                r.backupFolderRel = r.sound
                                        ? paths::backupSoundDir(QString(), soundFolderForClassFolder(g.classFolder))
                                        : paths::backupsDir(QString());
                out.append(r);
            }
        }
        return out;
    }();
    return files;
}

}  // namespace kt::test
