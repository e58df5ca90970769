/*
 * Keeps one shared State behind one mutex: reporters overwrite their own group of fields, and the
 * reader takes a copy.
 */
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
    // Zeroed under the same lock that sets the path, so a reader never pairs the new file with the
    // last one's bytes.
    g_state.fileDone = 0;
    g_state.fileSize = size;
}

void bytes(qint64 done)
{
    QMutexLocker lock(&g_lock);
    g_state.fileDone = done;
}

void plan(int files, qint64 bytes)
{
    QMutexLocker lock(&g_lock);
    g_state.planFiles = files;
    g_state.planBytes = bytes;
    g_state.planFilesDone = 0;
    g_state.planBytesDone = 0;
    g_state.planCopy = false;
}

void planned(int filesDone, qint64 bytesDone, bool copying)
{
    QMutexLocker lock(&g_lock);
    g_state.planFilesDone = filesDone;
    g_state.planBytesDone = bytesDone;
    g_state.planCopy = copying;
}

State current()
{
    QMutexLocker lock(&g_lock);
    // The copy is complete before the lock goes, since locals are destroyed after the return value
    // is built.
    return g_state;
}

void clear()
{
    QMutexLocker lock(&g_lock);
    g_state = State{};
}

}  // namespace kt::progress
