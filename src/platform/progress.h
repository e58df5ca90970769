#pragma once
// What long work on a worker is doing, for the window to show: the step (slot 12 of 55,
// file 30 of 67) and the file being copied with how much of it is done. Any thread
// reports, the window reads a copy whenever it repaints; reporting costs a lock.

#include <QString>

namespace kt::progress {

struct State {
    int done = 0;   // steps finished
    int total = 0;  // steps in all; 0 when the work has no steps
    QString file;   // the file being copied now (its target), empty before the first
    qint64 fileDone = 0;
    qint64 fileSize = 0;
};

// Step `done` of `total` begins.
void step(int done, int total);
// A copy of `size` bytes to `target` begins; then `done` bytes of it are written.
void file(const QString &target, qint64 size);
void bytes(qint64 done);

State current();
// A new piece of work starts from nothing.
void clear();

}  // namespace kt::progress
