/*
 * Builds a folder under a temporary name, publishes it with one rename, and clears away folders
 * that were abandoned before that. The constructor makes the folder and takes its lock;
 * createFile(), makeSubfolder() and moveFileTo() then work relative to the descriptor m_fd and
 * note what they made in m_files and m_subfolders, the lists commit() walks to flush before it
 * renames. Files are written and finished before the commit. m_fd also carries the lock, so
 * closing it in commit() or discard() ends the object's use and lets a sweep take the lock.
 */
#include "staging.h"

#include "catalogue/paths.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::fs {

namespace {

std::function<void(const QString &)> g_sweepOpened;

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QString errnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// Removes everything below the open folder `dfd`, never following links.
bool clearAt(int dfd)
{
    // closedir() closes the descriptor given to fdopendir(), so a copy is handed over and `dfd`,
    // which may hold the lock, stays open. Both share one read position: `dfd` must not have been
    // read before, or entries would be missed.
    const int dup = ::dup(dfd);
    if (dup < 0)
        return false;
    DIR *d = ::fdopendir(dup);
    if (!d) {
        ::close(dup);
        return false;
    }
    bool ok = true;
    // The names are gathered first because removing entries while readdir() runs leaves it open
    // which ones it still returns.
    QList<QByteArray> names;
    while (dirent *e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            names.append(n);
    }
    ::closedir(d);
    for (const QByteArray &n : names) {
        struct stat st;
        // An entry that cannot be examined is passed over without clearing `ok`; if it is still
        // there, the folder is not empty and its own removal fails.
        if (::fstatat(dfd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dfd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                // The call stands before `&& ok` so that an earlier failure does not short-circuit
                // it: as much as possible is removed even when the result is already false.
                ok = clearAt(sub) && ok;
                ::close(sub);
            }
            ok = ::unlinkat(dfd, n.constData(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(dfd, n.constData(), 0) == 0 && ok;
        }
    }
    return ok;
}

// Flushes a folder's entries, so that a rename inside it survives a crash. Failures are not
// reported: commit() calls this after its rename, which is done by then.
void syncPath(const QString &folder)
{
    const int fd = ::open(enc(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool removeTree(const QString &folder)
{
    const QByteArray f = enc(folder);
    const int fd = ::open(f.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = clearAt(fd);
    ::close(fd);
    // rmdir() is tried even after a partial failure; the result is true when both the clearing and
    // the removal succeeded.
    return ::rmdir(f.constData()) == 0 && ok;
}

StagingFolder::StagingFolder(const QString &parent) : m_parent(withTrailingSep(parent))
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The random number is padded to 16 hex digits, so 0xab gives 00000000000000ab after the
        // prefix. A name already taken moves on to the next attempt; another mkdir() error ends
        // the constructor with m_fd still -1.
        m_name = QLatin1String(kStagingPrefix) +
                 QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        m_path = m_parent + m_name + QLatin1Char('/');
        const QByteArray p = enc(m_parent + m_name);
        if (::mkdir(p.constData(), 0777) != 0) {
            if (errno == EEXIST)
                continue;
            m_error = errnoText(errno);
            return;
        }
        const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            m_error = errnoText(errno);
            ::rmdir(p.constData());
            return;
        }
        // Waits for the lock rather than giving up, since a sweep may hold it for a moment; a
        // signal only restarts the wait.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat st;
        // A link count of 0 means the folder was removed while its descriptor was open. Files made
        // in it could never be published, so a new name is tried.
        if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
            // A sweep of another process took it for a left-over before the lock.
            ::close(fd);
            continue;
        }
        m_fd = fd;
        return;
    }
    m_error = QStringLiteral("No free name for a staging folder.");
}

StagingFolder::~StagingFolder() { discard(); }

void StagingFolder::discard()
{
    // Makes a second call, or one after commit() or a failed constructor, do nothing.
    if (m_fd < 0)
        return;
    // The contents go while the lock is still held, so a sweep cannot work on the same folder at
    // the same time.
    if (!m_committed) {
        clearAt(m_fd);
        ::rmdir(enc(m_parent + m_name).constData());
    }
    ::close(m_fd);
    m_fd = -1;
}

bool StagingFolder::makeSubfolder(const QString &name)
{
    if (m_subfolders.contains(name))
        return true;
    // A folder that exists already counts as made and is noted too, so commit() flushes it.
    if (::mkdirat(m_fd, enc(name).constData(), 0777) != 0 && errno != EEXIST) {
        m_error = errnoText(errno);
        return false;
    }
    m_subfolders.append(name);
    return true;
}

StagingFolder::File StagingFolder::createFile(const QString &rel)
{
    File f;
    const int slash = rel.indexOf(QLatin1Char('/'));
    // For "sub/name" the part before the first slash is made as a folder; a plain name gives slash
    // == -1 and skips this.
    if (slash > 0 && !makeSubfolder(rel.left(slash))) {
        f.m_error = m_error;
        return f;
    }
    // O_EXCL makes a repeated name fail instead of overwriting the earlier file. The name is noted
    // for commit() only once the file exists.
    f.m_fd = ::openat(m_fd, enc(rel).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (f.m_fd < 0)
        f.m_error = errnoText(errno);
    else
        m_files.append(rel);
    return f;
}

StagingFolder::File::File(File &&other) noexcept : m_fd(other.m_fd), m_error(std::move(other.m_error))
{
    // The descriptor has one owner at a time; without this both destructors would close it.
    other.m_fd = -1;
}

StagingFolder::File &StagingFolder::File::operator=(File &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_error = std::move(other.m_error);
        other.m_fd = -1;
    }
    return *this;
}

StagingFolder::File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool StagingFolder::File::writeAt(qint64 offset, const char *data, qint64 size)
{
    // pwrite() may take less than asked, so the loop goes on with the rest: 10000 bytes of which
    // 4096 were taken continue at offset + 4096 with 5904 left. A size of 0 writes nothing and
    // succeeds.
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, data, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = errnoText(errno);
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool StagingFolder::File::finish(qint64 length, qint64 mtimeSeconds, long mtimeNanoseconds)
{
    struct stat st;
    // Only ever lengthens: data ending at 4096 with length 10000 gets a hole up to 10000, while a
    // file already longer keeps its size. This precedes futimens() because a change of size sets
    // the modification time anew.
    if (::fstat(m_fd, &st) != 0 || (st.st_size < length && ::ftruncate(m_fd, off_t(length)) != 0)) {
        m_error = errnoText(errno);
        return false;
    }
    const struct timespec times[2] = {{time_t(mtimeSeconds), mtimeNanoseconds},
                                      {time_t(mtimeSeconds), mtimeNanoseconds}};
    if (::futimens(m_fd, times) != 0) {
        m_error = errnoText(errno);
        return false;
    }
    // Writing back starts now, while the next file is unpacked; commit() waits for it.
    ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // Given up before close(), so the destructor does not close the number again even if close()
    // reports an error. The earlier failures leave m_fd set, and the destructor closes it.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        m_error = errnoText(errno);
        return false;
    }
    return true;
}

bool StagingFolder::moveFileTo(const QString &name, StagingFolder &dest, const QString &rel)
{
    const int slash = rel.indexOf(QLatin1Char('/'));
    if (slash > 0 && !dest.makeSubfolder(rel.left(slash))) {
        m_error = dest.m_error;
        return false;
    }
    if (::renameat2(m_fd, enc(name).constData(), dest.m_fd, enc(rel).constData(), RENAME_NOREPLACE) != 0) {
        m_error = errnoText(errno);
        return false;
    }
    // The lists change after the rename succeeded, so the file is flushed by the commit of the
    // folder it is now in. `name` must be spelled as it was given to createFile().
    m_files.removeAll(name);
    dest.m_files.append(rel);
    return true;
}

bool StagingFolder::commit(const QString &finalName)
{
    if (m_fd < 0 || m_committed)
        return false;
    // Contents are flushed before the folders and the rename, or a crash could leave the final
    // name on incomplete files. A noted file that can no longer be opened fails the commit, and
    // the folder stays uncommitted for discard() to remove.
    for (const QString &rel : std::as_const(m_files)) {
        const int fd = ::openat(m_fd, enc(rel).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            m_error = errnoText(errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        ::close(fd);
    }
    for (const QString &sub : std::as_const(m_subfolders)) {
        const int fd = ::openat(m_fd, enc(sub).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    if (::fsync(m_fd) != 0) {
        m_error = errnoText(errno);
        return false;
    }
    const QByteArray from = enc(m_parent + m_name), to = enc(m_parent + finalName);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        m_error = errnoText(errno);
        return false;
    }
    // Set before the lock is released, so from here on discard() leaves the folder alone.
    m_committed = true;
    m_path = m_parent + finalName + QLatin1Char('/');
    syncPath(m_parent);
    ::close(m_fd);
    m_fd = -1;
    return true;
}

void setSweepOpenedHook(std::function<void(const QString &)> hook) { g_sweepOpened = std::move(hook); }

void sweepStaleStaging(const QString &folder)
{
    const QByteArray f = enc(withTrailingSep(folder));
    DIR *d = ::opendir(f.constData());
    if (!d)
        return;
    QList<QByteArray> candidates;
    const QByteArray prefix(kStagingPrefix);
    while (dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name.startsWith(prefix))
            candidates.append(f + name);
    }
    ::closedir(d);
    for (const QByteArray &path : candidates) {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (g_sweepOpened)
            g_sweepOpened(QFile::decodeName(path));
        // LOCK_NB fails at once when a living owner holds the lock, and that folder is skipped.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The lock is free once the owner ended, and also once it committed: then
            // the folder opened here may carry a set's name by now. Only a folder that
            // is still the staging folder of that name is removed.
            struct stat st, named;
            // Each test rules out one change since the open: a link count of 0 means already
            // removed, a failing lstat() means renamed away, and a different device or inode means
            // another folder has the name. The lock is kept until after the rmdir(), so a
            // constructor waiting for it then sees a link count of 0.
            if (::fstat(fd, &st) == 0 && st.st_nlink > 0 && ::lstat(path.constData(), &named) == 0 &&
                named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
                clearAt(fd);
                ::rmdir(path.constData());
            }
        }
        ::close(fd);
    }
}

}  // namespace kt::fs
