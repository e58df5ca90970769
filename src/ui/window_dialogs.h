#pragma once
// The core's way to the player, on real message boxes. The model dialog is a window
// of its own: the application hands it in through `modelDialog`.

#include "state/dialogs.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kt::ui {

class WindowDialogs : public Dialogs {
public:
    // Boxes open over this window (none: centred on the screen).
    void setParentWindow(QWidget *parent) { m_parent = parent; }

    void showMessage(const QString &title, const QString &text, MessageIcon icon) override;
    bool askYesNo(const QString &title, const QString &text, MessageIcon icon) override;
    bool askYesNoDefaultNo(const QString &title, const QString &text, MessageIcon icon) override;
    bool askRetry(const QString &title, const QString &text, MessageIcon icon) override;
    // On `outcomeLine` when the application gave one (the main window's status line).
    void showOutcome(const QString &title, const QString &text) override;
    std::function<void(const QString &text)> outcomeLine;
    LeaveAnswer askApplyDiscardCancel(const QString &title, const QString &text, MessageIcon icon) override;

    // The model dialog. Until the application sets `modelDialog`, nobody can say
    // Overwrite: an installed model of unknown origin is kept.
    ModelChoice runModelDialog(const QString &message, const QString &proposedName, const QString &gameFile,
                               const std::function<bool(const QString &name)> &save) override;
    std::function<ModelChoice(const QString &message, const QString &proposedName, const QString &gameFile,
                       const std::function<bool(const QString &name)> &save)>
        modelDialog;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace kt::ui
