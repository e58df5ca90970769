/*
 * Puts the original files back in stages: the board's selectors go to the original entry,
 * applyChoices walks the slots, then restoreUnwalked copies what no slot covers. File counts
 * travel on the session, zeroed before the walk and read after it, while restored slots are
 * counted from the board's captions. The checks and the question come before the selectors move,
 * so ending there changes nothing. A refusal by applyChoices ends the restore without a report.
 */
#include "restore.h"

#include "apply/apply.h"
#include "apply/keeper.h"
#include "apply/mod_folder.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "startup/detection.h"

#include <QSet>

namespace kt {

namespace {

// Only 1 takes the singular: 0 gives "0 slots".
QString plural(int n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// First-run files that no slot installs (m4's silenced fire sound): put back from the
// first-run backup after the walk, each through the safety net. Returns how many.
int restoreUnwalked(Session &session)
{
    // Built from the slot table, not from what the walk managed, so a file the walk failed on is
    // not tried again here. Both sides are lower-cased, so names that differ only in case count as
    // one file.
    QSet<QString> walked;
    for (const Slot &slot : allSlots()) {
        walked.insert(modPathOf(slot).toLower());
        if (slot.code == SlotCode::W)
            for (const Companion &c : slot.cls->companions)
                walked.insert((QStringLiteral("models/") + c.name).toLower());
    }
    int restored = 0;
    SafetyRun run(session);
    for (const BackupGroup &group : backupGroups())
        for (const QString &F : group.files) {
            const QString rel = F.endsWith(QLatin1String("wav"))
                                    ? QStringLiteral("sound/") + soundFolderForClassFolder(group.classFolder) + kSep + F
                                    : QStringLiteral("models/") + F;
            const QString backup = firstRunBackup(session.P(), rel);
            if (walked.contains(rel.toLower()) || backup.isEmpty())
                continue;
            // Must come before the copy, which replaces the installed file. On false the file
            // stays as it is and is not counted.
            if (!keepBeforeReplacing(session, rel, {backup}))
                continue;
            const fs::CopyResult r = fs::copy(backup, withTrailingSep(session.M()) + rel);
            if (r.ok())
                ++restored;
            else
                session.dialogs->showMessage(QStringLiteral("Error"),
                                             QStringLiteral("%1 could not be restored. %2").arg(rel, r.error),
                                             MessageIcon::Critical);
        }
    return restored;
}

}  // namespace

QString noFirstRunBackupMessage(const QString &P)
{
    return QStringLiteral("There is no backup from the first run in %1, so there is nothing to restore. Nothing was "
                          "changed.")
        .arg(paths::backupsDir(P));
}

QString restoreQuestion(int slotCount)
{
    return QStringLiteral("This will put back the original files of %1 from before VTM Kitrack's first run, with "
                          "their HUD sprites. Files installed now that are not kept already go to backups/replaced/ "
                          "first. Do you want to continue?")
        .arg(plural(slotCount, "slot", "slots"));
}

QString restoreReport(const RestoreOutcome &outcome)
{
    QString text = QStringLiteral("Restored %1: %2 from the first-run backup in backups/, %3 from backups/replaced/.")
                       .arg(plural(outcome.fromFirstRun + outcome.fromReplaced, "file", "files"))
                       .arg(outcome.fromFirstRun)
                       .arg(outcome.fromReplaced);
    // With 5 slots of which 3 came back this adds "3 of 5 slots"; when the numbers agree the
    // report ends after the file counts.
    if (outcome.restoredSlots < outcome.slotCount)
        text += QStringLiteral(" %1 of %2 slots hold their original files now; the others were left as they were.")
                    .arg(outcome.restoredSlots)
                    .arg(outcome.slotCount);
    return text;
}

int originalSlots(const Board &board)
{
    int n = 0;
    for (const Slot &slot : allSlots())
        n += board.hasEntry(slot.index, kOriginalEntry, Qt::CaseSensitive) ? 1 : 0;
    return n;
}

bool restoreOriginalFiles(Session &session, RestoreOutcome *outcome)
{
    RestoreOutcome out;
    out.slotCount = originalSlots(*session.board);
    if (out.slotCount == 0) {
        session.dialogs->showMessage(kRestoreTitle, noFirstRunBackupMessage(session.P()), MessageIcon::Information);
        return false;
    }
    // A mod folder that cannot be used is said once, as Apply and Reset all say it.
    if (!checkModFolder(session))
        return false;
    if (!session.dialogs->askYesNoDefaultNo(kRestoreTitle, restoreQuestion(out.slotCount), MessageIcon::Question))
        return false;
    // applyChoices is handed only the session, so the board must hold the choices before it runs.
    for (const Slot &slot : allSlots())
        session.board->selectText(slot.index, kOriginalEntry, Qt::CaseSensitive);
    // The count from restoreUnwalked is added to what the walk left here, so an earlier total must
    // not linger. If the walk counts 6 and one more file is copied, the report says 7.
    session.originalsFromFirstRun = session.originalsFromReplaced = 0;
    {
        SafetyRun run(session);  // one folder for everything the restore keeps
        if (applyChoices(session).refused)
            return false;
        session.originalsFromFirstRun += restoreUnwalked(session);
    }
    out.fromFirstRun = session.originalsFromFirstRun;
    out.fromReplaced = session.originalsFromReplaced;
    // The selector tells only what was asked for, so the caption must agree too. With 5 slots and
    // one differing caption this gives 4, and the report gets the warning icon.
    for (const Slot &slot : allSlots())
        if (session.board->selectedText(slot.index) == kOriginalEntry &&
            session.board->caption(slot.index) == kOriginalCaption)
            ++out.restoredSlots;
    session.dialogs->showMessage(kRestoreTitle, restoreReport(out),
                                 out.restoredSlots == out.slotCount ? MessageIcon::Information : MessageIcon::Warning);
    // Reached only when the walk ran: on a false return the caller's struct is untouched.
    if (outcome)
        *outcome = out;
    return true;
}

}  // namespace kt
