#pragma once
// What a walk over the slots (Apply, Reset all, a restore) could not do. Failures are
// gathered while the walk runs and shown at its end in one "Error" box that names each
// failed slot with its file and the system's reason; the window then keeps the player
// in the main window. A walk without failures shows nothing here.

#include "state/session.h"

#include <QList>
#include <QString>

namespace kt {

struct Slot;

struct SlotFailure {
    QString className;  // "Knife"
    QString slotName;   // "View Model", "Sound"
    QString file;       // the file that could not be saved or installed
    QString reason;     // what the system said
    int code = 0;       // the system's error number, when known
};

struct WalkResult {
    // The mod folder could not be used: nothing was tried and the player was told once.
    bool refused = false;
    QList<SlotFailure> failures;
    // The slot the walk is at; failures are filed under it.
    const Slot *current = nullptr;

    bool ok() const { return !refused && failures.isEmpty(); }
};

// Files a failure under the running walk's current slot; outside a walk (or before the
// walk reached a slot) it is shown at once in an "Error" box with its advice.
void reportFailure(Session &session, const QString &file, const QString &reason, int code = 0);

// The summary box's text: one line per failure (the first 20, then "and N more"), then
// what to do, each piece of advice once.
QString walkFailureSummary(const WalkResult &result);
inline const QString kWalkFailureTitle = QStringLiteral("Error");
// Shows the summary when anything failed; nothing for a refused or a clean walk.
void showWalkFailures(Session &session, const WalkResult &result);

// While one lives, the session's walk files failures into `result`.
class WalkScope {
public:
    WalkScope(Session &session, WalkResult &result);
    ~WalkScope();
    WalkScope(const WalkScope &) = delete;
    WalkScope &operator=(const WalkScope &) = delete;

private:
    Session &m_session;
    WalkResult *m_previous;
};

}  // namespace kt
