#pragma once
// The options window `options`: the HUD sprite switch, the game's command line and the
// mod folder. Made once, hidden, and kept for the whole run; the main window opens it
// modally. Close (Enter) and the close box keep the edits; Cancel and Escape put the
// switch and the command line back as they were when the window opened.

#include "settings/settings.h"

#include <QDialog>
#include <QSize>

#include <functional>

class QCheckBox;
class QLabel;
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

    // Ends the modal display: accepted, it takes the command line as typed (not
    // trimmed); rejected, the switch and the command line are those it opened with.
    void done(int result) override;

    // Runs the folder step that chooses the mod folder again; the program sets it. The
    // new folder is saved and detected by the time showModFolder is called.
    std::function<void()> chooseModFolder;
    // Shows the settings' mod folder.
    void showModFolder();

private:
    void setSpriteCopying(bool ticked);
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void fitScreen();

    Settings &m_settings;
    QSize m_fullSize;     // the window's size at zoom 1, taken as it first shows
    qreal m_zoom = 1.0;
    QCheckBox *m_copyspr;
    QLineEdit *m_commandline;
    QPushButton *m_cmdclose;
    QPushButton *m_cmdcancel;
    QLabel *m_modFolder;
    QPushButton *m_cmdmodfolder;
    // What Cancel and Escape go back to.
    SpriteSwitch m_spritesAtOpen = SpriteSwitch::On;
    bool m_tickAtOpen = true;
};

}  // namespace kt::ui
