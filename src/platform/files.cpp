#include "files.h"

#include "catalogue/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace kt::fs {

namespace {

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QString errorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool isHiddenName(const QString &name) { return name.startsWith(QLatin1Char('.')); }

struct Entry {
    QString name;
    bool dir = false;
    bool file = false;
};

struct Listing {
    QList<Entry> entries;                // file system order
    QHash<QString, int> exact;           // name -> index
    QHash<QString, int> folded;          // lower-case name -> first index
};

struct StatInfo {
    bool ok = false;
    qint64 size = 0;
    qint64 mtime = 0;
};

// A path resolved without regard to case, and whether every component was found.
struct Resolved {
    QString path;
    bool found = true;
};

// The cache of a ListingCache scope; nullptr outside one.
struct Cache {
    QHash<QString, Listing> listings;
    QHash<QString, StatInfo> stats;
    QHash<QString, QString> resolved;     // path as asked -> resolved path
    QHash<QString, Resolved> prefixes;    // root + components joined -> resolved prefix
    int depth = 0;
};
Cache *g_cache = nullptr;

Listing readListing(const QString &folder)
{
    Listing l;
    QByteArray f = enc(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *d = ::opendir(f.constData());
    if (!d)
        return l;
    while (dirent *e = ::readdir(d)) {
        QString name = QFile::decodeName(e->d_name);
        if (isHiddenName(name))
            continue;  // also skips "." and ".."
        Entry en;
        en.name = name;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st;
            QByteArray full = f + (f.endsWith('/') ? "" : "/") + e->d_name;
            if (::stat(full.constData(), &st) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        en.dir = type == DT_DIR;
        en.file = type == DT_REG;
        if (!en.dir && !en.file)
            continue;
        int idx = int(l.entries.size());
        l.entries.append(en);
        l.exact.insert(name, idx);
        QString key = name.toCaseFolded();
        if (!l.folded.contains(key))
            l.folded.insert(key, idx);
    }
    ::closedir(d);
    return l;
}

QString folderKey(const QString &folder) { return withTrailingSep(folder); }

const Listing *cachedListing(const QString &folder)
{
    if (!g_cache)
        return nullptr;
    QString key = folderKey(folder);
    auto it = g_cache->listings.find(key);
    if (it == g_cache->listings.end())
        it = g_cache->listings.insert(key, readListing(folder));
    return &*it;
}

// Finds `name` in `folder`: the exact name first, then the first entry that matches
// ignoring case. Hidden names never match.
std::optional<Entry> findEntry(const QString &folder, const QString &name)
{
    if (name.isEmpty() || isHiddenName(name))
        return std::nullopt;
    if (const Listing *l = cachedListing(folder)) {
        if (auto it = l->exact.constFind(name); it != l->exact.constEnd())
            return l->entries[*it];
        if (auto it = l->folded.constFind(name.toCaseFolded()); it != l->folded.constEnd())
            return l->entries[*it];
        return std::nullopt;
    }
    QString base = folderKey(folder);
    struct stat st;
    if (::stat(enc(base + name).constData(), &st) == 0) {
        Entry e{name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode)};
        if (e.dir || e.file)
            return e;
    }
    Listing l = readListing(folder);
    if (auto it = l.folded.constFind(name.toCaseFolded()); it != l.folded.constEnd())
        return l.entries[*it];
    return std::nullopt;
}

StatInfo statOf(const QString &path)
{
    if (g_cache) {
        auto it = g_cache->stats.constFind(path);
        if (it != g_cache->stats.constEnd())
            return *it;
    }
    StatInfo info;
    struct stat st;
    if (::stat(enc(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        info.ok = true;
        info.size = st.st_size;
        info.mtime = st.st_mtim.tv_sec;
    }
    if (g_cache)
        g_cache->stats.insert(path, info);
    return info;
}

// Splits a path into its root ("/" or "") and its components.
QStringList components(const QString &path, QString *root)
{
    *root = path.startsWith(kSep) ? QString(kSep) : QString();
    return path.split(kSep, Qt::SkipEmptyParts);
}

struct Fault {
    int error = 0;
    int skip = 0;
    bool armed = false;
};
QHash<int, Fault> g_faults;

// Returns the injected errno for this operation, or 0.
int takeFault(FaultOp op)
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

QString lastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(kSep))
        p.chop(1);
    int i = p.lastIndexOf(kSep);
    return i < 0 ? p : p.mid(i + 1);
}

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

bool copyBytes(int in, int out, int *err)
{
    // The kernel's own copy first; an ordinary read and write loop where it is not offered.
    for (;;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break;
        *err = errno;
        return false;
    }
    static constexpr qint64 kChunk = 1 << 20;
    QByteArray buf(kChunk, Qt::Uninitialized);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), size_t(kChunk));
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
    }
}

void syncFolder(const QString &folder)
{
    int fd = ::open(enc(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString tempNameIn(const QString &folder)
{
    return folderKey(folder) + QStringLiteral(".kitrack-%1.tmp")
                                   .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

}  // namespace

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

namespace {

// Inside a cache scope a path is resolved from its resolved parent, so a scan that asks
// for thousands of names below one folder resolves each folder on the way only once.
// `key` is the root followed by the components joined with single separators.
Resolved resolvePrefix(Cache &c, const QString &root, const QString &key)
{
    if (key == root)
        return {root, true};
    if (auto it = c.prefixes.constFind(key); it != c.prefixes.constEnd())
        return *it;
    const qsizetype cut = key.lastIndexOf(kSep);
    const QString parentKey = cut < 0 ? QString() : cut == 0 ? QString(kSep) : key.left(cut);
    const QString part = key.mid(cut + 1);
    const Resolved parent = resolvePrefix(c, root, parentKey);
    Resolved r;
    QString name = part;
    r.found = parent.found;
    if (parent.found && part != QLatin1String(".") && part != QLatin1String("..")) {
        if (auto e = findEntry(parent.path.isEmpty() ? QStringLiteral(".") : parent.path, part))
            name = e->name;
        else
            r.found = false;
    }
    r.path = parent.path;
    if (parentKey != root)
        r.path += kSep;
    r.path += name;
    c.prefixes.insert(key, r);
    return r;
}

QString resolveCached(Cache &c, const QString &path)
{
    if (auto it = c.resolved.constFind(path); it != c.resolved.constEnd())
        return *it;
    QString root;
    const QStringList parts = components(path, &root);
    QString current = parts.isEmpty() ? root : resolvePrefix(c, root, root + parts.join(kSep)).path;
    if (path.endsWith(kSep) && !current.endsWith(kSep))
        current += kSep;
    c.resolved.insert(path, current);
    return current;
}

}  // namespace

QString resolve(const QString &path)
{
    if (g_cache)
        return resolveCached(*g_cache, path);
    QString root;
    const QStringList parts = components(path, &root);
    QString current = root;
    bool found = true;
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        QString name = part;
        if (found && part != QLatin1String(".") && part != QLatin1String("..")) {
            if (auto e = findEntry(current.isEmpty() ? QStringLiteral(".") : current, part))
                name = e->name;
            else
                found = false;
        }
        current += name;
        if (i + 1 < parts.size())
            current += kSep;
    }
    if (path.endsWith(kSep) && !current.endsWith(kSep))
        current += kSep;
    return current;
}

QStringList list(const QString &folder, Filter filter)
{
    QString f = resolve(folder);
    Listing own;
    const Listing *l = cachedListing(f);
    if (!l) {
        own = readListing(f);
        l = &own;
    }
    QStringList out;
    for (const Entry &e : l->entries)
        if (e.file || (filter == Filter::Directory && e.dir))
            out.append(e.name);
    return out;
}

QString storedName(const QString &path, Filter filter)
{
    QString name = lastComponent(path);
    QString folder = resolve(folderOf(path));
    auto e = findEntry(folder.isEmpty() ? QStringLiteral(".") : folder, name);
    if (!e || (filter == Filter::Normal && !e->file))
        return QString();
    return e->name;
}

bool isDir(const QString &path)
{
    if (g_cache) {
        // From the parent's remembered listing, without asking the file system again.
        const QString name = lastComponent(path);
        if (!name.isEmpty() && !isHiddenName(name) && name != QString(kSep)) {
            const QString folder = resolve(folderOf(path));
            auto e = findEntry(folder.isEmpty() ? QStringLiteral(".") : folder, name);
            return e && e->dir;
        }
    }
    struct stat st;
    return ::stat(enc(resolve(path)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const QString &path) { return !storedName(path, Filter::Normal).isEmpty(); }

std::optional<qint64> length(const QString &path)
{
    StatInfo s = statOf(resolve(path));
    if (!s.ok)
        return std::nullopt;
    return s.size;
}

std::optional<qint64> modifiedSeconds(const QString &path)
{
    StatInfo s = statOf(resolve(path));
    if (!s.ok)
        return std::nullopt;
    return s.mtime;
}

CopyResult copy(const QString &source, const QString &target, CopyOptions options)
{
    if (int err = takeFault(FaultOp::Copy))
        return {err == ENOENT ? CopyStatus::MissingFolder : CopyStatus::Failed, errorText(err)};

    const QString src = resolve(source);
    const QString srcFolder = folderOf(src);
    if (!srcFolder.isEmpty() && !isDir(srcFolder))
        return {CopyStatus::MissingFolder, QStringLiteral("The folder %1 does not exist.").arg(srcFolder)};
    const QString dst = resolve(target);
    const QString dstFolder = folderOf(dst);
    if (!dstFolder.isEmpty() && !isDir(dstFolder))
        return {CopyStatus::MissingFolder, QStringLiteral("The folder %1 does not exist.").arg(dstFolder)};

    struct stat sst;
    if (::stat(enc(src).constData(), &sst) != 0 || !S_ISREG(sst.st_mode))
        return {CopyStatus::MissingSource, QStringLiteral("The file %1 does not exist.").arg(src)};
    struct stat dst_st;
    if (::stat(enc(dst).constData(), &dst_st) == 0) {
        if (!S_ISREG(dst_st.st_mode))
            return {CopyStatus::Failed, QStringLiteral("%1 is not a file.").arg(dst)};
        if ((dst_st.st_mode & 0222) == 0)
            return {CopyStatus::Failed, QStringLiteral("The file %1 is write-protected.").arg(dst)};
        if (dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino)
            return {};  // source and target are one file
    }

    int in = ::open(enc(src).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return {CopyStatus::Failed, QStringLiteral("Cannot read %1: %2").arg(src, errorText(errno))};

    QString tmp;
    int out = -1;
    for (int attempt = 0; attempt < 16 && out < 0; ++attempt) {
        tmp = tempNameIn(dstFolder.isEmpty() ? QStringLiteral(".") : dstFolder);
        out = ::open(enc(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        int err = errno;
        ::close(in);
        return {CopyStatus::Failed, QStringLiteral("Cannot write into %1: %2").arg(dstFolder, errorText(err))};
    }

    int err = 0;
    bool ok = copyBytes(in, out, &err);
    if (ok) {
        ::fchmod(out, sst.st_mode & 07777);
        struct timespec times[2] = {sst.st_atim, sst.st_mtim};
        if (::futimens(out, times) != 0) {
            err = errno;
            ok = false;
        }
    }
    if (ok && options.durable && ::fsync(out) != 0) {
        err = errno;
        ok = false;
    }
    if (::close(out) != 0 && ok) {
        err = errno;
        ok = false;
    }
    ::close(in);
    if (ok && ::rename(enc(tmp).constData(), enc(dst).constData()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(enc(tmp).constData());
        return {CopyStatus::Failed, QStringLiteral("Cannot write %1: %2").arg(dst, errorText(err))};
    }
    if (options.durable)
        syncFolder(dstFolder.isEmpty() ? QStringLiteral(".") : dstFolder);
    return {};
}

bool rename(const QString &oldPath, const QString &newPath)
{
    if (takeFault(FaultOp::Rename))
        return false;
    const QString from = resolve(oldPath);
    const QString folder = folderOf(from);
    const QString to = folder + lastComponent(newPath);
    struct stat a, b;
    if (::lstat(enc(from).constData(), &a) != 0)
        return false;
    if (from == to)
        return true;
    if (::lstat(enc(to).constData(), &b) == 0 && (a.st_dev != b.st_dev || a.st_ino != b.st_ino))
        return false;  // a different file already has that name
    return ::rename(enc(from).constData(), enc(to).constData()) == 0;
}

bool remove(const QString &path)
{
    if (takeFault(FaultOp::Remove))
        return false;
    const QString p = resolve(path);
    if (storedName(p, Filter::Normal).isEmpty())
        return false;
    return ::unlink(enc(p).constData()) == 0;
}

bool makeDir(const QString &path)
{
    if (takeFault(FaultOp::MakeDir))
        return false;
    const QString name = lastComponent(path);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return false;
    const QString parent = resolve(folderOf(path));
    if (!parent.isEmpty() && !isDir(parent))
        return false;
    if (!storedName(parent + name, Filter::Directory).isEmpty())
        return false;  // exists, in some letter case
    return ::mkdir(enc(parent + name).constData(), 0777) == 0;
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
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r')
            continue;
        lines.append(QString::fromLocal8Bit(bytes.mid(start, i - start)));
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.append(QString::fromLocal8Bit(bytes.mid(start)));
    return lines;
}

WriteResult writeWholeFile(const QString &path, const QByteArray &content)
{
    if (int err = takeFault(FaultOp::Write))
        return {false, errorText(err)};
    const QString p = resolve(path);
    {
        // A write-protected file stays as it is, as with the copy.
        struct stat st;
        if (::stat(enc(p).constData(), &st) == 0 && (st.st_mode & 0222) == 0)
            return {false, QStringLiteral("The file is write-protected.")};
    }
    QSaveFile f(p);
    if (!f.open(QIODevice::WriteOnly))
        return {false, f.errorString()};
    if (f.write(content) != content.size()) {
        QString e = f.errorString();
        f.cancelWriting();
        return {false, e};
    }
    if (!f.commit())
        return {false, f.errorString()};
    return {};
}

QString parentFolder(const QString &folder)
{
    QString p = folder;
    while (p.size() > 1 && p.endsWith(kSep))
        p.chop(1);
    int i = p.lastIndexOf(kSep);
    if (i < 0)
        return withTrailingSep(currentFolder());
    return p.left(i + 1);
}

ListingCache::ListingCache()
{
    if (!g_cache)
        g_cache = new Cache;
    ++g_cache->depth;
}

ListingCache::~ListingCache()
{
    if (--g_cache->depth == 0) {
        delete g_cache;
        g_cache = nullptr;
    }
}

void injectFault(FaultOp op, int error, int skip) { g_faults[int(op)] = Fault{error, skip, true}; }

void clearFaults() { g_faults.clear(); }

}  // namespace kt::fs
