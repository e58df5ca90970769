#include "files.h"

#include "catalogue/paths.h"
#include "text_lines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>

#include <array>
#include <deque>
#include <cerrno>
#include <memory>
#include <vector>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// The cache of a ListingCache scope: the folders looked at so far as a tree, each
// listed once, each file's length and time read once. Names are looked up component by
// component in the folder they belong to, never by whole path.
struct Node {
    QString name;            // as stored; empty for the root
    Node *parent = nullptr;
    bool dir = false;
    bool file = false;
    bool listed = false;
    bool statKnown = false;
    StatInfo stat;
    std::vector<Node *> children;  // file system order
    // Tables for folders with many entries, made at their first look-up.
    std::unique_ptr<QHash<QString, Node *>> exact;   // name -> child
    std::unique_ptr<QHash<QString, Node *>> folded;  // case-folded name -> first such child
    QString path;            // resolved path, made when first needed
};

struct Cache {
    std::deque<Node> nodes;  // every node; the first is the root "/"
    // The folders of the last few look-ups, by the text that named them: a scan asks
    // for many names in one folder in a row.
    struct Recent {
        QString prefix;  // the path as asked, up to its last component
        Node *node = nullptr;
    };
    std::array<Recent, 8> recent;
    size_t nextRecent = 0;
    int depth = 0;
    Cache()
    {
        Node &root = nodes.emplace_back();
        root.path = QString(kSep);
        root.dir = true;
    }
    Node &root() { return nodes.front(); }
};
Cache *g_cache = nullptr;

// Calls `each` with every visible file and folder of `folder`, in the file system's
// order, and for a plain file its length and time when `withStat` asks for them (read
// beside the listing, which costs the system far less than a look-up by full path later).
template <class Each>
void readEntries(const QString &folder, bool withStat, Each &&each)
{
    QByteArray f = enc(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *d = ::opendir(f.constData());
    if (!d)
        return;
    const int fd = ::dirfd(d);
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;  // hidden, and "." and ".."
        unsigned char type = e->d_type;
        StatInfo info;
        if (type == DT_UNKNOWN || type == DT_LNK || (withStat && type == DT_REG)) {
            struct stat st;
            type = DT_UNKNOWN;
            if (::fstatat(fd, e->d_name, &st, 0) == 0) {
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
                if (type == DT_REG)
                    info = {true, st.st_size, st.st_mtim.tv_sec};
            }
        }
        if (type != DT_DIR && type != DT_REG)
            continue;
        each(Entry{QFile::decodeName(e->d_name), type == DT_DIR, type == DT_REG}, withStat ? &info : nullptr);
    }
    ::closedir(d);
}

Listing readListing(const QString &folder)
{
    Listing l;
    readEntries(folder, false, [&l](Entry &&en, const StatInfo *) {
        const int idx = int(l.entries.size());
        l.exact.insert(en.name, idx);
        QString key = en.name.toCaseFolded();
        if (!l.folded.contains(key))
            l.folded.insert(key, idx);
        l.entries.append(std::move(en));
    });
    return l;
}

QString folderKey(const QString &folder) { return withTrailingSep(folder); }

// Finds `name` in `folder`: the exact name first, then the first entry that matches
// ignoring case. Hidden names never match.
std::optional<Entry> findEntry(const QString &folder, const QString &name)
{
    if (name.isEmpty() || isHiddenName(name))
        return std::nullopt;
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
    StatInfo info;
    struct stat st;
    if (::stat(enc(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        info.ok = true;
        info.size = st.st_size;
        info.mtime = st.st_mtim.tv_sec;
    }
    return info;
}

// Splits a path into its root ("/" or "") and its components.
QStringList components(const QString &path, QString *root)
{
    *root = path.startsWith(kSep) ? QString(kSep) : QString();
    return path.split(kSep, Qt::SkipEmptyParts);
}

// --- The cache tree ---

const QString &nodePath(Node &n)
{
    if (n.path.isEmpty()) {
        const QString &up = nodePath(*n.parent);
        n.path = up.size() == 1 ? up + n.name : up + kSep + n.name;
    }
    return n.path;
}

void ensureListed(Node &folder)
{
    if (folder.listed)
        return;
    folder.listed = true;
    if (!folder.dir)
        return;
    readEntries(nodePath(folder), true, [&folder](Entry &&e, const StatInfo *stat) {
        Node &c = g_cache->nodes.emplace_back();
        c.name = std::move(e.name);
        c.parent = &folder;
        c.dir = e.dir;
        c.file = e.file;
        if (c.file && stat) {
            c.stat = *stat;
            c.statKnown = true;
        }
        folder.children.push_back(&c);
    });
}

// The child of `folder` named `name` without regard to case: the exact name first,
// otherwise the first in listing order that matches ignoring case.
Node *childOf(Node &folder, const QString &name)
{
    if (name.isEmpty() || isHiddenName(name))
        return nullptr;
    ensureListed(folder);
    static constexpr size_t kSmall = 16;
    if (folder.children.size() <= kSmall) {
        // Case folding keeps the length, so only names of the same length can match.
        const qsizetype n = name.size();
        for (Node *c : folder.children)
            if (c->name.size() == n && c->name == name)
                return c;
        const QChar first = name.front().toCaseFolded();
        for (Node *c : folder.children)
            if (c->name.size() == n && (first.isSurrogate() || c->name.front().toCaseFolded() == first) &&
                c->name.compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return nullptr;
    }
    if (!folder.exact) {
        folder.exact = std::make_unique<QHash<QString, Node *>>();
        folder.folded = std::make_unique<QHash<QString, Node *>>();
        folder.exact->reserve(qsizetype(folder.children.size()));
        for (Node *c : folder.children) {
            folder.exact->insert(c->name, c);
            QString key = c->name.toCaseFolded();
            if (!folder.folded->contains(key))
                folder.folded->insert(key, c);
        }
    }
    if (auto it = folder.exact->constFind(name); it != folder.exact->constEnd())
        return *it;
    if (auto it = folder.folded->constFind(name.toCaseFolded()); it != folder.folded->constEnd())
        return *it;
    return nullptr;
}

// A path the tree answers: absolute, without "." or ".." components. Its components
// (empty ones from doubled separators dropped) point into `path`, which must outlive them.
bool treeParts(const QString &path, QList<QStringView> *parts)
{
    if (!g_cache || !path.startsWith(kSep))
        return false;
    const QStringView all(path);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size() && all[i] != kSep)
            continue;
        if (i > start) {
            const QStringView part = all.mid(start, i - start);
            if (part == QLatin1String(".") || part == QLatin1String(".."))
                return false;
            parts->append(part);
        }
        start = i + 1;
    }
    return true;
}

// Equal texts; paths in one tree differ mostly at their ends, so compare from there.
bool sameFromEnd(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = a.size() - 1; i >= 0; --i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Walks `parts` of `path` from the root as far as the names exist; returns the last
// node reached and sets `matched` to the number of components found.
Node *walk(const QString &path, const QList<QStringView> &parts, qsizetype *matched)
{
    // No copies of names: views over the caller's path serve as keys.
    auto key = [](QStringView v) { return QString::fromRawData(v.data(), v.size()); };
    Cache &c = *g_cache;
    Node *n = &c.root();
    qsizetype i = 0;
    if (parts.size() >= 2) {
        const QStringView last = parts.last();
        const QStringView prefix(path.constData(), last.data() - path.constData());
        Node *folder = nullptr;
        for (const Cache::Recent &r : c.recent)
            if (r.node && sameFromEnd(r.prefix, prefix))
                folder = r.node;
        if (!folder) {
            for (; i + 1 < parts.size(); ++i) {
                Node *child = childOf(*n, key(parts[i]));
                if (!child)
                    break;
                n = child;
            }
            if (i + 1 < parts.size()) {
                *matched = i;
                return n;
            }
            c.recent[c.nextRecent++ % c.recent.size()] = {prefix.toString(), n};
            folder = n;
        }
        Node *child = childOf(*folder, key(last));
        *matched = child ? parts.size() : parts.size() - 1;
        return child ? child : folder;
    }
    for (; i < parts.size(); ++i) {
        Node *child = childOf(*n, key(parts[i]));
        if (!child)
            break;
        n = child;
    }
    *matched = i;
    return n;
}

// The resolved path: the stored names as far as they exist, the rest as written.
QString treeResolve(const QString &path, const QList<QStringView> &parts)
{
    qsizetype matched = 0;
    Node *n = walk(path, parts, &matched);
    QString out = nodePath(*n);
    for (qsizetype i = matched; i < parts.size(); ++i) {
        if (out.size() > 1)
            out += kSep;
        out += parts[i];
    }
    if (path.endsWith(kSep) && !out.endsWith(kSep))
        out += kSep;
    return out;
}

// What the tree knows of a path: whether it answers for the path at all, and the node
// the whole path names (nullptr when some component does not exist).
struct Look {
    bool inTree = false;
    bool isRoot = false;
    Node *node = nullptr;
};

bool isDotName(QStringView name) { return name == QLatin1String(".") || name == QLatin1String(".."); }

// The start of the last component of `path` (which starts with a separator) and its
// end, trailing separators left out; `end` is 1 for the root.
void lastComponentOf(QStringView path, qsizetype *start, qsizetype *end)
{
    qsizetype e = path.size();
    while (e > 1 && path[e - 1] == kSep)
        --e;
    *end = e;
    *start = e == 1 ? 1 : path.lastIndexOf(kSep, e - 1) + 1;
}

// The folder that `prefix` (a path from the root) names, found through the folders
// looked at lately: mostly only the last name is new. False when the path holds "." or
// ".." (the tree does not answer for those); `*out` is nullptr when a name is missing.
bool folderNode(QStringView prefix, Node **out)
{
    Cache &c = *g_cache;
    qsizetype start = 0, end = 0;
    lastComponentOf(prefix, &start, &end);
    if (end == 1) {
        *out = &c.root();
        return true;
    }
    // Most recent first.
    for (size_t k = 1; k <= c.recent.size(); ++k) {
        const Cache::Recent &r = c.recent[(c.nextRecent - k) % c.recent.size()];
        if (r.node && sameFromEnd(r.prefix, prefix)) {
            *out = r.node;
            return true;
        }
    }
    const QStringView last = prefix.mid(start, end - start);
    if (isDotName(last))
        return false;
    Node *parent = nullptr;
    if (!folderNode(prefix.left(start), &parent))
        return false;
    *out = parent ? childOf(*parent, QString::fromRawData(last.data(), last.size())) : nullptr;
    if (*out)
        c.recent[c.nextRecent++ % c.recent.size()] = {prefix.toString(), *out};
    return true;
}

Look treeLookup(const QString &path)
{
    Look look;
    if (!g_cache || !path.startsWith(kSep))
        return look;
    qsizetype start = 0, end = 0;
    lastComponentOf(path, &start, &end);
    if (end == 1) {
        look.inTree = look.isRoot = true;
        look.node = &g_cache->root();
        return look;
    }
    const QStringView last = QStringView(path).mid(start, end - start);
    Node *folder = nullptr;
    if (isDotName(last) || !folderNode(QStringView(path).left(start), &folder))
        return look;
    look.inTree = true;
    look.node = folder ? childOf(*folder, QString::fromRawData(last.data(), last.size())) : nullptr;
    return look;
}

StatInfo nodeStat(Node &n)
{
    if (!n.statKnown) {
        n.stat = statOf(nodePath(n));
        n.statKnown = true;
    }
    return n.stat;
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

// Removes the temporary files that interrupted copies left in `folder`. Runs once per
// folder in a process, before its first copy into that folder: a copy of this process
// never leaves one behind unless the process dies.
void sweepStaleTemps(const QString &folder)
{
    static QSet<QString> swept;
    const QString key = folderKey(folder);
    if (swept.contains(key))
        return;
    swept.insert(key);
    const QByteArray f = enc(key);
    DIR *d = ::opendir(f.constData());
    if (!d)
        return;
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
        const int fd = ::open(enc(*tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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

QString resolve(const QString &path)
{
    if (QList<QStringView> parts; treeParts(path, &parts))
        return treeResolve(path, parts);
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

QList<Item> listItems(const QString &folder, Filter filter)
{
    QList<Item> out;
    if (const Look look = treeLookup(folder); look.node) {
        ensureListed(*look.node);
        for (const Node *c : look.node->children)
            if (c->file || (filter == Filter::Directory && c->dir))
                out.append({c->name, c->dir});
        return out;
    }
    const Listing l = readListing(resolve(folder));
    for (const Entry &e : l.entries)
        if (e.file || (filter == Filter::Directory && e.dir))
            out.append({e.name, e.dir});
    return out;
}

QStringList list(const QString &folder, Filter filter)
{
    QStringList out;
    for (Item &item : listItems(folder, filter))
        out.append(std::move(item.name));
    return out;
}

QString storedName(const QString &path, Filter filter)
{
    if (const Look look = treeLookup(path); look.inTree) {
        const Node *n = look.isRoot ? nullptr : look.node;
        if (!n || (filter == Filter::Normal && !n->file))
            return QString();
        return n->name;
    }
    QString name = lastComponent(path);
    QString folder = resolve(folderOf(path));
    auto e = findEntry(folder.isEmpty() ? QStringLiteral(".") : folder, name);
    if (!e || (filter == Filter::Normal && !e->file))
        return QString();
    return e->name;
}

std::optional<FileFacts> fileFacts(const QString &path)
{
    if (const Look look = treeLookup(path); look.inTree) {
        Node *n = look.isRoot ? nullptr : look.node;
        if (!n || !n->file)
            return std::nullopt;
        const StatInfo st = nodeStat(*n);
        return FileFacts{n->name, st.ok, st.size, st.mtime};
    }
    const QString name = storedName(path, Filter::Normal);
    if (name.isEmpty())
        return std::nullopt;
    const StatInfo st = statOf(resolve(path));
    return FileFacts{name, st.ok, st.size, st.mtime};
}

bool isDir(const QString &path)
{
    if (const Look look = treeLookup(path); look.node)
        return look.node->dir;
    struct stat st;
    return ::stat(enc(resolve(path)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const QString &path) { return !storedName(path, Filter::Normal).isEmpty(); }

namespace {

// Length and time of a plain file, from the tree where it knows the file.
StatInfo fileStat(const QString &path)
{
    if (const Look look = treeLookup(path); look.node)
        return look.node->file ? nodeStat(*look.node) : StatInfo{};
    return statOf(resolve(path));
}

}  // namespace

std::optional<qint64> length(const QString &path)
{
    StatInfo s = fileStat(path);
    if (!s.ok)
        return std::nullopt;
    return s.size;
}

std::optional<qint64> modifiedSeconds(const QString &path)
{
    StatInfo s = fileStat(path);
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

    const QString tmpFolder = dstFolder.isEmpty() ? QStringLiteral(".") : dstFolder;
    sweepStaleTemps(tmpFolder);
    QString tmp;
    const int out = createLockedTemp(tmpFolder, &tmp);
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
    // The lock stays on a duplicate until the temporary file is renamed or removed, so a
    // sweep never takes it in between; closing `out` still reports late write errors.
    const int lockHolder = ::dup(out);
    if (::close(out) != 0 && ok) {
        err = errno;
        ok = false;
    }
    ::close(in);
    if (ok && ::rename(enc(tmp).constData(), enc(dst).constData()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(enc(tmp).constData());
    if (lockHolder >= 0)
        ::close(lockHolder);
    if (!ok)
        return {CopyStatus::Failed, QStringLiteral("Cannot write %1: %2").arg(dst, errorText(err))};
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
    return splitTextLines(bytes);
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
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, content.constData(), content.size(), &err) &&
              ::ftruncate(fd, content.size()) == 0 && ::fsync(fd) == 0;
    if (!ok && err == 0)
        err = errno;
    if (!ok && ::lseek(fd, 0, SEEK_SET) == 0) {
        int ignored = 0;
        if (writeAll(fd, old.constData(), old.size(), &ignored) && ::ftruncate(fd, old.size()) != 0) {
        }
    }
    ::close(fd);
    return ok ? WriteResult{} : WriteResult{false, errorText(err)};
}

WriteResult writeWholeFile(const QString &path, const QByteArray &content)
{
    if (int err = takeFault(FaultOp::Write))
        return {false, errorText(err)};
    // The folder is found without regard to case; the file keeps exactly the name given,
    // so a file beside it whose name differs only in letter case is never written over.
    const QString folder = folderOf(path);
    const QString p = (folder.isEmpty() ? QString() : resolve(folder)) + lastComponent(path);
    struct stat st;
    const bool present = ::stat(enc(p).constData(), &st) == 0;
    // A write-protected file stays as it is, as with the copy.
    if (present && (st.st_mode & 0222) == 0)
        return {false, QStringLiteral("The file is write-protected.")};
    QSaveFile f(p);
    if (!f.open(QIODevice::WriteOnly)) {
        const QString error = f.errorString();
        const QString dir = folder.isEmpty() ? QStringLiteral(".") : folderOf(p);
        if (present && S_ISREG(st.st_mode) && ::access(enc(dir).constData(), W_OK) != 0)
            return writeInPlace(p, content, error);
        return {false, error};
    }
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
    const QString parent = folderOf(folder);
    return parent.isEmpty() ? withTrailingSep(currentFolder()) : parent;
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
