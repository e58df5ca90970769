// The listing cache: while a ListingCache lives, the folders looked at form a tree, each
// folder listed once and each file's length and time read once.

#include "files_internal.h"

#include <array>
#include <deque>

namespace kt::fs {

namespace detail {

namespace {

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
// Each thread has its own: a scope opened by a scan on one thread is neither seen nor
// changed by a walk or a look-up on another, so the tree needs no lock.
thread_local Cache *g_cache = nullptr;

const QString &nodePath(Node &n)
{
    if (n.path.isEmpty()) {
        const QString &up = nodePath(*n.parent);
        n.path = up.size() == 1 ? up + n.name : up + kSep + n.name;
    }
    return n.path;
}

Node &addChild(Node &folder, Entry &&e)
{
    Node &c = g_cache->nodes.emplace_back();
    c.name = std::move(e.name);
    c.parent = &folder;
    c.dir = e.dir;
    c.file = e.file;
    folder.children.push_back(&c);
    return c;
}

}  // namespace

void ensureListed(Node &folder)
{
    if (folder.listed)
        return;
    folder.listed = true;
    if (!folder.dir)
        return;
    const bool read = readEntries(nodePath(folder), true, [&folder](Entry &&e, const StatInfo *stat) {
        Node &c = addChild(folder, std::move(e));
        if (c.file && stat) {
            c.stat = *stat;
            c.statKnown = true;
        }
    });
    folder.unreadable = !read;
}

namespace {

// In a folder that can be entered but not listed only the exact name can be found: a
// direct look-up, remembered when it finds something.
Node *probe(Node &folder, const QString &name)
{
    struct stat st;
    if (::stat(enc(nodePath(folder) + (folder.parent ? QString(kSep) : QString()) + name).constData(), &st) != 0)
        return nullptr;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return nullptr;
    Node &c = addChild(folder, Entry{name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode)});
    c.probed = true;
    if (folder.exact) {
        folder.exact->insert(c.name, &c);
        folder.folded->insert(c.name.toCaseFolded(), &c);
    }
    return &c;
}

// The child of `folder` named `name` without regard to case: the exact name first,
// otherwise the first in listing order that matches ignoring case. Hidden names are
// found like any other: a path may lead through a dot folder.
Node *childOf(Node &folder, const QString &name)
{
    if (name.isEmpty() || isDotName(name))
        return nullptr;
    ensureListed(folder);
    Node *found = nullptr;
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
                c->name.compare(name, Qt::CaseInsensitive) == 0) {
                found = c;
                break;
            }
    } else {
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
            found = *it;
    }
    if (folder.unreadable)
        if (Node *exact = probe(folder, name))
            return exact;
    return found;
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
QString resolveInTree(const QString &path, const QList<QStringView> &parts)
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

}  // namespace

std::optional<QString> treeResolve(const QString &path)
{
    if (QList<QStringView> parts; treeParts(path, &parts))
        return resolveInTree(path, parts);
    return std::nullopt;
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

}  // namespace detail

using detail::g_cache;

ListingCache::ListingCache()
{
    if (!g_cache)
        g_cache = new detail::Cache;
    ++g_cache->depth;
}

ListingCache::~ListingCache()
{
    if (--g_cache->depth == 0) {
        delete g_cache;
        g_cache = nullptr;
    }
}

}  // namespace kt::fs
