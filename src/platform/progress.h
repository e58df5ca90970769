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
    // A planned piece of work (Apply, Reset all, a restore): the files and bytes it
    // copies in all, and how many are done. 0 files when the work has no plan.
    int planFiles = 0;
    qint64 planBytes = 0;
    int planFilesDone = 0;
    qint64 planBytesDone = 0;
    bool planCopy = false;  // the copy under way is one of the plan's (not a safety copy)
};

// Step `done` of `total` begins.
void step(int done, int total);
// A copy of `size` bytes to `target` begins; then `done` bytes of it are written.
void file(const QString &target, qint64 size);
void bytes(qint64 done);

// A plan of `files` files and `bytes` bytes begins.
void plan(int files, qint64 bytes);
// A planned copy begins (`planned`) or ends: with the plan's files and bytes done so far.
void planned(int filesDone, qint64 bytesDone, bool copying);

State current();
// A new piece of work starts from nothing.
void clear();

}  // namespace kt::progress
