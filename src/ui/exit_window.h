#pragma once
// The exit window "confirm": shown modally after every Apply and Reset all. It hides
// the main window, plays a pump and a bang, and offers to start the game, to go back
// to the main window, or to close the program.

#include "state/session.h"

#include <QDialog>
#include <QString>

#include <functional>

namespace kt::ui {

namespace flow {
class PictureButton;
}

class ExitWindow : public QDialog {
    Q_OBJECT
public:
    // What the window asks of the main window.
    struct Hooks {
        std::function<void()> hideMain;
        std::function<void()> showMain;     // show the main window and give it the focus
        std::function<void()> enableApply;  // Apply was disabled by the walk
        std::function<void()> closeMain;    // the main window's close step: ends the program
    };

    // {M} and the command line are read from `session` at the moment of the launch.
    ExitWindow(const Session &session, Hooks hooks, QWidget *parent = nullptr);

    // Shows the window modally; returns when it is hidden again (Return) or the
    // program ends.
    void showModally();

    // The command the run button starts: the mod folder's parent folder, "hl.exe "
    // and the command line setting.
    static QString gameCommand(const QString &modFolder, const QString &commandLine);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;  // Escape: the same as the return button

private:
    void hideMainAndPlaySounds();
    void runGame();
    void returnToMainWindow();
    void closeProgram();
    void leaveProgram();

    const Session &m_session;
    Hooks m_hooks;
    bool m_leaving = false;   // the run or close button is ending the program
    bool m_launching = false; // a run is under way; a second click does nothing
};

}  // namespace kt::ui
