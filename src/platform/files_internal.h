#pragma once
// What the parts of the file layer share: path texts, one look at a file, one read of a
// folder, the listing cache's tree and the injected faults. Not for use outside the
// file layer.

#include "files.h"

#include "catalogue/paths.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace kt::fs::detail {

inline QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QString errorText(int err);

// A hidden item: left out when a folder is listed, walked like any other on a path.
inline bool isHiddenName(QStringView name) { return name.startsWith(QLatin1Char('.')); }
inline bool isDotName(QStringView name) { return name == QLatin1String(".") || name == QLatin1String(".."); }

// The last component of a path and the folder holding it (with its separator, or empty).
QString lastComponent(const QString &path);
QString folderOf(const QString &path);
inline QString folderKey(const QString &folder) { return withTrailingSep(folder); }

struct StatInfo {
    bool ok = false;
    qint64 size = 0;
    qint64 mtime = 0;
};
// Length and time of a plain file.
StatInfo statOf(const QString &path);

struct Entry {
    QString name;
    bool dir = false;
    bool file = false;
};

// Calls `each` with every file and folder of `folder`, hidden ones included, in the file
// system's order, and for a plain file its length and time when `withStat` asks for them
// (read beside the listing, which costs the system far less than a look-up by full path
// later). False when the folder cannot be read: missing, or one that may be entered but
// not listed (mode 0711), where only a direct look-up by name finds anything.
template <class Each>
bool readEntries(const QString &folder, bool withStat, Each &&each)
{
    QByteArray f = enc(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *d = ::opendir(f.constData());
    if (!d)
        return false;
    const int fd = ::dirfd(d);
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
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
    return true;
}

// --- Case-blind look-up without the cache (lookup.cpp) ---

// Finds `name` in `folder`: the exact name first, then the first entry that matches
// ignoring case. Hidden names are found as well; whether they count is the caller's.
std::optional<Entry> findEntry(const QString &folder, const QString &name);

// --- The listing cache (listing_cache.cpp) ---

// The cache of a ListingCache scope: the folders looked at so far as a tree, each
// listed once, each file's length and time read once. Names are looked up component by
// component in the folder they belong to, never by whole path.
struct Node {
    QString name;            // as stored; empty for the root
    Node *parent = nullptr;
    bool dir = false;
    bool file = false;
    bool listed = false;
    bool unreadable = false; // a folder that could not be listed: names are looked up directly
    bool probed = false;     // found by a direct look-up in an unreadable folder, never listed
    bool statKnown = false;
    StatInfo stat;
    std::vector<Node *> children;  // file system order; hidden items included
    // Tables for folders with many entries, made at their first look-up.
    std::unique_ptr<QHash<QString, Node *>> exact;   // name -> child
    std::unique_ptr<QHash<QString, Node *>> folded;  // case-folded name -> first such child
    QString path;            // resolved path, made when first needed

    bool hidden() const { return isHiddenName(name); }
};

// What the tree knows of a path: whether it answers for the path at all, and the node
// the whole path names (nullptr when some component does not exist).
struct Look {
    bool inTree = false;
    bool isRoot = false;
    Node *node = nullptr;
};

// The tree's answer for `path`; not in the tree without a live cache, for a relative
// path or one holding "." or "..".
Look treeLookup(const QString &path);
// The resolved path when the tree answers for `path`, or nullopt.
std::optional<QString> treeResolve(const QString &path);
void ensureListed(Node &folder);
StatInfo nodeStat(Node &n);

// --- Injected faults (faults.cpp) ---

// The injected errno for this operation, or 0; an armed fault is used up.
int takeFault(FaultOp op);
// A copy that tests hold waits here until released.
void waitIfHeld();

}  // namespace kt::fs::detail
