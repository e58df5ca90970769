/*
 * Works out where each file named by backupGroups() is installed, kept as standard and backed up.
 * The path helpers get an empty root, so the results are relative and FirstRunFile's methods put
 * the mod or program folder in front. The list is built on the first call and shared by reference
 * afterwards.
 */
#include "first_run_files.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"

namespace kt::test {

namespace {
// The match is case-sensitive, and whatever does not end in .wav is placed as a model.
bool isSound(const QString &file) { return file.endsWith(QLatin1String(".wav")); }
}  // namespace

QString installedRel(const QString &classFolder, const QString &file)
{
    return isSound(file) ? paths::modSoundDir(QString(), soundFolderForClassFolder(classFolder)) + file
                         : paths::modModelsDir(QString()) + file;
}

const QList<FirstRunFile> &firstRunFiles()
{
    static const QList<FirstRunFile> files = [] {
        QList<FirstRunFile> out;
        for (const BackupGroup &g : backupGroups()) {
            for (const QString &f : g.files) {
                FirstRunFile r;
                r.classFolder = g.classFolder;
                r.file = f;
                r.sound = isSound(f);
                r.installedRel = installedRel(g.classFolder, f);
                r.standardRel = paths::defaultSetDir(QString(), g.classFolder) + (r.sound ? QStringLiteral("sound/") : QString()) + f;
                r.backupFolderRel = r.sound ? paths::backupSoundDir(QString(), soundFolderForClassFolder(g.classFolder))
                                            : paths::backupsDir(QString());
                out.append(r);
            }
        }
        return out;
    }();
    return files;
}

}  // namespace kt::test
