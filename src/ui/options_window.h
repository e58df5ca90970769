#pragma once
// The options window `options`: the HUD sprite switch and the game's command line.
// Made once, hidden, and kept for the whole run; the main window opens it modally.

#include "settings/settings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kt::ui {

class OptionsWindow : public QDialog {
    Q_OBJECT
public:
    // Edits `settings` in place: the switch as the box is clicked, the command line
    // when the window closes.
    explicit OptionsWindow(Settings &settings, QWidget *parent = nullptr);

    // Puts the settings just read into the controls. A sprite switch that is neither on
    // nor off leaves the check box as it is.
    void loadSettings(const Settings &s);

    // Ends the modal display, taking the command line as typed (not trimmed).
    void done(int result) override;

private:
    void setSpriteCopying(bool ticked);
    void showEvent(QShowEvent *event) override;

    Settings &m_settings;
    QCheckBox *m_copyspr;
    QLineEdit *m_commandline;
    QPushButton *m_cmdclose;
};

}  // namespace kt::ui
