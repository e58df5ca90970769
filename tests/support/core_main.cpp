// Test entry for the core: a QCoreApplication, no display.
#include "library/reader_process.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    kt::library::runReaderIfAsked(argc, argv);  // archives are read in a process of their own
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
