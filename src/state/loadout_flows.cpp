/*
 * Turns a choice about saved loadouts into the checks, questions and messages around the loadout
 * functions, which do the file work. Each flow takes the program folder from the Session and
 * speaks to the player through the Dialogs it is given. The flows returning bool give false after
 * a refusal or a failure and true once the step went through. Saving and loading also dereference
 * session.board, so the board has to be set before they are called.
 */
#include "loadout_flows.h"

#include "state/loadout.h"

namespace kt {

bool saveSelectionAsLoadout(Session &session, Dialogs &dialogs, const QString &name)
{
    const QString P = session.P();
    if (const auto problem = loadoutNameProblem(name)) {
        dialogs.showMessage(QStringLiteral("Error"), *problem, MessageIcon::Critical);
        return false;
    }
    // Holds the name as stored, not as typed: with "Rush" saved and "rush" typed, the question
    // names "Rush". The question comes before any writing, so a No leaves the old loadout as it
    // was.
    const QString existing = existingLoadout(P, name);
    if (!existing.isEmpty() &&
        !dialogs.askYesNoDefaultNo(QStringLiteral("Save loadout"),
                                   QStringLiteral("A loadout named \"%1\" exists already. Do you want to replace it?")
                                       .arg(existing),
                                   MessageIcon::Question))
        return false;
    QString error;
    if (!saveLoadout(P, name, currentLoadout(*session.board), &error)) {
        dialogs.showMessage(QStringLiteral("Error"), QStringLiteral("The loadout could not be saved. %1").arg(error),
                            MessageIcon::Critical);
        return false;
    }
    return true;
}

bool loadLoadoutOntoBoard(Session &session, Dialogs &dialogs, const QString &name,
                          const std::function<void()> &selected)
{
    const LoadoutRead read = readLoadout(session.P(), name);
    if (!read.loadout) {
        dialogs.showMessage(QStringLiteral("Error"),
                            QStringLiteral("The loadout \"%1\" is damaged and was not loaded; nothing was changed. %2 "
                                           "Save the selection under this name again, or delete the loadout.")
                                .arg(name, read.error),
                            MessageIcon::Critical);
        return false;
    }
    // Reached with a loadout that could be read, so a damaged file leaves the board untouched. The
    // callback runs before the warning, which lets the caller bring its view into step with the
    // board before the player reads which slots were left.
    const QStringList left = selectLoadout(*session.board, *read.loadout);
    if (selected)
        selected();
    if (!left.isEmpty())
        dialogs.showMessage(QStringLiteral("Loadout"),
                            QStringLiteral("The loadout \"%1\" is selected; press Apply to install it.\n\nThese slots "
                                           "name sets that no longer exist and were left as they are:\n")
                                    .arg(name) +
                                left.join(QLatin1Char('\n')),
                            MessageIcon::Warning);
    return true;
}

QStringList loadoutsToDelete(const Session &session, Dialogs &dialogs)
{
    const QStringList names = loadoutNames(session.P());
    if (names.isEmpty())
        dialogs.showMessage(QStringLiteral("Delete loadout"), QStringLiteral("There are no saved loadouts."),
                            MessageIcon::Information);
    return names;
}

bool deleteLoadoutAsked(const Session &session, Dialogs &dialogs, const QString &name)
{
    if (!dialogs.askYesNoDefaultNo(QStringLiteral("Delete loadout"), QStringLiteral("Delete the loadout \"%1\"?").arg(name),
                                   MessageIcon::Question))
        return false;
    // A No above and a failure here both return false; the message is what tells the player of the
    // failure.
    if (!deleteLoadout(session.P(), name)) {
        dialogs.showMessage(QStringLiteral("Error"), QStringLiteral("The loadout \"%1\" could not be deleted.").arg(name),
                            MessageIcon::Critical);
        return false;
    }
    return true;
}

}  // namespace kt
