#pragma once
// Archives are read by a child process of the same program, the reader, under a
// memory limit (RLIMIT_AS) and a time limit, so that an archive made to exhaust
// memory or to loop forever can only fail its own add: a reader that crashes, runs
// out of memory or stops answering makes the archive "could not be read", never a
// frozen or dead window. The reader streams what it reads to the parent (entries,
// then the chosen entries' data); the parent alone writes files.

#include "reader.h"

namespace kt::library {

// Called first in main() of every program that adds sets. When the arguments ask for
// the reader, reads and ends the process here; otherwise marks the program as one
// that can start its own reader and returns.
void runReaderIfAsked(int argc, char **argv);

// True once runReaderIfAsked() has returned in this process.
bool readerAvailable();

// Limits of the reader process.
struct ReaderLimits {
    qint64 memoryBytes = qint64(1) << 30;  // address space
    int cpuSeconds = 300;                   // processor time
    int silentSeconds = 30;                 // longest time without a word from the reader
};
void setReaderLimits(const ReaderLimits &limits);  // for tests
// Test seam: the next readers misbehave as a hostile archive can make them: "hog"
// (memory without end), "hang", "crash"; empty for none.
void setReaderFault(const QByteArray &fault);

// The two passes of Source, run in a reader process.
ReadResult listInReader(const QString &path, const Limits &limits, QList<Entry> &entries, const Progress &progress,
                        const Source::Prefetch *prefetch);
ReadResult extractInReader(const QString &path, const Limits &limits, const QList<Entry> &listed,
                           const QSet<int> &wanted, const Source::Sink &sink, const Progress &progress);

}  // namespace kt::library
