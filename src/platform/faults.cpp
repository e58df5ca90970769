// Faults for tests: the next operation of a kind fails with a given error. A copy's or
// a whole-file write's fault strikes in the middle of its bytes, after the temporary
// file exists and holds some of them, as a disk that fills up would.

#include "files_internal.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

namespace kt::fs {

namespace {

struct Fault {
    int error = 0;
    int skip = 0;
    bool armed = false;
};
QHash<int, Fault> g_faults;
// Copies run on workers while tests arm faults on the window's thread.
QMutex g_faultLock;

struct Hold {
    bool armed = false;    // the next copy waits
    bool waiting = false;  // a copy waits now
    bool released = false;
    QWaitCondition changed;
} g_hold;

}  // namespace

void detail::waitIfHeld()
{
    QMutexLocker lock(&g_faultLock);
    if (!g_hold.armed)
        return;
    g_hold.armed = false;
    g_hold.waiting = true;
    g_hold.changed.wakeAll();
    // Never for ever: a test that forgets to release goes on after ten seconds.
    const QDeadlineTimer deadline(10000);
    while (!g_hold.released && g_hold.changed.wait(&g_faultLock, deadline)) {
    }
    g_hold.waiting = false;
    g_hold.released = false;
}

void holdNextCopy()
{
    QMutexLocker lock(&g_faultLock);
    g_hold.armed = true;
    g_hold.released = false;
}

bool copyHeld()
{
    QMutexLocker lock(&g_faultLock);
    return g_hold.waiting;
}

void releaseHeldCopy()
{
    QMutexLocker lock(&g_faultLock);
    g_hold.armed = false;
    g_hold.released = g_hold.waiting;
    g_hold.changed.wakeAll();
}

namespace {

}  // namespace

int detail::takeFault(FaultOp op)
{
    QMutexLocker lock(&g_faultLock);
    auto it = g_faults.find(int(op));
    if (it == g_faults.end() || !it->armed)
        return 0;
    if (it->skip > 0) {
        --it->skip;
        return 0;
    }
    it->armed = false;
    return it->error;
}

void injectFault(FaultOp op, int error, int skip)
{
    QMutexLocker lock(&g_faultLock);
    g_faults[int(op)] = Fault{error, skip, true};
}

void clearFaults()
{
    QMutexLocker lock(&g_faultLock);
    g_faults.clear();
}

}  // namespace kt::fs
