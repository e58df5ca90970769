#pragma once
// How the core talks to the player without opening a window itself: the windows
// implement this with real message boxes and the model dialog; tests implement it
// with a script that records what was shown.

#include <QString>

#include <functional>

namespace kt {

enum class MessageIcon { None, Critical, Warning, Question, Information };

// How the model dialog ended.
enum class ModelChoice {
    Overwrite,  // Overwrite, or a Save that closed the dialog: the walk installs over the model
    Keep,       // Escape or the close box: the model stays and the walk leaves the slot alone
};

// The answer to a question with Apply, Discard and Cancel.
enum class LeaveAnswer { Apply, Discard, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal message box with an OK button.
    virtual void showMessage(const QString &title, const QString &text, MessageIcon icon) = 0;
    // A modal message box with Yes and No; true for Yes.
    virtual bool askYesNo(const QString &title, const QString &text, MessageIcon icon) = 0;
    // The same for a question whose Yes destroys or replaces something: Enter answers No.
    virtual bool askYesNoDefaultNo(const QString &title, const QString &text, MessageIcon icon)
    {
        return askYesNo(title, text, icon);
    }
    // A modal message box with Retry and Cancel, brought to the front; true for Retry.
    virtual bool askRetry(const QString &title, const QString &text, MessageIcon icon)
    {
        return askYesNo(title, text, icon);
    }
    // An outcome that needs no answer (sets added): the windows show it for a few seconds
    // on the main window's status line; where there is none, it is a message box.
    virtual void showOutcome(const QString &title, const QString &text)
    {
        showMessage(title, text, MessageIcon::Information);
    }
    // A modal message box with Apply, Discard and Cancel: Enter answers Apply, Escape and
    // the close box Cancel. One that cannot ask answers Cancel, which loses nothing.
    virtual LeaveAnswer askApplyDiscardCancel(const QString &title, const QString &text, MessageIcon icon)
    {
        (void)title, (void)text, (void)icon;
        return LeaveAnswer::Cancel;
    }
    // The modal model dialog for an installed model of unknown origin. `save` runs
    // when the player presses Save with the typed name; it returns true when the
    // dialog is to close, false to keep it open. Overwrite ends the dialog without
    // saving. Only the word Overwrite (or a Save that closed the dialog) lets the walk
    // replace the model: Escape and the close box keep it.
    virtual ModelChoice runModelDialog(const QString &message, const QString &proposedName,
                                       const QString &gameFile, const std::function<bool(const QString &name)> &save) = 0;
};

// The message shown for every failed copy of a model or sound.
inline const QString kCopyErrorMessage = QStringLiteral(
    "Error copying file. Make sure you haven't removed/renamed anything while this program was running.");

}  // namespace kt
