// Test entry for drawing with OpenGL: an application on the offscreen platform, which
// draws OpenGL through an X server. Without one (DISPLAY unset) the entry starts its own
// Xvfb for the run; Mesa's software renderer does the drawing. Tests of windows (built
// with KITRACK_TEST_WIDGETS) get a QApplication, the render room's a QGuiApplication.
#include "support/x_server.h"

#ifdef KITRACK_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!kt::test::ensureXServer())
        std::fprintf(stderr, "no X server for OpenGL: Xvfb could not be started (scripts/setup installs it)\n");
    int rc;
    {
        TestApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    kt::test::stopXServer();
    return rc;
}
