#pragma once
// Staging folders: a new folder is filled under a hidden name beside its final place,
// flushed to disk and renamed to its name in one step, so a reader sees either no
// folder or the whole folder. Each staging folder is held under an exclusive lock
// while it lives; the kernel drops the lock when its process ends, however it ends, so
// a staging folder whose lock can be taken was left by a process that died, and the
// next sweep removes it.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kt::fs {

// Hidden folders made by StagingFolder start with this.
inline constexpr const char *kStagingPrefix = ".kitrack-add-";

class StagingFolder {
public:
    // Makes a new hidden staging folder in `parent` (which must exist). On failure
    // isValid() is false and error() says why.
    explicit StagingFolder(const QString &parent);
    ~StagingFolder();  // removes the folder and everything in it unless committed
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString error() const { return m_error; }
    QString path() const { return m_path; }  // with a trailing separator

    // Makes a subfolder (one level, plain name) unless it is there.
    bool makeSubfolder(const QString &name);

    // A new file in the staging folder; `rel` is "name" or "sub/name" with the
    // subfolder made first. Written with pwrite so holes of sparse data stay holes.
    class File {
    public:
        File() = default;
        File(File &&other) noexcept;
        File &operator=(File &&other) noexcept;
        ~File();
        bool isOpen() const { return m_fd >= 0; }
        bool writeAt(qint64 offset, const char *data, qint64 size);
        // Sets the length (for a trailing hole) and the modification time, starts
        // writing the file back and closes it; commit() flushes it. False with
        // error() on failure.
        bool finish(qint64 length, qint64 mtimeSeconds, long mtimeNanoseconds);
        QString error() const { return m_error; }

    private:
        friend class StagingFolder;
        int m_fd = -1;
        QString m_error;
    };
    File createFile(const QString &rel);

    // Moves the file `name` of this folder to `rel` in `dest` ("name" or "sub/name", the
    // subfolder made first), never over an existing file. Both must be on one file system.
    bool moveFileTo(const QString &name, StagingFolder &dest, const QString &rel);

    // Flushes every file and folder made here and the folder itself, renames it to `finalName`
    // inside the parent (never over an existing item) and flushes the parent. Once
    // committed the folder stays.
    bool commit(const QString &finalName);
    bool committed() const { return m_committed; }

    // Removes the folder now (as the destructor does).
    void discard();

private:
    QString m_parent, m_name, m_path, m_error;
    QList<QString> m_subfolders;
    QList<QString> m_files;
    int m_fd = -1;
    bool m_committed = false;
};

// Removes the staging folders in `folder` that a process left when it died (their lock
// can be taken). Staging folders of running processes stay.
void sweepStaleStaging(const QString &folder);

// Test seam: called by the sweep with each staging folder it opened, before it takes
// the folder's lock. Empty to clear.
void setSweepOpenedHook(std::function<void(const QString &path)> hook);

// Removes a folder and everything in it, without following links. For folders this
// program made itself.
bool removeTree(const QString &folder);

}  // namespace kt::fs
