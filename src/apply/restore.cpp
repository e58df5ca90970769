#include "restore.h"

#include "apply/keeper.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"

namespace kt {

namespace {

QString plural(int n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// Makes each missing folder of `rel`'s folder part below {M}.
void makeModFolders(const QString &M, const QString &rel)
{
    QString dir = M;
    const QStringList parts = rel.split(kSep);
    for (int i = 0; i + 1 < parts.size(); ++i) {
        dir += parts[i] + kSep;
        if (!fs::isDir(dir))
            fs::makeDir(dir);
    }
}

}  // namespace

RestorePlan planRestore(const QString &P)
{
    RestorePlan plan;
    for (const BackupGroup &group : backupGroups()) {
        for (const QString &F : group.files) {
            const bool sound = F.endsWith(QLatin1String("wav"));
            const QString D = soundFolderForClassFolder(group.classFolder);
            const QString backup = sound ? paths::backupSoundDir(P, D) + F : paths::backupsDir(P) + F;
            const QString rel = sound ? QStringLiteral("sound/") + D + kSep + F : QStringLiteral("models/") + F;
            const auto facts = fs::fileFacts(backup);
            if (facts && facts->storedName.compare(F, Qt::CaseInsensitive) == 0)
                plan.items.append({backup, rel});
            else
                plan.withoutBackup.append(rel);
        }
    }
    return plan;
}

RestoreOutcome restoreOriginals(Session &session, const RestorePlan &plan)
{
    RestoreOutcome out;
    SafetyRun run(session);
    for (const RestorePlan::Item &item : plan.items) {
        const QString F = item.modRel.mid(item.modRel.lastIndexOf(kSep) + 1);
        const bool sound = item.modRel.startsWith(QLatin1String("sound/"));
        const QString C = sound ? classFolderForSoundFolder(item.modRel.section(kSep, 1, 1))
                                : classFolderForBaseName(modelBaseName(F));
        const QString inSet = sound ? QStringLiteral("sound/") + F : F;
        const Slot *labelSlot = nullptr;
        if (!sound) {
            labelSlot = labelSlotOfModel(F);
        } else {
            for (const WeaponClass *cls : classesByFolder(C))
                for (const Slot *slot : cls->soundSlots())
                    if (slot->file == F)
                        labelSlot = slot;
        }
        const Keeper::Result kept = run.keeper().keep(
            item.modRel, libraryCandidates(session, C, inSet, item.backup, session.board ? labelSlot : nullptr));
        if (!kept.ok) {
            out.failed.append(kept.error);
            continue;
        }
        const QString target = session.M() + item.modRel;
        fs::CopyResult r = fs::copy(item.backup, target);
        if (r.status == fs::CopyStatus::MissingFolder) {
            makeModFolders(session.M(), item.modRel);
            r = fs::copy(item.backup, target);
        }
        if (r.ok())
            out.restored.append(item.modRel);
        else
            out.failed.append(item.modRel + QStringLiteral(": ") + r.error);
    }
    return out;
}

QString noFirstRunBackupMessage(const QString &P)
{
    return QStringLiteral("There is no backup from the first run in %1, so there is nothing to restore. Nothing was "
                          "changed.")
        .arg(paths::backupsDir(P));
}

QString restoreQuestion(const RestorePlan &plan)
{
    return QStringLiteral("This will put back the %1 from before VTM Kitrack's first run. Files installed now that "
                          "the library does not hold are kept in backups/replaced/ first. Do you want to continue?")
        .arg(plural(int(plan.items.size()), "original file", "original files"));
}

QString restoreReport(const RestorePlan &plan, const RestoreOutcome &outcome)
{
    QString text = QStringLiteral("Restored %1.").arg(plural(int(outcome.restored.size()), "file", "files"));
    if (!plan.withoutBackup.isEmpty())
        text += QStringLiteral("\n\nThese files had no backup and were left as they are:\n") +
                plan.withoutBackup.join(QLatin1Char('\n'));
    if (!outcome.failed.isEmpty())
        text += QStringLiteral("\n\nThese files could not be restored and were left as they are:\n") +
                outcome.failed.join(QLatin1Char('\n'));
    return text;
}

}  // namespace kt
