#include "platform/scheduling.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kt::scheduling {

namespace {

constexpr int kWorkerNiceStep = 5;

// On this system a thread has a nice value of its own, set through its thread id.
id_t thisThread() { return id_t(::syscall(SYS_gettid)); }

int niceOfThisThread()
{
    const int saved = errno;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thisThread());
    const int failed = errno;
    errno = saved;
    return failed == 0 ? nice : 0;
}

}  // namespace

void yieldToWindow()
{
    const int saved = errno;
    const int now = niceOfThisThread();
    if (now < 19)
        ::setpriority(PRIO_PROCESS, thisThread(), std::min(19, now + kWorkerNiceStep));
    errno = saved;
}

}  // namespace kt::scheduling
