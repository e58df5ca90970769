// At twice the scale on a 1024 x 768 screen: the main window keeps its title bar and
// menu on the screen, and its pictures carry twice the pixels.

#include "support/window_test.h"

#include "state/session.h"
#include "support/tree.h"
#include "ui/exit_window.h"
#include "ui/flow_pictures.h"
#include "ui/look.h"
#include "ui/main_window.h"
#include "ui/picture_store.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::ui;

namespace {

class ScaleTest : public kt::test::WindowTest {};

TEST_F(ScaleTest, MainWindowStaysOnASmallScreenAtScaleTwoWithSharpPictures)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry().size(), QSize(512, 384)) << "1024 x 768 at scale 2";
    ASSERT_EQ(qGuiApp->devicePixelRatio(), 2.0);

    tree::Installation inst;
    Board board;
    Session session;
    session.programFolder = inst.P();
    session.board = &board;
    MainWindow main(session);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect free = screen->availableGeometry();
    EXPECT_TRUE(free.contains(main.frameGeometry().topLeft())) << main.frameGeometry().x() << ","
                                                              << main.frameGeometry().y();
    EXPECT_TRUE(free.contains(main.mapToGlobal(main.menuBar()->geometry().topLeft())));

    // Every picture has the layout size in layout pixels and twice that in real ones.
    for (const QString &name : PictureStore::names()) {
        const QPixmap pm = PictureStore::picture(name);
        if (name == "icon")
            continue;
        EXPECT_EQ(pm.devicePixelRatio(), 2.0) << name.toStdString();
        EXPECT_EQ(pm.size(), (pm.deviceIndependentSize() * 2).toSize()) << name.toStdString();
    }
    EXPECT_EQ(PictureStore::picture("apply").deviceIndependentSize().toSize(), QSize(tw(2055) - 6, tw(735) - 6));
    const QPixmap background = flow::exitBackground(QSize(tw(9015), tw(7155)));
    EXPECT_EQ(background.devicePixelRatio(), 2.0);

    // Dialogs placed by the program stay on the screen too.
    Session exitSession;
    ExitWindow exitWindow(exitSession, {});
    EXPECT_TRUE(free.contains(exitWindow.frameGeometry().topLeft()));
    main.close();
}

}  // namespace

int main(int argc, char **argv)
{
    // One screen of 1024 x 768 pixels, shown at twice the scale.
    QTemporaryDir dir;
    const QString config = dir.filePath("screens.json");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768,
                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
