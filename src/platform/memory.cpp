/*
 * Tunes glibc's allocator and trims its heaps on request: at once, on a pool thread or after a
 * pause. Without glibc nothing is trimmed.
 */
#include "platform/memory.h"

#include <QThreadPool>
#include <QTimer>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kt::platform {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

void returnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnFreeMemorySoon()
{
    static std::atomic<bool> pending{false};
    if (pending.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        // Cleared before the trim, so a request made while it runs queues another.
        pending = false;
        returnFreeMemory();
    });
}

void returnFreeMemoryWhenQuiet()
{
    static QTimer *quiet = [] {
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setInterval(kQuietMilliseconds);
        QObject::connect(timer, &QTimer::timeout, [] { returnFreeMemorySoon(); });
        return timer;
    }();
    // Restarts a running countdown: calls at 0 and 1000 ms lead to one trim, at about 2500 ms.
    quiet->start();
}

}  // namespace kt::platform
