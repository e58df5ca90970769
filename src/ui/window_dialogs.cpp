/*
 * Puts each question into a message box over m_parent and turns the button pressed into a plain
 * answer. Only the agreeing button gives true; another result counts as a refusal. Two optional
 * callbacks, outcomeLine and modelDialog, take over their calls when set, and each has a fallback
 * when empty. m_parent is a QPointer, so it turns null when the window is destroyed.
 */
#include "window_dialogs.h"

#include "message_box.h"

namespace kt::ui {

void WindowDialogs::showMessage(const QString &title, const QString &text, MessageIcon icon)
{
    MessageBox::show(m_parent, title, text, icon, QMessageBox::Ok);
}

bool WindowDialogs::askYesNo(const QString &title, const QString &text, MessageIcon icon)
{
    return MessageBox::show(m_parent, title, text, icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool WindowDialogs::askYesNoDefaultNo(const QString &title, const QString &text, MessageIcon icon)
{
    return MessageBox::show(m_parent, title, text, icon, QMessageBox::Yes | QMessageBox::No, false,
                            QMessageBox::No) == QMessageBox::Yes;
}

bool WindowDialogs::askRetry(const QString &title, const QString &text, MessageIcon icon)
{
    return MessageBox::show(m_parent, title, text, icon, QMessageBox::Retry | QMessageBox::Cancel, true) ==
           QMessageBox::Retry;
}

void WindowDialogs::showOutcome(const QString &title, const QString &text)
{
    // The status line receives the text alone, so the text must make sense without the title.
    if (outcomeLine)
        outcomeLine(text);
    else
        showMessage(title, text, MessageIcon::Information);
}

LeaveAnswer WindowDialogs::askApplyDiscardCancel(const QString &title, const QString &text, MessageIcon icon)
{
    switch (MessageBox::show(m_parent, title, text, icon, QMessageBox::Apply | QMessageBox::Discard | QMessageBox::Cancel,
                             false, QMessageBox::Apply)) {
    case QMessageBox::Apply: return LeaveAnswer::Apply;
    case QMessageBox::Discard: return LeaveAnswer::Discard;
    // A result other than Apply or Discard counts as Cancel, so neither is done without a clear
    // choice.
    default: return LeaveAnswer::Cancel;
    }
}

ModelChoice WindowDialogs::runModelDialog(const QString &message, const QString &proposedName, const QString &gameFile,
                                          const std::function<bool(const QString &)> &save)
{
    // Without a dialog `save` is not called either.
    return modelDialog ? modelDialog(message, proposedName, gameFile, save) : ModelChoice::Keep;
}

}  // namespace kt::ui
