#pragma once
// Choices the player made that Apply has not carried out yet: a slot whose selector
// names something else than its label says is installed. The rule is the walk's own
// comparison of the selector's text with the label's caption, so a slot is marked
// exactly when Apply would install it, with two exceptions where the selector stands
// where start-up detection puts it: the default entry under "VTM Default" (a sound
// slot copies its default again, but nothing changes) and the default entry under
// "Unknown" (the model dialog decides there, not a choice of the player's).
// Also: putting every selector back on what is installed, and the question before
// the program ends with choices still open.

#include "state/board.h"
#include "state/dialogs.h"

#include <QList>
#include <QString>

#include <functional>

namespace kt {

struct Session;

// What a label reads once the entry `entry` is installed: "VTM Default" for the
// default entry, "Original" for "-- Original --", the set's name otherwise.
QString captionAfterInstalling(const QString &entry);

// True when Apply would change the slot to the selector's entry.
bool isUnapplied(const Board &board, int slot);
// Every such slot, in walk order.
QList<int> unappliedSlots(const Board &board);
// The label's text while the slot is unapplied: what is installed, an arrow, and what
// Apply would install ("VTM Default → Desert Tan"); the caption alone otherwise.
QString pendingCaption(const Board &board, int slot);

// The entry that names what the label says is installed: the default entry for
// "VTM Default" and "Unknown", "-- Original --" for "Original", else the set the
// caption names (the entry of exactly that name first, then one that differs only in
// letter case, as start-up detection picks). -1 when the selector offers none.
int installedEntry(const Board &board, int slot);
// Puts every selector back on its installed entry. Labels stay as they are.
void revertChoices(Board &board);

inline const QString kLeaveTitle = QStringLiteral("Unapplied changes");
inline const QString kLeaveQuestion = QStringLiteral("Apply the changes before leaving?");

// The question's text: the question, then the slots whose choice is not applied yet
// (a few by name, the count of the rest).
QString leaveQuestionText(const Board &board, const QList<int> &which);

// Whether the program may end now. During a first run, or with nothing unapplied, it
// may at once. Otherwise the player is asked: Apply runs `apply` (the walk, as the
// Apply button runs it; true when nothing failed) and leaves once it succeeded,
// staying after a failure, which the walk has told; Discard leaves; Cancel stays.
bool mayLeave(Session &session, const std::function<bool()> &apply);

}  // namespace kt
