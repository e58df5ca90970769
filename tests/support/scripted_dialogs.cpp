/*
 * Every dialog call appends a record to `shown` before it answers, and the calls that need an
 * answer take it from the front of their script list, using it up. `messages` and `count` only
 * read that record.
 */
#include "scripted_dialogs.h"

namespace kt::test {

void ScriptedDialogs::showMessage(const QString &title, const QString &text, MessageIcon icon)
{
    shown.append({QStringLiteral("message"), title, text, icon, {}, {}});
}

void ScriptedDialogs::showOutcome(const QString &title, const QString &text)
{
    shown.append({QStringLiteral("outcome"), title, text, MessageIcon::Information, {}, {}});
}

bool ScriptedDialogs::askYesNo(const QString &title, const QString &text, MessageIcon icon)
{
    shown.append({QStringLiteral("question"), title, text, icon, {}, {}});
    return yesNo.isEmpty() ? true : yesNo.takeFirst();
}

LeaveAnswer ScriptedDialogs::askApplyDiscardCancel(const QString &title, const QString &text, MessageIcon icon)
{
    shown.append({QStringLiteral("apply question"), title, text, icon, {}, {}});
    return leaveAnswers.isEmpty() ? LeaveAnswer::Cancel : leaveAnswers.takeFirst();
}

ModelChoice ScriptedDialogs::runModelDialog(const QString &message, const QString &proposedName,
                                            const QString &gameFile, const std::function<bool(const QString &)> &save)
{
    shown.append({QStringLiteral("model"), QString(), message, MessageIcon::None, proposedName, gameFile});
    // Runs before the names are taken, so the hook can still add a script entry for this very
    // dialog.
    if (onModelDialog)
        onModelDialog(gameFile);
    const QStringList names = modelNames.isEmpty() ? QStringList() : modelNames.takeFirst();
    // With "a", "b" and a `save` that refuses only "a", `save` runs twice; with "a", kCloseBox it
    // runs once and the result is Keep.
    for (const QString &name : names) {
        if (name == kCloseBox)
            return ModelChoice::Keep;
        if (save(name))
            return ModelChoice::Overwrite;
    }
    // Also reached when nothing was saved, so Overwrite alone does not prove a save.
    return ModelChoice::Overwrite;
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Shown &s : shown)
        if (s.kind == QLatin1String("message"))
            out.append(s.text);
    return out;
}

int ScriptedDialogs::count(const QString &kind) const
{
    int n = 0;
    // The comparison adds 1 or 0; an unknown kind gives 0.
    for (const Shown &s : shown)
        n += s.kind == kind;
    return n;
}

}  // namespace kt::test
