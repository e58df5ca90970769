#pragma once
// The model dialog "inputfrm": asked before Apply overwrites an installed model of
// unknown origin. The player saves a copy under a name of their own or lets it go.

#include "state/dialogs.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kt::ui {

class ModelDialog : public QDialog {
    Q_OBJECT
public:
    explicit ModelDialog(QWidget *parent = nullptr);

    // Fills the dialog (message, proposed name cut to 25 characters, game file) and
    // shows it modally. Save calls `save` with the name as typed and hides the dialog
    // when it returns true; when it returns false the dialog stays open. Overwrite ends
    // it without saving. Returns when the dialog is hidden: Overwrite after the button
    // of that name or a Save that closed the dialog, Keep after Escape or the close box.
    // This is what the windows' kt::Dialogs::runModelDialog forwards to.
    ModelChoice runModelDialog(const QString &message, const QString &proposedName, const QString &gameFile,
                        const std::function<bool(const QString &name)> &save);

    static constexpr int kMaxNameLength = 25;

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;  // Escape

private:
    void saveModelCopy();
    void overwriteWithoutSaving();

    QLabel *m_label1;
    QLabel *m_maintext;
    QLabel *m_label2;
    QLineEdit *m_input;
    QLineEdit *m_model;  // i_model: the game file for the save step, never shown
    QPushButton *m_save;
    QPushButton *m_overwrite;
    std::function<bool(const QString &)> m_saveStep;
    bool m_inSave = false;
    ModelChoice m_choice = ModelChoice::Keep;
};

}  // namespace kt::ui
