// VTM Kitrack: builds the services and the windows, wires them and starts up.

#include "platform/delay.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "state/board.h"
#include "state/session.h"
#include "ui/main_window.h"
#include "ui/picture_store.h"
#include "ui/splash_window.h"
#include "ui/wave_player.h"
#include "ui/window_dialogs.h"

#include <QApplication>

namespace {

// The apply engine, the exit window, the model dialog and the first-run window plug
// in here.
void wireWork(kt::Session &session, kt::ui::MainWindow &main, kt::ui::SplashWindow &splash,
              kt::ui::WindowDialogs &dialogs)
{
    Q_UNUSED(session);
    Q_UNUSED(splash);
    Q_UNUSED(dialogs);
    // Reset all: no engine yet, nothing to do.
    main.resetAll = [] {};
    main.applyWalk = [] {};
    main.showExitWindow = nullptr;
    // dialogs.modelDialog: the model dialog for installed models of unknown origin.
    // splash.showFirstRunWindow: the first-run window.
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VTM Kitrack"));
    // The program ends through the main window's close step, never because a window
    // happened to be the last one open.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(kt::ui::PictureStore::programIcon());

    kt::ui::WavePlayer player;
    kt::setSoundPlayer(&player);

    kt::Board board;
    kt::ui::WindowDialogs dialogs;
    kt::Session session;
    session.board = &board;
    session.dialogs = &dialogs;

    kt::ui::PictureStore pictureStore;  // never shown
    kt::ui::MainWindow main(session);
    dialogs.setParentWindow(&main);
    kt::ui::SplashWindow splash(session, main, kt::fs::ownFolder());
    main.setPictureStore(&pictureStore);
    main.setSplashWindow(&splash);

    wireWork(session, main, splash, dialogs);

    splash.show();
    const int code = app.exec();
    kt::setSoundPlayer(nullptr);
    return code;
}
