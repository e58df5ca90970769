#include "backup.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"

#include <QStringList>

namespace kt {

namespace {

// The eight sound folders in the order they are made and removed.
QStringList soundFolders()
{
    QStringList out;
    for (const QString &C : classFolders()) {
        const QString D = soundFolderForClassFolder(C);
        if (!D.isEmpty() && !out.contains(D))
            out.append(D);
    }
    return out;
}

// Saves `installed` into `backupFolder`, then puts `standard` in its place. The
// installed file is replaced only when it was absent or its backup is safely on disk.
InstallOutcome backUpAndReplace(const QString &installed, const QString &backupFolder, const QString &fileName,
                                const QString &standard)
{
    if (fs::isFile(installed)) {
        const fs::CopyResult saved =
            fs::copy(installed, freeBackupPath(backupFolder, fileName), fs::CopyOptions{true});
        if (!saved.ok() && saved.status != fs::CopyStatus::MissingSource)
            return InstallOutcome::Failed;  // not saved: keep the player's file where it is
    }
    // Without the standard file there is nothing to install; the installed one stays.
    if (!fs::isFile(standard))
        return InstallOutcome::Missing;
    return fs::copy(standard, installed).ok() ? InstallOutcome::Installed : InstallOutcome::Failed;
}

}  // namespace

QString freeBackupPath(const QString &folder, const QString &fileName)
{
    if (fs::storedName(folder + fileName, fs::Filter::Directory).isEmpty())
        return folder + fileName;
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char('.') + QString::number(n) + ext;
        if (fs::storedName(folder + candidate, fs::Filter::Directory).isEmpty())
            return folder + candidate;
    }
}

void MakeFolders(const QString &P, const QString &M)
{
    const QStringList folders = soundFolders();
    fs::makeDir(paths::backupsDir(P));
    fs::makeDir(paths::backupSoundRoot(P));
    for (const QString &D : folders)
        fs::makeDir(paths::backupSoundDir(P, D));
    fs::makeDir(paths::modSoundRoot(M));
    for (const QString &D : folders)
        fs::makeDir(paths::modSoundDir(M, D));
}

InstallOutcome DoCopy(const QString &P, const QString &M, const QString &F, const QString &C)
{
    if (F.endsWith(QLatin1String("wav")))
        return DoCopySound(P, M, F, C);
    return backUpAndReplace(paths::modModelsDir(M) + F, paths::backupsDir(P), F, paths::defaultSetDir(P, C) + F);
}

InstallOutcome DoCopySound(const QString &P, const QString &M, const QString &F, const QString &C)
{
    const QString D = soundFolderForClassFolder(C);
    return backUpAndReplace(paths::modSoundDir(M, D) + F, paths::backupSoundDir(P, D), F,
                     paths::defaultSetDir(P, C) + QStringLiteral("sound/") + F);
}

void KillFolders(const QString &P)
{
    for (const QString &D : soundFolders())
        fs::removeDir(paths::backupSoundDir(P, D));
    fs::removeDir(paths::backupSoundRoot(P));
}

BackupResult Backup(const QString &P, const QString &M)
{
    BackupResult result;
    MakeFolders(P, M);
    for (const BackupGroup &group : backupGroups())
        for (const QString &F : group.files)
            switch (DoCopy(P, M, F, group.classFolder)) {
            case InstallOutcome::Installed:
                break;
            case InstallOutcome::Missing:
                ++result.missing;
                break;
            case InstallOutcome::Failed:
                ++result.failed;
                break;
            }
    KillFolders(P);
    return result;
}

}  // namespace kt
