/*
 * Waiting runs a nested event loop until the scaled time has passed or the ending flag goes up;
 * the flag and the scale are globals that outlast a call.
 */
#include "delay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace kt {

namespace {
double g_scale = 1.0;
bool g_ending = false;
}  // namespace

bool waitWhileResponsive(double seconds)
{
    if (g_ending)
        return false;
    if (seconds <= 0)
        return true;
    // 0.5 s at scale 0.1 gives 50 ms.
    const qint64 wanted = qint64(seconds * g_scale * 1000.0);
    QElapsedTimer clock;
    clock.start();
    // A nested event loop woken by a timer: responsive, and idle while it waits.
    while (!g_ending && clock.elapsed() < wanted) {
        QEventLoop loop;
        // Another quit can leave the loop early, so each round sets the timer for the time still
        // left.
        QTimer::singleShot(int(std::max<qint64>(1, wanted - clock.elapsed())), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !g_ending;
}

void setDelayScale(double scale) { g_scale = scale; }
double delayScale() { return g_scale; }

bool programEnding() { return g_ending; }

void endProgram(int exitCode)
{
    g_ending = true;
    if (QCoreApplication::instance())
        QCoreApplication::exit(exitCode);
}

void resetProgramEnding() { g_ending = false; }

}  // namespace kt
