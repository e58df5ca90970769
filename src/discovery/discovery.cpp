#include "discovery.h"

#include "catalogue/paths.h"
#include "platform/files.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::discovery {

namespace {

const QString kModelsName = QStringLiteral("models");

// The dot folders below the home folder that lead to places.
const QStringList kDotFolders = {QStringLiteral(".wine"), QStringLiteral(".steam"), QStringLiteral(".local"),
                                 QStringLiteral(".var"), QStringLiteral(".PlayOnLinux")};

QString join(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The subfolder `name` of `folder`, found as the file layer finds every name: the
// exact name, else the first that matches ignoring letter case; empty when there is none.
QString childDir(const QString &folder, const QString &name)
{
    const QString stored = fs::storedName(join(folder, name), fs::Filter::Directory);
    const QString child = stored.isEmpty() ? QString() : join(folder, stored);
    return !child.isEmpty() && fs::isDir(child) ? child : QString();
}

// Every subfolder of `folder` (not the hidden ones), sorted by name.
QStringList subfolders(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    if (!dir.exists())
        return out;
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        out.append(join(folder, name));
    return out;
}

bool holdsModels(const QString &folder) { return !childDir(folder, kModelsName).isEmpty(); }

bool within(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

QString canonical(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

// One entry of a folder's listing: the subfolders, and links to folders.
struct Entry {
    QString name;
    bool link = false;
};
using Listing = QList<Entry>;

// The subfolders of `folder` (links to folders included, not the hidden ones), in the
// file system's order; an unreadable folder lists nothing.
Listing readListing(const QString &folder)
{
    Listing out;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        out.append({info.fileName(), info.isSymLink()});
    }
    return out;
}

// The library list of a store library: read only when it is a regular file (a pipe or
// a device in its place is never opened for reading, so it cannot block), at most
// kMaxLibraryList bytes.
QByteArray readLibraryList(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.resize(qsizetype(std::min<qint64>(st.st_size, kMaxLibraryList)));
        qsizetype got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, size_t(out.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        out.truncate(got);
    }
    ::close(fd);
    return out;
}

class Search {
public:
    Search(std::chrono::milliseconds budget) : m_budget(budget.count()) { m_clock.start(); }

    bool expired()
    {
        if (!m_found.timedOut && m_clock.elapsed() >= m_budget)
            m_found.timedOut = true;
        return m_found.timedOut;
    }

    // A Wine prefix: remembers its drive_c (as reached) and makes it a place.
    void prefix(const QString &prefixFolder)
    {
        const QString driveC = childDir(prefixFolder, QStringLiteral("drive_c"));
        if (driveC.isEmpty())
            return;
        const QString c = canonical(driveC);
        if (!c.isEmpty() && !m_driveCs.contains(c))
            m_driveCs.insert(c, driveC);
        addPlace(driveC, true);
    }

    // A place: a folder searched on its own, with its own record of the folders it has
    // read, so that places that overlap never hide each other's games.
    void addPlace(const QString &folder, bool driveC = false)
    {
        const QString real = canonical(folder);
        if (real.isEmpty() || !QFileInfo(real).isDir() || m_placeRoots.contains(real))
            return;
        m_placeRoots.insert(real);
        Place p;
        p.path = folder;
        p.real = real;
        p.driveC = driveC;
        m_places.push_back(std::move(p));
        Place &place = m_places.back();
        if (isModFolderName(QFileInfo(folder).fileName()) && holdsModels(folder)) {
            place.done = true;
            found(folder);
            return;
        }
        // The cheap look: the shapes a game has in this kind of place, one or two levels
        // down, are looked at for every place before any deeper walk begins.
        shapes(place);
    }

    // A store library: its games and its compatibility prefixes, as places.
    void library(const QString &libraryFolder)
    {
        const QString apps = childDir(libraryFolder, QStringLiteral("steamapps"));
        if (apps.isEmpty())
            return;
        if (const QString common = childDir(apps, QStringLiteral("common")); !common.isEmpty())
            for (const QString &game : subfolders(common)) {
                if (expired())
                    return;
                addPlace(game);
            }
        if (const QString compat = childDir(apps, QStringLiteral("compatdata")); !compat.isEmpty())
            for (const QString &app : subfolders(compat)) {
                if (expired())
                    return;
                if (const QString pfx = childDir(app, QStringLiteral("pfx")); !pfx.isEmpty())
                    prefix(pfx);
            }
    }

    // Every library reachable from `start` through the libraries' lists, each once. The
    // libraries named so far are looked at before the next list is read.
    void libraries(const QStringList &start)
    {
        QStringList queue = start;
        QSet<QString> done;
        for (qsizetype i = 0; i < queue.size() && !expired(); ++i) {
            const QString lib = queue[i];
            const QString c = canonical(lib);
            if (c.isEmpty() || done.contains(c))
                continue;
            done.insert(c);
            library(lib);
            if (expired())
                break;
            const QString apps = childDir(lib, QStringLiteral("steamapps"));
            if (apps.isEmpty())
                continue;
            for (const QString &named : libraryFoldersFromVdf(readLibraryList(join(apps, QStringLiteral("libraryfolders.vdf")))))
                if (QDir::isAbsolutePath(named))
                    queue.append(QDir::cleanPath(named));
        }
    }

    // The deep walk: every place breadth first, all places together level by level, at
    // most kMaxDepth levels down. In a drive C the system folder "windows", thousands of
    // files and never a game, is left out.
    void walk()
    {
        std::deque<Item> queue;
        for (std::size_t i = 0; i < m_places.size(); ++i)
            if (!m_places[i].done)
                queue.push_back({i, m_places[i].path, m_places[i].real, 0});
        while (!queue.empty()) {
            if (expired())
                return;
            const Item item = std::move(queue.front());
            queue.pop_front();
            Place &place = m_places[item.place];
            if (item.depth == 0)
                place.seen.insert(place.real);
            const Listing listing = takeListing(place, item.real, item.path);
            for (const Entry &e : listing) {
                QString real;
                if (!childOf(place, item, e, &real))
                    continue;
                const QString child = join(item.path, e.name);
                if (isModFolderName(e.name) && holdsModels(child)) {
                    found(child);
                    continue;
                }
                if (place.seen.contains(real))
                    continue;  // reached before: a loop, or a second way to the same folder
                place.seen.insert(real);
                if (item.depth + 1 < kMaxDepth)
                    queue.push_back({item.place, child, real, item.depth + 1});
            }
        }
    }

    Found result()
    {
        m_found.modFolders = QStringList(m_mods.begin(), m_mods.end());
        m_found.modFolders.sort();
        m_found.driveCs = QStringList(m_driveCs.begin(), m_driveCs.end());
        m_found.driveCs.sort();
        return m_found;
    }

private:
    struct Place {
        QString path;  // as reached
        QString real;  // links resolved: the key against loops
        bool driveC = false;
        bool done = false;
        QSet<QString> seen;               // real paths of the folders read or queued
        QHash<QString, Listing> listings;  // read by the cheap look, kept for the walk
    };
    struct Item {
        std::size_t place;
        QString path;
        QString real;
        int depth;
    };

    // A mod folder, kept under the path it was reached by; found again another way, once.
    void found(const QString &path)
    {
        const QString real = canonical(path);
        if (!real.isEmpty() && !m_mods.contains(real))
            m_mods.insert(real, path);
    }

    // The listing of a folder of `place`, read once: the cheap look's copy when it made one.
    Listing takeListing(Place &place, const QString &real, const QString &path)
    {
        if (auto it = place.listings.find(real); it != place.listings.end()) {
            Listing l = std::move(*it);
            place.listings.erase(it);
            return l;
        }
        return readListing(path);
    }
    const Listing &keepListing(Place &place, const QString &real, const QString &path)
    {
        auto it = place.listings.find(real);
        if (it == place.listings.end())
            it = place.listings.insert(real, readListing(path));
        return *it;
    }

    // Whether the walk goes on into entry `e` of the folder `item`, and its real path.
    // A link is followed only when it stays inside the place (a dangling one resolves
    // to nothing); the path reported keeps the link's own name.
    bool childOf(const Place &place, const Item &item, const Entry &e, QString *real) const
    {
        if (place.driveC && item.depth == 0 && e.name.compare(QStringLiteral("windows"), Qt::CaseInsensitive) == 0)
            return false;
        if (e.link) {
            *real = canonical(join(item.path, e.name));
            return !real->isEmpty() && within(*real, place.real);
        }
        *real = join(item.real, e.name);
        return true;
    }

    // The cheap look at one place: a game folder's own vantor (common/*/vantor,
    // ~/Games/*/vantor), and in a drive C the games one level down and in the program
    // folders (drive_c/*/vantor, drive_c/Program Files*/*/vantor).
    void shapes(Place &place)
    {
        if (expired())
            return;
        const Item top{0, place.path, place.real, 0};
        const Listing &first = keepListing(place, place.real, place.path);
        QList<Item> next;
        for (const Entry &e : first) {
            QString real;
            if (!childOf(place, top, e, &real))
                continue;
            const QString child = join(place.path, e.name);
            if (isModFolderName(e.name) && holdsModels(child))
                found(child);
            else if (place.driveC)
                next.append({0, child, real, 1});
        }
        for (const Item &dir : next) {
            if (expired())
                return;
            const bool programs = dir.path.section(QLatin1Char('/'), -1).startsWith(QStringLiteral("Program Files"),
                                                                                  Qt::CaseInsensitive);
            for (const Entry &e : keepListing(place, dir.real, dir.path)) {
                const QString child = join(dir.path, e.name);
                if (isModFolderName(e.name)) {
                    if (holdsModels(child))
                        found(child);
                } else if (programs && !e.link) {
                    for (const Entry &g : keepListing(place, join(dir.real, e.name), child))
                        if (isModFolderName(g.name) && holdsModels(join(child, g.name)))
                            found(join(child, g.name));
                }
            }
        }
    }

    qint64 m_budget;
    QElapsedTimer m_clock;
    Found m_found;
    std::deque<Place> m_places;
    QSet<QString> m_placeRoots;
    QHash<QString, QString> m_mods, m_driveCs;  // real path -> path as reached
};

}  // namespace

QString homeFolder()
{
    const QString home = QFile::decodeName(qgetenv("HOME"));
    return home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home);
}

Found discover(const QString &home, std::chrono::milliseconds budget)
{
    Search s(budget);
    const QString h = QDir::cleanPath(home);
    const QStringList apps = subfolders(join(h, QStringLiteral(".var/app")));

    // Wine prefixes.
    s.prefix(join(h, QStringLiteral(".wine")));
    for (const QString &p : subfolders(join(h, QStringLiteral(".local/share/wineprefixes"))))
        s.prefix(p);
    for (const QString &p : subfolders(join(h, QStringLiteral(".local/share/bottles/bottles"))))
        s.prefix(p);
    for (const QString &app : apps)
        for (const QString &p : subfolders(join(app, QStringLiteral("data/bottles/bottles"))))
            s.prefix(p);
    // A folder of ~/Games is a prefix when it has a drive_c, else a game folder of its own.
    for (const QString &g : subfolders(join(h, QStringLiteral("Games")))) {
        if (s.expired())
            break;
        if (!childDir(g, QStringLiteral("drive_c")).isEmpty())
            s.prefix(g);
        else
            s.addPlace(g);
    }
    for (const QString &p : subfolders(join(h, QStringLiteral(".PlayOnLinux/wineprefix"))))
        s.prefix(p);

    // Store libraries, native and sandboxed (any sandboxed app's folder, whatever its
    // name), with every further library their lists name.
    QStringList stores = {join(h, QStringLiteral(".local/share/Steam")), join(h, QStringLiteral(".steam/steam"))};
    for (const QString &app : apps)
        stores << join(app, QStringLiteral(".local/share/Steam")) << join(app, QStringLiteral("data/Steam"));
    s.libraries(stores);

    // Only then the deep walk of every place.
    s.walk();
    return s.result();
}

QStringList placeDescriptions()
{
    return {
        QStringLiteral("~/.wine/drive_c"),
        QStringLiteral("~/.local/share/wineprefixes/*/drive_c"),
        QStringLiteral("~/.local/share/bottles/bottles/*/drive_c"),
        QStringLiteral("~/.var/app/*/data/bottles/bottles/*/drive_c"),
        QStringLiteral("~/Games/* (and their drive_c)"),
        QStringLiteral("~/.PlayOnLinux/wineprefix/*/drive_c"),
        QStringLiteral("~/.local/share/Steam, ~/.steam/steam, ~/.var/app/*/.local/share/Steam and "
                       "~/.var/app/*/data/Steam, with every library their steamapps/libraryfolders.vdf "
                       "names: steamapps/common/* and steamapps/compatdata/*/pfx/drive_c"),
    };
}

QString shortPath(const QString &path, const QString &home)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString &h : {QDir::cleanPath(home), canonical(home)}) {
        if (h.isEmpty() || h == QStringLiteral("/"))
            continue;
        if (clean == h)
            return QStringLiteral("~");
        if (clean.startsWith(h + QLatin1Char('/')))
            return QLatin1Char('~') + clean.mid(h.size());
    }
    return clean;
}

bool insideModFolder(const QString &folder)
{
    QDir dir(QDir::cleanPath(QDir(folder).absolutePath()));
    while (true) {
        if (isModFolderName(dir.dirName()) && holdsModels(dir.path()))
            return true;
        if (dir.isRoot() || !dir.cdUp())
            return false;
    }
}

bool leadsToPlaces(const QString &name) { return kDotFolders.contains(name); }

QStringList libraryFoldersFromVdf(const QByteArray &text)
{
    // Tokens of the key-value text: quoted strings, braces; "//" starts a comment.
    struct Token {
        enum Kind { String, Open, Close } kind;
        QString text;
    };
    QList<Token> tokens;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char c = text[i];
        if (c == '"') {
            QByteArray s;
            ++i;
            while (i < n && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < n) {
                    ++i;
                    s.append(text[i] == 'n' ? '\n' : text[i] == 't' ? '\t' : text[i]);
                } else {
                    s.append(text[i]);
                }
                ++i;
            }
            ++i;
            tokens.append(Token{Token::String, QString::fromUtf8(s)});
        } else if (c == '{') {
            tokens.append(Token{Token::Open, QString()});
            ++i;
        } else if (c == '}') {
            tokens.append(Token{Token::Close, QString()});
            ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n')
                ++i;
        } else {
            ++i;
        }
    }

    QStringList out;
    QSet<QString> named;
    int depth = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.kind == Token::Open) {
            ++depth;
        } else if (t.kind == Token::Close) {
            --depth;
        } else if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::String) {
            bool number = false;
            t.text.toInt(&number);
            const QString &value = tokens[i + 1].text;
            // "path" "/x" in a numbered block, or the old "1" "/x" at the top level.
            if ((t.text.compare(QStringLiteral("path"), Qt::CaseInsensitive) == 0 || (number && depth == 1)) &&
                !value.isEmpty() && !named.contains(value)) {
                named.insert(value);
                out.append(value);
            }
            ++i;  // the value
        }
    }
    return out;
}

}  // namespace kt::discovery
