#pragma once
// The way to the player for work that runs on a worker: every question, message and
// the model dialog is shown on the window's thread, modally as ever, and the worker
// waits for the answer. Called on the window's thread it asks at once.

#include "state/dialogs.h"

namespace kt::ui {

class WorkerDialogs : public Dialogs {
public:
    // `onWindow` shows the boxes; it is only ever called on the window's thread.
    explicit WorkerDialogs(Dialogs &onWindow) : m_onWindow(onWindow) {}

    void showMessage(const QString &title, const QString &text, MessageIcon icon) override;
    bool askYesNo(const QString &title, const QString &text, MessageIcon icon) override;
    bool askYesNoDefaultNo(const QString &title, const QString &text, MessageIcon icon) override;
    bool askRetry(const QString &title, const QString &text, MessageIcon icon) override;
    void showOutcome(const QString &title, const QString &text) override;
    // `save` runs on the window's thread, where the dialog's Save button calls it.
    ModelChoice runModelDialog(const QString &message, const QString &proposedName, const QString &gameFile,
                               const std::function<bool(const QString &name)> &save) override;

private:
    Dialogs &m_onWindow;
};

// Whether a worker's question or message is on screen now (window's thread only).
bool workerAsking();

}  // namespace kt::ui
