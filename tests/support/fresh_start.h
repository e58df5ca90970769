#pragma once
// Once the program was ended (endProgram), Qt refuses every new event loop until the
// application's own loop has run again, and waitWhileResponsive would spin instead of waiting. Cases
// that may end the program start with this, so they also pass when run twice in one
// process.

#include "platform/delay.h"

#include <QCoreApplication>
#include <QTimer>

namespace kt::test {

inline void startAfterEnd()
{
    resetProgramEnding();
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace kt::test
