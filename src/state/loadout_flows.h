#pragma once
// The Loadouts menu's flows: saving the selection under a name, loading a loadout onto
// the board, deleting one. The windows only show the name list and the hint; every
// question and message goes through the Dialogs given.

#include "state/session.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kt {

// Saves the board's selection as the loadout `name`, the Save window's Save: a name
// that cannot name a loadout is refused with the reason; a loadout of that name in any
// letter case is replaced only when the player says Yes (Enter answers No); a failed
// write says what the system said. True when saved (the window closes).
bool saveSelectionAsLoadout(Session &session, Dialogs &dialogs, const QString &name);

// Selects the loadout `name` on the board; installs nothing. A damaged loadout changes
// nothing and says so; slots whose sets are gone stay as they are and are listed in a
// warning, after `selected` has run. True when the loadout was selected.
bool loadLoadoutOntoBoard(Session &session, Dialogs &dialogs, const QString &name,
                          const std::function<void()> &selected = {});

// The loadouts the Delete window offers; with none, says so and gives an empty list.
QStringList loadoutsToDelete(const Session &session, Dialogs &dialogs);

// Deletes the loadout `name` once the player says Yes (Enter answers No); a failed
// delete is told. True when it is gone (the window closes).
bool deleteLoadoutAsked(const Session &session, Dialogs &dialogs, const QString &name);

}  // namespace kt
