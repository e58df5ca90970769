#include "progress.h"

#include <QMutex>
#include <QMutexLocker>

namespace kt::progress {

namespace {
QMutex g_lock;
State g_state;
}  // namespace

void step(int done, int total)
{
    QMutexLocker lock(&g_lock);
    g_state.done = done;
    g_state.total = total;
}

void file(const QString &target, qint64 size)
{
    QMutexLocker lock(&g_lock);
    g_state.file = target;
    g_state.fileDone = 0;
    g_state.fileSize = size;
}

void bytes(qint64 done)
{
    QMutexLocker lock(&g_lock);
    g_state.fileDone = done;
}

State current()
{
    QMutexLocker lock(&g_lock);
    return g_state;
}

void clear()
{
    QMutexLocker lock(&g_lock);
    g_state = State{};
}

}  // namespace kt::progress
