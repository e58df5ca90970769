/*
 * Takes sources through three supplied steps (read, choose, write) and gathers one outcome across
 * all of them. One path can yield several inspections, and each succeeds or fails alone, so a
 * broken inner archive does not stop the next. Failures are shown where they happen and their
 * source names kept. After each successful write the new sets go onto the session's board. The
 * collected outcome then decides whether the closing summary is a status line or a box.
 */
#include "add_flow.h"

#include "library/offer.h"

namespace kt::library {

namespace {

// A failed add as an error; one the player cancelled as information.
void showFailure(Dialogs &dialogs, const QString &text, bool cancelled)
{
    if (cancelled)
        dialogs.showMessage(QStringLiteral("Cancelled"), text, MessageIcon::Information);
    else
        dialogs.showMessage(QStringLiteral("Error"), text, MessageIcon::Critical);
}

}  // namespace

QString addSummary(const AddOutcome &outcome)
{
    // Each failure has had its own box by now, so a run that added nothing gets an empty text, and
    // addSetsFlow then shows no summary.
    if (outcome.added.isEmpty())
        return {};
    QString text = QStringLiteral("Added:\n") + outcome.added.join(QLatin1Char('\n')) +
                   QStringLiteral("\n\nThe new sets are in their selectors now; choose them and press Apply to "
                                  "install them.");
    if (!outcome.loadouts.isEmpty())
        text += QStringLiteral("\n\nLoadouts added (choose one in the Loadouts menu, then press Apply): ") +
                outcome.loadouts.join(QStringLiteral(", "));
    if (!outcome.notes.isEmpty())
        text += QStringLiteral("\n\nSkipped:\n") + outcome.notes.join(QLatin1Char('\n'));
    if (!outcome.failed.isEmpty())
        text += QStringLiteral("\n\nNot added: ") + outcome.failed.join(QStringLiteral(", "));
    return text;
}

AddOutcome addSetsFlow(Session &session, Dialogs &dialogs, const QStringList &paths, const AddSteps &steps)
{
    AddOutcome out;
    for (const QString &path : paths) {
        // The archive, and each archive inside it, on its own.
        QList<Inspection> found = steps.read(path);
        for (Inspection &in : found) {
            if (!in.ok()) {
                showFailure(dialogs, in.error, in.cancelled);
                out.failed.append(in.plan.sourceName);
                continue;
            }
            const std::optional<QList<NewSet>> sets = steps.choose(in);
            if (!sets)
                continue;
            const AddResult r = steps.write(in, *sets);
            if (!r.ok()) {
                showFailure(dialogs, r.error, r.cancelled);
                out.failed.append(in.plan.sourceName);
                continue;
            }
            // Runs only after a successful write, so a cancelled or failed source leaves no notes.
            // Other reasons, such as "not a game file name", are not repeated here, and they do
            // not turn the status line into a box.
            for (const Skipped &s : std::as_const(in.plan.skipped))
                if (s.reason == kEmptyFile || s.reason == kSecondEntry || s.reason == kTooDeep)
                    out.notes.append(QStringLiteral("%1: %2 (%3)").arg(in.plan.sourceName, s.path, s.reason));
            if (!r.loadout.isEmpty())
                out.loadouts.append(r.loadout);
            for (const AddedSet &a : r.added) {
                offerNewSet(session, a.classFolder, a.name);
                // One line per set, for example "m4/Desert (1 file)" or "m4/Desert (3 files)".
                out.added.append(QStringLiteral("%1/%2 (%3 %4)")
                                     .arg(a.classFolder, a.name)
                                     .arg(a.files)
                                     .arg(a.files == 1 ? QStringLiteral("file") : QStringLiteral("files")));
            }
        }
    }
    const QString summary = addSummary(out);
    // Sets added and nothing else to read: said on the status line. Files left out or
    // sources not added stay in a box the player reads.
    if (!summary.isEmpty() && out.notes.isEmpty() && out.failed.isEmpty())
        dialogs.showOutcome(QStringLiteral("Sets added"), summary);
    else if (!summary.isEmpty())
        dialogs.showMessage(QStringLiteral("Sets added"), summary, MessageIcon::Information);
    return out;
}

}  // namespace kt::library
