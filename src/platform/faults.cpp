// Faults for tests: the next operation of a kind fails with a given error. A copy's or
// a whole-file write's fault strikes in the middle of its bytes, after the temporary
// file exists and holds some of them, as a disk that fills up would.

#include "files_internal.h"

namespace kt::fs {

namespace {

struct Fault {
    int error = 0;
    int skip = 0;
    bool armed = false;
};
QHash<int, Fault> g_faults;

}  // namespace

int detail::takeFault(FaultOp op)
{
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

void injectFault(FaultOp op, int error, int skip) { g_faults[int(op)] = Fault{error, skip, true}; }

void clearFaults() { g_faults.clear(); }

}  // namespace kt::fs
