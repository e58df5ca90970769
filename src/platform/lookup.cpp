// Case-blind look-up: names are found component by component, the exact name first,
// otherwise the first entry of the folder that matches ignoring case. Answers come from
// the listing cache while one lives and from the disk otherwise, the same either way.
// A hidden name counts as absent only as the item a look-up or listing is about: the
// folders above it on a path are walked like any other.

#include "files_internal.h"

namespace kt::fs {

namespace detail {

namespace {

struct Listing {
    QList<Entry> entries;                // file system order
    QHash<QString, int> folded;          // case-folded name -> first index
};

Listing readListing(const QString &folder)
{
    Listing l;
    readEntries(folder, false, [&l](Entry &&en, const StatInfo *) {
        const int idx = int(l.entries.size());
        QString key = en.name.toCaseFolded();
        if (!l.folded.contains(key))
            l.folded.insert(key, idx);
        l.entries.append(std::move(en));
    });
    return l;
}

// Splits a path into its root ("/" or "") and its components.
QStringList components(const QString &path, QString *root)
{
    *root = path.startsWith(kSep) ? QString(kSep) : QString();
    return path.split(kSep, Qt::SkipEmptyParts);
}

// Length and time of a plain file, from the tree where it knows the file.
StatInfo fileStat(const QString &path)
{
    if (const Look look = treeLookup(path); look.node)
        return look.node->file ? nodeStat(*look.node) : StatInfo{};
    return statOf(resolve(path));
}

}  // namespace

std::optional<Entry> findEntry(const QString &folder, const QString &name)
{
    if (name.isEmpty() || isDotName(name))
        return std::nullopt;
    QString base = folderKey(folder);
    // The exact name by a direct look: it also finds what lies in a folder that may be
    // entered but not listed.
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

}  // namespace detail

using namespace detail;

QString resolve(const QString &path)
{
    if (std::optional<QString> cached = treeResolve(path))
        return *cached;
    QString root;
    const QStringList parts = components(path, &root);
    QString current = root;
    bool found = true;
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        QString name = part;
        if (found && !isDotName(part)) {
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
            if (!c->probed && !c->hidden() && (c->file || (filter == Filter::Directory && c->dir)))
                out.append({c->name, c->dir});
        return out;
    }
    const Listing l = readListing(resolve(folder));
    for (const Entry &e : l.entries)
        if (!isHiddenName(e.name) && (e.file || (filter == Filter::Directory && e.dir)))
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
        if (!n || n->hidden() || (filter == Filter::Normal && !n->file))
            return QString();
        return n->name;
    }
    QString name = lastComponent(path);
    QString folder = resolve(folderOf(path));
    auto e = findEntry(folder.isEmpty() ? QStringLiteral(".") : folder, name);
    if (!e || isHiddenName(e->name) || (filter == Filter::Normal && !e->file))
        return QString();
    return e->name;
}

std::optional<FileFacts> fileFacts(const QString &path)
{
    if (const Look look = treeLookup(path); look.inTree) {
        Node *n = look.isRoot ? nullptr : look.node;
        if (!n || n->hidden() || !n->file)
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

}  // namespace kt::fs
