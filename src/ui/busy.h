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
#include <QtGlobal>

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

// Work that counts its bytes: done and total; answering false asks it to stop.
using ByteProgress = std::function<bool(qint64 done, qint64 total)>;

struct ByteProgressText {
    QString objectName;  // the progress dialog's
    QString title;
    QString label;
};

// Reading or writing an archive ("Add sets", an export) off the window's thread: `work`
// runs on a worker while the window's thread goes on painting; after half a second a
// progress dialog over `parent` shows the bytes done, and its Cancel makes the work's
// progress answer false. Meanwhile `parent`'s window takes no input and its close waits,
// as during a walk. Returns when the work is done.
void runWithByteProgress(QWidget *parent, const ByteProgressText &text, const std::function<void(const ByteProgress &)> &work);

// The same, returning the work's result.
template <typename F>
auto withByteProgress(QWidget *parent, const ByteProgressText &text, F work) -> decltype(work(ByteProgress{}))
{
    std::optional<decltype(work(ByteProgress{}))> result;
    runWithByteProgress(parent, text, [&](const ByteProgress &progress) { result.emplace(work(progress)); });
    return std::move(*result);
}

// The words of a walk and of the backup.
BusyText walkText();
BusyText backupText();

}  // namespace kt::ui
