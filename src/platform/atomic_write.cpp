// Atomic copies and whole-file writes: the new bytes go into a locked temporary file in
// the target's folder, which is renamed over the target once it is whole, or removed
// when anything failed. The old file stays whole on every failure.

#include "files_internal.h"
#include "progress.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <functional>
#include <limits>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace kt::fs {

using namespace detail;

namespace {

bool writeAll(int fd, const char *data, qint64 size, int *err)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// A fault injected for this kind of write: `half` of the bytes reach the temporary file,
// then the write fails with the injected error, as on a disk that fills up.
bool faultMidway(FaultOp op, int *err, const std::function<bool(qint64)> &writeSome, qint64 half)
{
    const int fault = takeFault(op);
    if (!fault)
        return false;
    writeSome(half);
    *err = fault;
    return true;
}

bool readAndWrite(int in, int out, qint64 limit, int *err)
{
    static constexpr qint64 kChunk = 1 << 20;
    QByteArray buf(qMin(limit, kChunk), Qt::Uninitialized);
    while (limit > 0) {
        ssize_t n = ::read(in, buf.data(), size_t(qMin(limit, kChunk)));
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        if (!writeAll(out, buf.constData(), n, err))
            return false;
        limit -= n;
    }
    return true;
}

// Copies the bytes of `in` (`size` of them) to `out`.
bool copyBytes(int in, int out, qint64 size, int *err)
{
    if (faultMidway(FaultOp::Copy, err, [&](qint64 n) { int e = 0; return readAndWrite(in, out, n, &e); }, size / 2))
        return false;
    // The kernel's own copy first; an ordinary read and write loop where it is not offered.
    // In pieces of 32 MiB, so that the window can show how far a large file is.
    qint64 done = 0;
    for (;;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 32 << 20, 0);
        if (n == 0)
            return true;
        if (n > 0) {
            progress::bytes(done += n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break;
        *err = errno;
        return false;
    }
    return readAndWrite(in, out, std::numeric_limits<qint64>::max(), err);
}

void syncFolder(const QString &folder)
{
    int fd = ::open(enc(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies write into hidden temporary files named like this, each held under an
// exclusive lock (flock) from its creation until it is renamed over the target or
// removed. The kernel drops the lock when its process ends, however it ends, so a
// temporary file whose lock can be taken was left by a copy that was cut short.
const QLatin1String kTempPrefix(".kitrack-");
const QLatin1String kTempSuffix(".tmp");

QString tempNameIn(const QString &folder)
{
    return folderKey(folder) + kTempPrefix +
           QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')) + kTempSuffix;
}

// Removes the temporary files that interrupted copies left in `folder`. Before a copy
// it runs once per folder in a process (`everyTime` false): the copies of a running
// process leave none behind unless it dies or the file system refuses the removal (a
// read-only remount), and what they do leave the walks' own sweeps take, which look
// every time (`everyTime` true). A folder that could not be read counts as not swept.
void sweepStaleTemps(const QString &folder, bool everyTime = false)
{
    static QSet<QString> swept;
    const QString key = folderKey(folder);
    if (!everyTime && swept.contains(key))
        return;
    const QByteArray f = enc(key);
    DIR *d = ::opendir(f.constData());
    if (!d)
        return;
    swept.insert(key);
    QList<QByteArray> candidates;
    while (dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name.startsWith(QByteArray(kTempPrefix.data(), kTempPrefix.size())) &&
            name.endsWith(QByteArray(kTempSuffix.data(), kTempSuffix.size())))
            candidates.append(f + name);
    }
    ::closedir(d);
    for (const QByteArray &path : candidates) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        // A lock that cannot be taken belongs to a copy that is still running (this
        // program started twice); locks that the file system does not offer leave the
        // file alone as well.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(path.constData());
        ::close(fd);
    }
}

// Creates a new temporary file in `folder` and takes its lock. Returns the open
// descriptor, or -1 with errno set.
int createLockedTemp(const QString &folder, QString *tmp)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        *tmp = tempNameIn(folder);
        const int fd = ::open(enc(*tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Blocks only while a sweep of another process holds the lock for a moment.
        // Where the file system offers no locks the copy goes on without one.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
            // A sweep took the file for a left-over between its creation and the lock.
            ::close(fd);
            continue;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Ends a write into the temporary file `tmp`, open as `out`: flushes it when asked and
// renames it over `target`; when this or anything before it failed (`ok` false), removes
// it, so the old target stays whole and nothing is left behind.
bool finishTemp(int out, const QString &tmp, const QString &target, bool ok, bool durable, int *err)
{
    if (ok && durable) {
        if (const int fault = takeFault(FaultOp::Sync)) {
            *err = fault;
            ok = false;
        } else if (::fsync(out) != 0) {
            *err = errno;
            ok = false;
        }
    }
    // The lock stays on a duplicate until the temporary file is renamed or removed, so a
    // sweep never takes it in between; closing `out` still reports late write errors.
    const int lockHolder = ::dup(out);
    if (::close(out) != 0 && ok) {
        *err = errno;
        ok = false;
    }
    if (ok && ::rename(enc(tmp).constData(), enc(target).constData()) != 0) {
        *err = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(enc(tmp).constData());
    if (lockHolder >= 0)
        ::close(lockHolder);
    if (ok && durable) {
        const QString folder = folderOf(target);
        syncFolder(folder.isEmpty() ? QStringLiteral(".") : folder);
    }
    return ok;
}

}  // namespace

bool isWriteProtected(const QString &path)
{
    const QString p = resolve(path);
    struct stat st;
    if (::stat(enc(p).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if ((st.st_mode & 0222) == 0)
        return true;
    const int fd = ::open(enc(p).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
    ::close(fd);
    return marked;
}

CopyResult copy(const QString &source, const QString &target, CopyOptions options)
{
    const QString src = resolve(source);
    const QString srcFolder = folderOf(src);
    if (!srcFolder.isEmpty() && !isDir(srcFolder))
        return {CopyStatus::MissingFolder, QStringLiteral("The folder %1 does not exist.").arg(srcFolder), ENOENT};
    const QString dst = resolve(target);
    const QString dstFolder = folderOf(dst);
    if (!dstFolder.isEmpty() && !isDir(dstFolder))
        return {CopyStatus::MissingFolder, QStringLiteral("The folder %1 does not exist.").arg(dstFolder), ENOENT};

    struct stat sst;
    if (::stat(enc(src).constData(), &sst) != 0 || !S_ISREG(sst.st_mode))
        return {CopyStatus::MissingSource, QStringLiteral("The file %1 does not exist.").arg(src), ENOENT};
    struct stat dst_st;
    if (::stat(enc(dst).constData(), &dst_st) == 0) {
        if (!S_ISREG(dst_st.st_mode))
            return {CopyStatus::Failed, QStringLiteral("%1 is not a file.").arg(dst), EISDIR};
        if (isWriteProtected(dst))
            return {CopyStatus::Failed, QStringLiteral("The file %1 is write-protected.").arg(dst), EPERM};
        if (dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino)
            return {};  // source and target are one file
    }

    int in = ::open(enc(src).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const int readErr = errno;
        return {CopyStatus::Failed, QStringLiteral("Cannot read %1: %2").arg(src, errorText(readErr)), readErr};
    }

    const QString tmpFolder = dstFolder.isEmpty() ? QStringLiteral(".") : dstFolder;
    sweepStaleTemps(tmpFolder);
    QString tmp;
    const int out = createLockedTemp(tmpFolder, &tmp);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return {CopyStatus::Failed, QStringLiteral("Cannot write into %1: %2").arg(dstFolder, errorText(err)), err};
    }

    int err = 0;
    progress::file(dst, sst.st_size);
    waitIfHeld();
    bool ok = copyBytes(in, out, sst.st_size, &err);
    if (ok) {
        // The owner may always write the copy, so the next copy can replace it: library
        // files unpacked from archives or copied from discs often come without write bits.
        ::fchmod(out, (sst.st_mode & 07777) | S_IWUSR);
        struct timespec times[2] = {sst.st_atim, sst.st_mtim};
        if (::futimens(out, times) != 0) {
            err = errno;
            ok = false;
        }
    }
    ok = finishTemp(out, tmp, dst, ok, options.durable, &err);
    ::close(in);
    if (!ok)
        return {CopyStatus::Failed, QStringLiteral("Cannot write %1: %2").arg(dst, errorText(err)), err};
    return {};
}

// Writes an existing file in place: for a folder that takes no new files (no write
// permission, immutable) while the file itself can be written. Not atomic, so only the
// fallback: the bytes go over the old ones before the length is cut, and the old bytes
// are put back when the write fails.
static WriteResult writeInPlace(const QString &path, const QByteArray &content, const QString &whyNotAtomic)
{
    const int fd = ::open(enc(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {false, whyNotAtomic};
    QByteArray old;
    {
        QFile reader;
        if (reader.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            old = reader.readAll();
    }
    int err = 0;
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0 &&
              !faultMidway(FaultOp::Write, &err,
                           [&](qint64 n) { int e = 0; return writeAll(fd, content.constData(), n, &e); },
                           content.size() / 2) &&
              writeAll(fd, content.constData(), content.size(), &err) && ::ftruncate(fd, content.size()) == 0 &&
              ::fsync(fd) == 0;
    if (!ok && err == 0)
        err = errno;
    if (!ok && ::lseek(fd, 0, SEEK_SET) == 0) {
        int ignored = 0;
        if (writeAll(fd, old.constData(), old.size(), &ignored) && ::ftruncate(fd, old.size()) != 0) {
        }
    }
    ::close(fd);
    return ok ? WriteResult{} : WriteResult{false, errorText(err), err};
}

WriteResult writeWholeFile(const QString &path, const QByteArray &content, bool exactName)
{
    const QString given = folderOf(path);
    QString p = !exactName ? resolve(path) : (given.isEmpty() ? QString() : resolve(given)) + lastComponent(path);
    struct stat st;
    const bool exists = ::stat(enc(p).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return {false, QStringLiteral("%1 is not a file.").arg(p), EISDIR};
    // A write-protected file stays as it is, as with the copy.
    if (exists && (st.st_mode & 0222) == 0)
        return {false, QStringLiteral("The file is write-protected."), EPERM};
    // A link is written through, so it stays a link to the new content.
    if (struct stat lst; exists && ::lstat(enc(p).constData(), &lst) == 0 && S_ISLNK(lst.st_mode))
        p = QFileInfo(p).canonicalFilePath();

    const QString folder = folderOf(p).isEmpty() ? QStringLiteral(".") : folderOf(p);
    sweepStaleTemps(folder);
    QString tmp;
    const int out = createLockedTemp(folder, &tmp);
    if (out < 0) {
        const int tempErr = errno;
        const QString error = QStringLiteral("Cannot write into %1: %2").arg(folder, errorText(tempErr));
        if (exists && ::access(enc(folder).constData(), W_OK) != 0)
            return writeInPlace(p, content, error);
        return {false, error, tempErr};
    }
    int err = 0;
    bool ok = !faultMidway(FaultOp::Write, &err,
                           [&](qint64 n) { int e = 0; return writeAll(out, content.constData(), n, &e); },
                           content.size() / 2) &&
              writeAll(out, content.constData(), content.size(), &err);
    // A new file gets the usual mode for new files; a replaced one keeps its own.
    if (ok && exists)
        ::fchmod(out, st.st_mode & 07777);
    if (!finishTemp(out, tmp, p, ok, true, &err))
        return {false, errorText(err), err};
    return {};
}

void sweepStaleTempsIn(const QString &folder)
{
    const QString f = withTrailingSep(resolve(folder));
    if (isDir(f))
        sweepStaleTemps(f, true);
}

void sweepStaleTempsBelow(const QString &folder)
{
    const QString f = withTrailingSep(resolve(folder));
    if (!isDir(f))
        return;
    sweepStaleTemps(f, true);
    for (const Item &item : listItems(f, Filter::Directory))
        if (item.folder)
            sweepStaleTempsBelow(f + item.name + kSep);
}

}  // namespace kt::fs
