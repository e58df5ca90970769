// Test entry for windows: a QApplication on the offscreen platform.
#include "library/reader_process.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    kt::library::runReaderIfAsked(argc, argv);  // archives are read in a process of their own
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
