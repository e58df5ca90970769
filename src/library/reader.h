#pragma once
// Reads what players download: zip, 7z, rar, tar (plain or compressed with gzip,
// bzip2, xz, zstd or lz4) through libarchive, and plain folders. Two passes: the first
// lists the entries (names, kinds, sizes, times), the second hands the data of chosen
// entries to a sink. Entry paths are only ever read, never used to place a file.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace kt::library {

// Limits against archives made to fill the disk.
struct Limits {
    qint64 maxFileBytes = qint64(1) << 30;   // 1 GiB per file
    qint64 maxTotalBytes = qint64(4) << 30;  // 4 GiB unpacked
    int maxEntries = 100000;
    // Archives are read by a reader process of this program when it has one
    // (reader_process.h); the reader itself reads in its own process.
    bool ownProcess = true;
};

enum class EntryKind { File, Folder, Link, Special };

struct Entry {
    int index = -1;        // position in the archive
    QString path;          // as the archive names it, for showing only
    QStringList folders;   // folder names on the path, without "", "." and ".."
    QString name;          // last path component (either separator)
    EntryKind kind = EntryKind::File;
    qint64 size = -1;      // -1 when the archive does not say
    qint64 mtime = 0;      // seconds
    long mtimeNsec = 0;
    bool encrypted = false;
};

enum class ReadError {
    None,
    NotFound,     // the file or folder is not there or cannot be opened
    NotArchive,   // not a format this program reads
    Damaged,      // damaged or cut short
    Password,     // password-protected
    TooLarge,     // a file over the limit, or the whole over its limit
    TooMany,      // more entries than the limit
    Cancelled,
    WriteFailed,  // the sink could not take the data
    Unreadable,   // the reader process crashed, ran out of memory or time
    Unsupported,  // a compression method or filter this program lacks
};

struct ReadResult {
    ReadError error = ReadError::None;
    QString detail;  // the library's own words, a path, a size
    bool ok() const { return error == ReadError::None; }
};

// Progress: done and total in bytes of the source; returns false to cancel.
using Progress = std::function<bool(qint64 done, qint64 total)>;

class Source {
public:
    explicit Source(const QString &path, Limits limits = {});

    QString path() const { return m_path; }
    bool isFolder() const { return m_folder; }
    // The file or folder name as shown in messages.
    QString displayName() const;
    // Shows the source under another name ("pack.zip/inner.7z" for an archive inside one).
    void setDisplayName(const QString &name) { m_shownName = name; }

    // Receives the data of one chosen entry: begin, blocks at offsets, end.
    struct Sink {
        std::function<bool(const Entry &)> begin;
        std::function<bool(const char *data, qint64 size, qint64 offset)> block;
        std::function<bool(const Entry &, qint64 length)> end;
    };
    // Entries whose data the first pass hands over at once, so that an archive that
    // must be unpacked from its start (a compressed tar, a solid 7z) is read once.
    // In a reader process `want` is isCandidate() (plan.h).
    struct Prefetch {
        std::function<bool(const Entry &)> want;
        Sink sink;
    };

    // First pass: every entry. Checks the limits against the sizes the archive states.
    ReadResult list(QList<Entry> &entries, const Progress &progress = {}, const Prefetch *prefetch = nullptr);
    // Second pass: the data of the entries whose index is in `wanted`, in archive
    // order. Checks the limits again against the bytes really read.
    ReadResult extract(const QSet<int> &wanted, const Sink &sink, const Progress &progress = {});

private:
    ReadResult listFolder(QList<Entry> &entries);
    ReadResult extractFolder(const QSet<int> &wanted, const Sink &sink, const Progress &progress);

    QString m_path;
    QString m_shownName;
    bool m_folder = false;
    Limits m_limits;
    QList<Entry> m_listed;  // an archive's entries, from list()
    QStringList m_folderFiles;
};

// Splits an entry path on both separators into its folders and its name.
void splitEntryPath(const QString &path, QStringList *folders, QString *name);

}  // namespace kt::library
