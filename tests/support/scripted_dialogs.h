#pragma once
// A player who answers from a script and remembers everything shown to them.

#include "state/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kt::test {

class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind;  // "message", "question", "apply question", "model", "outcome" (needs no answer)
        QString title;
        QString text;
        MessageIcon icon = MessageIcon::None;
        QString proposedName;  // model dialog only
        QString gameFile;      // model dialog only
    };

    // Answers for askYesNo, in order; Yes when the script runs out.
    QList<bool> yesNo;
    // Answers for askApplyDiscardCancel, in order; Cancel when the script runs out.
    QList<LeaveAnswer> leaveAnswers;
    // For each model dialog, the names to save under, in order; an empty list means
    // Overwrite. Runs out: Overwrite. After the last name, if the dialog is still open
    // (save returned false), it is ended with Overwrite. kCloseBox in place of a name
    // ends the dialog there as Escape or the close box does.
    QList<QStringList> modelNames;
    // Runs as each model dialog opens, with the game file it asks about.
    std::function<void(const QString &gameFile)> onModelDialog;
    static inline const QString kCloseBox = QStringLiteral("<close box>");

    QList<Shown> shown;

    void showMessage(const QString &title, const QString &text, MessageIcon icon) override;
    bool askYesNo(const QString &title, const QString &text, MessageIcon icon) override;
    void showOutcome(const QString &title, const QString &text) override;
    LeaveAnswer askApplyDiscardCancel(const QString &title, const QString &text, MessageIcon icon) override;
    ModelChoice runModelDialog(const QString &message, const QString &proposedName, const QString &gameFile,
                               const std::function<bool(const QString &)> &save) override;

    // Texts of the message boxes shown, in order.
    QStringList messages() const;
    int count(const QString &kind) const;
};

}  // namespace kt::test
