// VTM Kitrack: builds the program, starts it up and runs until its close step ends it.
// `kitrack ARCHIVE...` (an archive opened with the program from a file manager) opens
// the add dialog on the archives once the main window shows.

#include "app/program.h"
#include "app/single_instance.h"
#include "audio/wave_player.h"
#include "library/reader_process.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "ui/picture_store.h"
#include "ui/program_look.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

int main(int argc, char **argv)
{
    kt::library::runReaderIfAsked(argc, argv);  // archives are read in a process of their own
    kt::platform::keepFreedMemoryForReuse();      // the Preview's textures come and go by megabytes
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VTM Kitrack"));
    // The program's palette and font on every window, whatever the desktop's theme.
    kt::ui::useProgramLook();
    // The program ends through the main window's close step, never because a window
    // happened to be the last one open.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(kt::ui::PictureStore::programIcon());
    // A set's folder opens in the desktop's file manager the desktop's own way.
    kt::setFolderOpener([](const QString &folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });

    // One window per program folder: a second start hands its arguments to the window
    // that runs, which comes to the front, and ends.
    const QString ownFolder = kt::fs::ownFolder();
    kt::app::SingleInstance single(ownFolder);
    if (!single.claim()) {
        if (single.handOver(QApplication::arguments().mid(1)))
            return 0;
        kt::ui::MessageBox::show(nullptr, QStringLiteral("Error"), kt::app::SingleInstance::busyMessage(ownFolder),
                                 kt::MessageIcon::Critical, QMessageBox::Ok);
        return 1;
    }

    kt::audio::WavePlayer player;
    kt::setSoundPlayer(&player);

    int code = 0;
    {
        kt::app::Program program(ownFolder, true);  // the splash first
        single.setWindow(&program.main);
        QObject::connect(&single, &kt::app::SingleInstance::argumentsReceived, &program.main,
                         &kt::ui::MainWindow::openAddDialogFor);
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
