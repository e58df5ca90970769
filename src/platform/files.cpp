// The file layer's plain operations: the program's folders, renames, deletions, folders
// and text files. Look-ups live in lookup.cpp and listing_cache.cpp, copies and
// whole-file writes in atomic_write.cpp, injected faults in faults.cpp.

#include "files_internal.h"
#include "text_lines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kt::fs {

namespace detail {

QString errorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// stat follows links, so a link to a plain file gives the length and time of its target. A folder,
// a device or a failed look-up leaves ok false.
StatInfo statOf(const QString &path)
{
    StatInfo info;
    struct stat st;
    if (::stat(enc(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        info.ok = true;
        info.size = st.st_size;
        info.mtime = st.st_mtim.tv_sec;
    }
    return info;
}

// Trailing separators go first, but a lone root stays: "/a/b/" gives "b", "b" gives "b" and "/"
// gives an empty text.
QString lastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(kSep))
        p.chop(1);
    int i = p.lastIndexOf(kSep);
    return i < 0 ? p : p.mid(i + 1);
}

// The separator stays on the result, so a name can be appended directly: "/a/b/" gives "/a/", "/"
// gives "/", and a bare "b" gives an empty text.
QString folderOf(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(kSep))
        p.chop(1);
    int i = p.lastIndexOf(kSep);
    if (i < 0)
        return QString();
    return p.left(i + 1);
}

}  // namespace detail

using namespace detail;

QString ownFolder()
{
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty()) {
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        dir = QFileInfo(exe).absolutePath();
    }
    return dir;
}

QString currentFolder() { return QDir::currentPath(); }

bool rename(const QString &oldPath, const QString &newPath)
{
    if (takeFault(FaultOp::Rename))
        return false;
    const QString from = resolve(oldPath);
    const QString folder = folderOf(from);
    // Only the last component of newPath counts: renaming /a/x to /b/Y ends as /a/Y.
    const QString to = folder + lastComponent(newPath);
    struct stat a, b;
    if (::lstat(enc(from).constData(), &a) != 0)
        return false;
    if (from == to)
        return true;
    // The same device and inode mean that the new name already leads to this very file, as after a
    // change of letter case on a case-blind file system, so the rename may go on.
    if (::lstat(enc(to).constData(), &b) == 0 && (a.st_dev != b.st_dev || a.st_ino != b.st_ino))
        return false;  // a different file already has that name
    return ::rename(enc(from).constData(), enc(to).constData()) == 0;
}

bool remove(const QString &path)
{
    if (takeFault(FaultOp::Remove))
        return false;
    const QString p = resolve(path);
    // Folders, hidden files and missing names have no stored name under this filter, so none of
    // them reaches unlink.
    if (storedName(p, Filter::Normal).isEmpty())
        return false;
    return ::unlink(enc(p).constData()) == 0;
}

bool makeDir(const QString &path, int *error)
{
    int ignored = 0;
    int &err = error ? *error : ignored;
    err = 0;
    if (const int fault = takeFault(FaultOp::MakeDir)) {
        err = fault;
        return false;
    }
    const QString name = lastComponent(path);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0))) {
        err = EINVAL;
        return false;
    }
    // A bare name has an empty parent and lands in the current folder. Otherwise the parent must
    // keep its trailing separator, as parent + name joins them with nothing between.
    const QString parent = resolve(folderOf(path));
    if (!parent.isEmpty() && !isDir(parent)) {
        err = ENOENT;
        return false;
    }
    if (!storedName(parent + name, Filter::Directory).isEmpty()) {
        err = EEXIST;
        return false;  // exists, in some letter case
    }
    if (::mkdir(enc(parent + name).constData(), 0777) == 0)
        return true;
    err = errno;
    return false;
}

QString errorMessage(int code) { return detail::errorText(code); }

QString whatToDo(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Make room on the disk, then try again.");
    case EROFS:
        return QStringLiteral("The folder is on a read-only file system: make it writable (or choose a folder "
                              "that is), then try again.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Make sure you may write there (the folder's owner, its permissions, or a "
                              "write-protected file), then try again.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("A file or folder is missing: make sure you haven't removed/renamed anything while this "
                              "program was running, then try again.");
    case EEXIST:
        return QStringLiteral("Something of that name is in the way: choose another name or remove it, then try "
                              "again.");
    default:
        return QStringLiteral("Make sure you haven't removed/renamed anything while this program was running, then "
                              "try again.");
    }
}

bool removeDir(const QString &path)
{
    const QString p = resolve(path);
    return ::rmdir(enc(p).constData()) == 0;
}

std::optional<QStringList> readLines(const QString &path)
{
    QFile f(resolve(path));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    // readAll also returns the bytes read before an error, so this check keeps part of a file from
    // passing as the whole.
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return splitTextLines(bytes);
}

std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes)
{
    QFile f(resolve(path));
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxBytes)
        return std::nullopt;
    // One byte past the limit shows a file that grew after the size check: with maxBytes 100, 101
    // bytes come back and the result is nullopt.
    QByteArray bytes = f.read(maxBytes + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

QString parentFolder(const QString &folder)
{
    const QString parent = folderOf(folder);
    return parent.isEmpty() ? withTrailingSep(currentFolder()) : parent;
}

namespace {

// Owns one descriptor and closes it when it goes out of scope; a copy would close the same
// descriptor twice.
struct OpenFile {
    int fd = -1;
    explicit OpenFile(const QString &path) : fd(::open(enc(resolve(path)).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    qint64 size() const
    {
        struct stat st;
        // -1 stands for a failed open as well as for anything but a plain file.
        return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
    }
};

// Reads up to `want` bytes; fewer only at the end of the file. -1 on an error.
qint64 readUpTo(int fd, char *buf, qint64 want)
{
    qint64 got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, buf + got, size_t(want - got));
        // A signal came before any byte was read, so ask again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

}  // namespace

bool sameContents(const QString &a, const QString &b)
{
    OpenFile x(a), y(b);
    const qint64 size = x.size();
    if (size < 0 || size != y.size())
        return false;
    ::posix_fadvise(x.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(y.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Both read side by side, a megabyte at a time.
    constexpr qint64 kBlock = 1024 * 1024;
    // Each thread keeps its own two blocks between calls, so they are allocated once and need no
    // lock. Their old contents don't matter, as only the n bytes just read are compared.
    static thread_local QByteArray p(kBlock, Qt::Uninitialized), q(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = readUpTo(x.fd, p.data(), kBlock);
        const qint64 m = readUpTo(y.fd, q.data(), kBlock);
        // The n < 0 test comes first, so memcmp is not given a negative length; a failed read of y
        // shows as m != n.
        if (n < 0 || m != n || std::memcmp(p.constData(), q.constData(), size_t(n)) != 0)
            return false;
        // Equal short blocks mean both files have ended. Files of exactly 1 MiB go round again,
        // read 0 bytes and then count as equal.
        if (n < kBlock)
            return true;
    }
}

}  // namespace kt::fs
