// Test entry for windows that draw with OpenGL: a QApplication on the offscreen
// platform, which draws OpenGL through an X server. Without one (DISPLAY unset) the
// entry starts its own Xvfb for the run; Mesa's software renderer does the drawing.
#include "support/x_server.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!kt::test::ensureXServer())
        std::fprintf(stderr, "no X server for OpenGL: Xvfb could not be started (scripts/setup installs it)\n");
    int rc;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    kt::test::stopXServer();
    return rc;
}
