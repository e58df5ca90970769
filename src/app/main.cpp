// VTM Kitrack: builds the program, starts it up and runs until its close step ends it.

#include "library/reader_process.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "ui/picture_store.h"
#include "ui/program.h"
#include "ui/wave_player.h"

#include <QApplication>

int main(int argc, char **argv)
{
    kt::library::runReaderIfAsked(argc, argv);  // archives are read in a process of their own
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VTM Kitrack"));
    // The program ends through the main window's close step, never because a window
    // happened to be the last one open.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(kt::ui::PictureStore::programIcon());

    kt::ui::WavePlayer player;
    kt::setSoundPlayer(&player);

    int code = 0;
    {
        kt::ui::Program program(kt::fs::ownFolder());
        program.start();
        code = app.exec();
    }
    kt::setSoundPlayer(nullptr);
    return code;
}
