// kitrack-icongen FOLDER: writes the program's icon as PNG pictures of the usual sizes
// into FOLDER, named org.vtmkitrack.Kitrack-<size>.png. Runs at build time.

#include "app/desktop_entry.h"
#include "ui/picture_store.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kitrack-icongen FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "kitrack-icongen: cannot make %s\n", argv[1]);
        return 1;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, kt::app::kAppId).arg(size);
        if (!kt::ui::PictureStore::iconPicture(size).save(path, "PNG")) {
            std::fprintf(stderr, "kitrack-icongen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
