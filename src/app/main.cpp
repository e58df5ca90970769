// VTM Kitrack: builds the program, starts it up and runs until its close step ends it.
// `kitrack ARCHIVE...` (an archive opened with the program from a file manager) opens
// the add dialog on the archives once the main window shows.

#include "platform/files.h"
#include "platform/sound.h"
#include "ui/picture_store.h"
#include "ui/program.h"
#include "ui/wave_player.h"

#include <QApplication>
#include <QFileInfo>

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

    int code = 0;
    {
        kt::ui::Program program(kt::fs::ownFolder());
        QStringList archives;
        for (const QString &arg : app.arguments().mid(1))
            archives.append(QFileInfo(arg).absoluteFilePath());
        program.start();
        program.main.openAddDialogFor(archives);
        code = app.exec();
    }
    kt::setSoundPlayer(nullptr);
    return code;
}
