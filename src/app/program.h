#pragma once
// The app room: the program as a whole (main(), the wiring of services and windows in
// Program, one program per program folder, the desktop entry). It uses the ui room and
// everything below it, and Qt Network for the hand-over between two starts.
//
// The whole program: the services and every window, wired together. main() makes one
// and starts it; the end-to-end tests do the same on a fixture tree.

#include "state/board.h"
#include "state/session.h"
#include "ui/exit_window.h"
#include "ui/main_window.h"
#include "ui/model_dialog.h"
#include "ui/picture_store.h"
#include "ui/splash_window.h"
#include "ui/window_dialogs.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace kt::ui {
class FirstRunWindow;
}

namespace kt::app {

class Program {
public:
    // `ownFolder` is the running program's folder: {P} is taken from it.
    // With `splashFirst` (a normal start) the start-up window is on the screen before
    // the main window is built; its start-up sequence waits for start() all the same.
    explicit Program(const QString &ownFolder, bool splashFirst = false);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Shows the start-up window; the start-up sequence runs on its first activation.
    void start();

    Board board;
    ui::WindowDialogs dialogs;
    Session session;
    ui::PictureStore pictureStore;  // never shown
    ui::SplashWindow splash;

private:
    bool m_splashFirst;  // made before the main window, so it can be shown first

public:
    ui::MainWindow main;
    ui::ModelDialog modelDialog;
    ui::ExitWindow exitWindow;

    // Made when start-up hands over to the first run; nullptr before.
    ui::FirstRunWindow *firstRunWindow() const { return m_firstRun.get(); }

private:
    void showFirstRunWindow();
    void makeFirstRunWindow();
    void chooseModFolderAgain();
    void redetectOffWindow();
    void finishFirstRun();
    void openExitWindow();

    std::unique_ptr<ui::FirstRunWindow> m_firstRun;
};

}  // namespace kt::app
