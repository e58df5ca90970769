/*
 * Installs the standard files of the default sets into the mod folder, saves what they replace
 * below the backups folder, and words the report about it. A full run makes the folders, sends
 * each file of each backup group through the same save-then-copy routine, then copies the HUD
 * files aside and clears unused backup sound folders. Counts, failure texts and the first error
 * code gather in one BackupResult, from which the report is built afterwards. Folder strings must
 * end in a separator, because file names are appended to them directly.
 */
#include "backup.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "platform/progress.h"

#include <QStringList>

namespace kt {

namespace {

// The eight sound folders in the order they are made and removed.
QStringList soundFolders()
{
    // Class folders may share a sound folder, so a repeated name is dropped and the first
    // occurrence sets the order. A class folder with no sound folder adds nothing.
    QStringList out;
    for (const QString &C : classFolders()) {
        const QString D = soundFolderForClassFolder(C);
        if (!D.isEmpty() && !out.contains(D))
            out.append(D);
    }
    return out;
}

// What became of one standard file, and why when it failed.
struct FileOutcome {
    // Starts as Installed, so the path through backUpAndReplace that meets no trouble can return
    // the struct without setting it.
    InstallOutcome outcome = InstallOutcome::Installed;
    // Stays true when the later copy fails or the standard file is missing, so it says only that a
    // backup was made, not that the file was replaced.
    bool backedUp = false;
    QString why;
    int code = 0;
};

// Saves `installed` into `backupFolder`, then puts `standard` in its place. The
// installed file is replaced only when it was absent or its backup is safely on disk.
FileOutcome backUpAndReplace(const QString &installed, const QString &backupFolder, const QString &fileName,
                             const QString &standard)
{
    FileOutcome out;
    // With nothing installed there is nothing to lose, and the backup is skipped.
    if (fs::isFile(installed)) {
        const fs::CopyResult saved =
            fs::copy(installed, freeBackupPath(backupFolder, fileName), fs::CopyOptions{true});
        // MissingSource here means the file disappeared after the isFile check. There is nothing
        // left to save, so the install goes on with backedUp false; any other failure returns
        // before the installed file is touched.
        if (!saved.ok() && saved.status != fs::CopyStatus::MissingSource)
            return {InstallOutcome::Failed, false, QStringLiteral("no backup: ") + saved.error, saved.code};
        out.backedUp = saved.ok();
    }
    // Without the standard file there is nothing to install; the installed one stays.
    if (!fs::isFile(standard)) {
        // This comes after the backup, so a file whose standard version is missing still gets its
        // copy in the backup folder.
        out.outcome = InstallOutcome::Missing;
        return out;
    }
    const fs::CopyResult put = fs::copy(standard, installed);
    if (!put.ok())
        return {InstallOutcome::Failed, out.backedUp, put.error, put.code};
    return out;
}

// The ending of F picks the route. A sound lies in sound/ of the default set but goes to a folder
// of its own kind in both the mod folder and the backups, while models share one folder in each.
FileOutcome copyOne(const QString &P, const QString &M, const QString &F, const QString &C)
{
    if (F.endsWith(QLatin1String("wav"))) {
        const QString D = soundFolderForClassFolder(C);
        return backUpAndReplace(paths::modSoundDir(M, D) + F, paths::backupSoundDir(P, D), F,
                                paths::defaultSetDir(P, C) + QStringLiteral("sound/") + F);
    }
    return backUpAndReplace(paths::modModelsDir(M) + F, paths::backupsDir(P), F, paths::defaultSetDir(P, C) + F);
}

// Where standard file F of class folder C goes, relative to {M}.
QString modRelative(const QString &F, const QString &C)
{
    return F.endsWith(QLatin1String("wav")) ? QStringLiteral("sound/") + soundFolderForClassFolder(C) + kSep + F
                                            : QStringLiteral("models/") + F;
}

}  // namespace

// An earlier backup is never overwritten: the first copy gets the plain name and later ones a
// number. With v_m4.mdl already there the result is v_m4.2.mdl, then v_m4.3.mdl. The name is only
// looked up, not created, so ask for it right before copying.
QString freeBackupPath(const QString &folder, const QString &fileName)
{
    if (fs::storedName(folder + fileName, fs::Filter::Directory).isEmpty())
        return folder + fileName;
    // Only the last dot counts: a.b.mdl becomes a.b.2.mdl. A name with no dot, or only a leading
    // one, is taken as having no extension and gets the number at its end.
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char('.') + QString::number(n) + ext;
        if (fs::storedName(folder + candidate, fs::Filter::Directory).isEmpty())
            return folder + candidate;
    }
}

// Parent folders come before the sound folders inside them. The backup folder for sprites is left
// out, since backUpHudFiles makes it when there is a file to put in it.
void makeBackupFolders(const QString &P, const QString &M)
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

InstallOutcome backUpAndInstallStandardModel(const QString &P, const QString &M, const QString &F, const QString &C)
{
    return copyOne(P, M, F, C).outcome;
}

// Takes the sound route whatever F ends in, unlike the model function, which leaves the choice to
// copyOne.
InstallOutcome backUpAndInstallStandardSound(const QString &P, const QString &M, const QString &F, const QString &C)
{
    const QString D = soundFolderForClassFolder(C);
    return backUpAndReplace(paths::modSoundDir(M, D) + F, paths::backupSoundDir(P, D), F,
                            paths::defaultSetDir(P, C) + QStringLiteral("sound/") + F)
        .outcome;
}

void backUpHudFiles(const QString &P, const QString &M, BackupResult &result)
{
    // HUD files may be shared by several weapon classes. Dropping repeats without regard to case
    // keeps one file from being saved twice, the second time under a numbered name.
    QStringList names;
    for (const WeaponClass &cls : classes())
        for (const QString &name : {cls.spriteDescription, cls.spriteFile})
            if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
                names.append(name);
    const QString folder = paths::backupSpritesDir(P);
    bool folderMade = false;
    for (const QString &name : names) {
        const QString installed = paths::modSpritesDir(M) + name;
        if (!fs::isFile(installed))
            continue;
        if (!folderMade) {
            fs::makeDir(folder);
            folderMade = true;
        }
        // The installed HUD file is only copied, never replaced here. A failure is noted and the
        // loop goes on; a file that vanished meanwhile counts neither as kept nor as not kept.
        const fs::CopyResult saved = fs::copy(installed, freeBackupPath(folder, name), fs::CopyOptions{true});
        if (saved.ok())
            ++result.hudKept;
        else if (saved.status != fs::CopyStatus::MissingSource)
            result.hudNotKept.append(QStringLiteral("sprites/") + name + QStringLiteral(": ") + saved.error);
    }
}

// Called for every sound folder, including those that just received backups, so it depends on
// fs::removeDir leaving a folder with files alone. The inner folders go first, because the root
// can only be empty after them.
void removeEmptyBackupFolders(const QString &P)
{
    for (const QString &D : soundFolders())
        fs::removeDir(paths::backupSoundDir(P, D));
    fs::removeDir(paths::backupSoundRoot(P));
}

// Each entry begins with a line break, so the text can follow a colon directly, and an empty list
// gives an empty text. Twelve names give ten lines and "and 2 more"; exactly ten give no closing
// line.
QString listUpToTen(const QStringList &names)
{
    constexpr int kListed = 10;
    QString text;
    for (int i = 0; i < names.size() && i < kListed; ++i)
        text += QStringLiteral("\n    ") + names[i];
    if (names.size() > kListed)
        text += QStringLiteral("\n    and %1 more").arg(names.size() - kListed);
    return text;
}

QString firstRunReport(const BackupResult &r, const QString &P, const QString &M)
{
    const QString backups = paths::backupsDir(P);
    const QString done =
        r.installed == 0
            ? QStringLiteral("No standard file was installed into %1; copies of the files that are there are in %2.")
                  .arg(M, backups)
            : QStringLiteral("%1 standard %2 installed into %3; %4 of them replaced %5 that %6 now backed up in %7.")
                  .arg(r.installed)
                  .arg(r.installed == 1 ? QStringLiteral("file was") : QStringLiteral("files were"))
                  .arg(M)
                  .arg(r.replaced)
                  .arg(r.replaced == 1 ? QStringLiteral("a file") : QStringLiteral("files"))
                  .arg(r.replaced == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                  .arg(backups);
    const QString missing =
        r.missing ? QStringLiteral("%1 standard %2 missing from the \"VTM Default\" sets; what is installed in %3 "
                                   "place stays as it was:")
                            .arg(r.missing)
                            .arg(r.missing == 1 ? QStringLiteral("file is") : QStringLiteral("files are"))
                            .arg(r.missing == 1 ? QStringLiteral("its") : QStringLiteral("their")) +
                        listUpToTen(r.missingFiles)
                  : QString();
    // %7 stands twice in the text and one arg() fills both places, so seven values serve eight
    // places.
    const QString hud =
        r.hudNotKept.isEmpty()
            ? QString()
            : QStringLiteral("%1 HUD %2 in %3 could not be saved into %4; %5 as %6, but Restore original files "
                             "cannot put %7 back once an Apply replaces %7:")
                      .arg(r.hudNotKept.size())
                      .arg(r.hudNotKept.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                      .arg(paths::modSpritesDir(M), paths::backupSpritesDir(P))
                      .arg(r.hudNotKept.size() == 1 ? QStringLiteral("it stays") : QStringLiteral("they stay"))
                      .arg(r.hudNotKept.size() == 1 ? QStringLiteral("it was") : QStringLiteral("they were"))
                      .arg(r.hudNotKept.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
                  listUpToTen(r.hudNotKept);
    // Has no full stop because the sentence is continued where it is used.
    const QString defaultsAdvice = QStringLiteral("Run kitrack-defaults to fill the default sets from your game (see "
                                                  "readme.txt)");
    if (r.usable()) {
        // Empty paragraphs are left out before joining, so no doubled blank lines appear.
        QStringList paragraphs{done};
        for (const QString &p : {missing, hud})
            if (!p.isEmpty())
                paragraphs.append(p);
        QString text = paragraphs.join(QStringLiteral("\n\n"));
        if (r.missing)
            text += QStringLiteral("\n\nKitrack works with the files it has. ") + defaultsAdvice +
                    QStringLiteral(" and use Reset all to install the rest.");
        return text;
    }
    const int total = r.missing + r.failed;
    QString text = QStringLiteral("%1 of the standard files could not be installed").arg(total);
    // With 3 missing and 2 failed the opening reads "5 of the standard files could not be
    // installed: 3 are missing from ..., and 2 could not be copied into ...".
    QStringList why;
    if (r.missing)
        why << QStringLiteral("%1 %2 missing from the \"VTM Default\" sets")
                   .arg(r.missing)
                   .arg(r.missing == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    if (r.failed)
        why << QStringLiteral("%1 could not be copied into %2").arg(r.failed).arg(M);
    text += QStringLiteral(": ") + why.join(QStringLiteral(", and ")) + QStringLiteral(".\n\n");
    text += done + QStringLiteral(" Every other file stays as it was. No settings were written.");
    if (r.failed)
        text += QStringLiteral("\n\nCould not be copied:") + listUpToTen(r.failures);
    if (r.missing)
        text += QStringLiteral("\n\nMissing:") + listUpToTen(r.missingFiles);
    if (!hud.isEmpty())
        text += QStringLiteral("\n\n") + hud;
    text += QStringLiteral("\n\n");
    // When files both failed and are missing, the closing advice deals with the failed copy,
    // chosen by the first error code; the missing ones are still listed above.
    if (r.failed)
        text += fs::whatToDo(r.firstCode) + QStringLiteral(" Then start Kitrack again.");
    else
        text += QStringLiteral("Run kitrack-defaults first to fill the default sets from your game (see readme.txt), "
                               "then start Kitrack again.");
    return text;
}

// One file's failure does not stop the run; each outcome is only counted. The folders must exist
// before the first copy, and the clearing must come last, when it is known which backup folders
// were used.
BackupResult backUpAndInstallStandardFiles(const QString &P, const QString &M)
{
    BackupResult result;
    makeBackupFolders(P, M);
    // A first pass over the groups finds the total, so the progress has its end value from the
    // first step.
    int files = 0, done = 0;
    for (const BackupGroup &group : backupGroups())
        files += int(group.files.size());
    for (const BackupGroup &group : backupGroups())
        for (const QString &F : group.files) {
            // Reports the files finished before this one: with 40 files the calls run from 0 to 39
            // of 40.
            progress::step(done++, files);
            const FileOutcome one = copyOne(P, M, F, group.classFolder);
            switch (one.outcome) {
            case InstallOutcome::Installed:
                ++result.installed;
                // Counted only for installed files, so replaced never exceeds installed.
                result.replaced += one.backedUp ? 1 : 0;
                break;
            case InstallOutcome::Missing:
                ++result.missing;
                result.missingFiles.append(group.classFolder + kSep + kDefaultSetName + kSep +
                                           (F.endsWith(QLatin1String("wav")) ? QStringLiteral("sound/") : QString()) +
                                           F);
                break;
            case InstallOutcome::Failed:
                ++result.failed;
                result.failures.append(modRelative(F, group.classFolder) + QStringLiteral(": ") + one.why);
                // Zero means no code yet, so the first nonzero code is kept and later failures do
                // not overwrite it.
                if (!result.firstCode)
                    result.firstCode = one.code;
                break;
            }
        }
    backUpHudFiles(P, M, result);
    removeEmptyBackupFolders(P);
    return result;
}

}  // namespace kt
