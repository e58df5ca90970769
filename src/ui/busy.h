#pragma once
// Long work off the window's thread: a walk (Apply, Reset all, a restore) or the
// first-run backup runs on a worker while the window's thread goes on painting and
// answering. The call returns when the work is done, so the steps after it (the exit
// window, the next message) come in the same order as ever.
//
// While the work runs:
// - the session's questions, messages and model dialog are shown on the window's thread
//   (WorkerDialogs), and so is the mod folder's "choose it again";
// - the busy window takes no clicks, keys or drops, so no second Apply, Reset all,
//   restore or loadout starts and no selector changes; other windows (message boxes,
//   the model dialog, the Preview) work as usual;
// - closing the busy window waits: it closes as soon as the work is done, and nothing
//   after the work runs (no exit window);
// - after half a second a small window over the busy one shows what is done (the step,
//   the file being copied, how much of it) and the pointer turns busy.

#include "state/session.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace kt::ui {

struct BusyText {
    QString title;  // "Installing", "Making backups"
    QString step;   // what a step is: "Slot", "File"
};

// Whether such work runs now; the window's commands check it and do nothing meanwhile.
bool busyWorking();

// Runs `work` on a worker as described above; returns false without running it while
// other work runs.
bool runOffWindow(Session &session, QWidget *window, const BusyText &text, const std::function<void()> &work);

// The same, returning the work's result (nothing when it was refused).
template <typename F>
auto offWindow(Session &session, QWidget *window, const BusyText &text, F work) -> std::optional<decltype(work())>
{
    std::optional<decltype(work())> result;
    runOffWindow(session, window, text, [&] { result.emplace(work()); });
    return result;
}

// The words of a walk and of the backup.
BusyText walkText();
BusyText backupText();

}  // namespace kt::ui
