#include "discovery.h"

#include "catalogue/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <deque>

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

// The subfolder `name` of `folder`: the exact name, else the first that matches
// ignoring letter case; empty when there is none.
QString childDir(const QString &folder, const QString &name)
{
    const QString exact = join(folder, name);
    if (QFileInfo(exact).isDir())
        return exact;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return it.filePath();
    }
    return QString();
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

bool isModFolderName(const QString &name) { return name.compare(kModFolderName, Qt::CaseInsensitive) == 0; }

bool holdsModels(const QString &folder) { return !childDir(folder, kModelsName).isEmpty(); }

bool within(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

QString canonical(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

class Search {
public:
    Search(std::chrono::milliseconds budget) : m_budget(budget.count()) { m_clock.start(); }

    bool expired()
    {
        if (!m_found.timedOut && m_clock.elapsed() >= m_budget)
            m_found.timedOut = true;
        return m_found.timedOut;
    }

    // A Wine prefix: remembers its drive_c and searches it.
    void prefix(const QString &prefixFolder)
    {
        const QString driveC = childDir(prefixFolder, QStringLiteral("drive_c"));
        if (driveC.isEmpty())
            return;
        const QString c = canonical(driveC);
        if (!c.isEmpty() && !m_driveCs.contains(c)) {
            m_driveCs.insert(c);
            m_found.driveCs.append(c);
        }
        place(driveC, true);
    }

    // Walks `placeFolder` breadth first, at most kMaxDepth levels down. In a drive C the
    // system folder "windows", thousands of files and never a game, is left out.
    void place(const QString &placeFolder, bool driveC = false)
    {
        const QString root = canonical(placeFolder);
        if (root.isEmpty() || !QFileInfo(root).isDir() || m_seen.contains(root))
            return;
        m_seen.insert(root);
        if (isModFolderName(QFileInfo(root).fileName()) && holdsModels(root)) {
            m_mods.insert(root);
            return;
        }
        struct Item {
            QString path;
            int depth;
        };
        std::deque<Item> queue{{root, 0}};
        while (!queue.empty()) {
            if (expired())
                return;
            const Item item = std::move(queue.front());
            queue.pop_front();
            // An unreadable folder lists nothing.
            QDirIterator it(item.path, QDir::Dirs | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                it.next();
                const QFileInfo info = it.fileInfo();
                QString child = join(item.path, info.fileName());
                if (info.isSymLink()) {
                    // Only links that stay inside the place; a dangling one resolves to nothing.
                    child = info.canonicalFilePath();
                    if (child.isEmpty() || !within(child, root))
                        continue;
                }
                if (driveC && item.depth == 0 &&
                    info.fileName().compare(QStringLiteral("windows"), Qt::CaseInsensitive) == 0)
                    continue;
                if (m_seen.contains(child))
                    continue;  // reached before: a loop, or a second way to the same folder
                m_seen.insert(child);
                const int depth = item.depth + 1;
                // A link inside the place counts by the name of the folder it leads to.
                const QString name = info.isSymLink() ? QFileInfo(child).fileName() : info.fileName();
                if (isModFolderName(name) && holdsModels(child)) {
                    m_mods.insert(child);
                    continue;
                }
                if (depth < kMaxDepth)
                    queue.push_back({child, depth});
            }
        }
    }

    // A store library: its games and its compatibility prefixes.
    void library(const QString &libraryFolder)
    {
        const QString apps = childDir(libraryFolder, QStringLiteral("steamapps"));
        if (apps.isEmpty())
            return;
        const QString common = childDir(apps, QStringLiteral("common"));
        if (!common.isEmpty())
            for (const QString &game : subfolders(common)) {
                if (expired())
                    return;
                place(game);
            }
        const QString compat = childDir(apps, QStringLiteral("compatdata"));
        if (!compat.isEmpty())
            for (const QString &app : subfolders(compat)) {
                if (expired())
                    return;
                const QString pfx = childDir(app, QStringLiteral("pfx"));
                if (!pfx.isEmpty())
                    prefix(pfx);
            }
    }

    // Every library reachable from `start` through the libraries' lists, each once.
    void libraries(const QStringList &start)
    {
        QStringList queue = start;
        QSet<QString> done;
        while (!queue.isEmpty() && !expired()) {
            const QString lib = queue.takeFirst();
            const QString c = canonical(lib);
            if (c.isEmpty() || done.contains(c))
                continue;
            done.insert(c);
            const QString apps = childDir(c, QStringLiteral("steamapps"));
            if (!apps.isEmpty()) {
                QFile vdf(join(apps, QStringLiteral("libraryfolders.vdf")));
                if (vdf.open(QIODevice::ReadOnly))
                    for (const QString &named : libraryFoldersFromVdf(vdf.read(1 << 20)))
                        if (QDir::isAbsolutePath(named))
                            queue.append(named);
            }
            library(c);
        }
    }

    Found result()
    {
        m_found.modFolders = QStringList(m_mods.begin(), m_mods.end());
        m_found.modFolders.sort();
        m_found.driveCs.sort();
        return m_found;
    }

private:
    qint64 m_budget;
    QElapsedTimer m_clock;
    Found m_found;
    QSet<QString> m_seen, m_mods, m_driveCs;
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

    // Wine prefixes.
    s.prefix(join(h, QStringLiteral(".wine")));
    for (const QString &p : subfolders(join(h, QStringLiteral(".local/share/bottles/bottles"))))
        s.prefix(p);
    for (const QString &app : subfolders(join(h, QStringLiteral(".var/app"))))
        for (const QString &p : subfolders(join(app, QStringLiteral("data/bottles/bottles"))))
            s.prefix(p);
    // A folder of ~/Games is a prefix when it has a drive_c, else a game folder of its own.
    for (const QString &g : subfolders(join(h, QStringLiteral("Games")))) {
        if (s.expired())
            break;
        if (!childDir(g, QStringLiteral("drive_c")).isEmpty())
            s.prefix(g);
        else
            s.place(g);
    }
    for (const QString &p : subfolders(join(h, QStringLiteral(".PlayOnLinux/wineprefix"))))
        s.prefix(p);

    // Store libraries, with every further library their lists name.
    s.libraries({join(h, QStringLiteral(".steam/steam")), join(h, QStringLiteral(".local/share/Steam"))});
    return s.result();
}

QStringList placeDescriptions()
{
    return {
        QStringLiteral("~/.wine/drive_c"),
        QStringLiteral("~/.local/share/bottles/bottles/*/drive_c"),
        QStringLiteral("~/.var/app/*/data/bottles/bottles/*/drive_c"),
        QStringLiteral("~/Games/* (and their drive_c)"),
        QStringLiteral("~/.PlayOnLinux/wineprefix/*/drive_c"),
        QStringLiteral("~/.steam/steam and ~/.local/share/Steam, with every library their "
                       "steamapps/libraryfolders.vdf names: steamapps/common/* and "
                       "steamapps/compatdata/*/pfx/drive_c"),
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
                !value.isEmpty() && !out.contains(value))
                out.append(value);
            ++i;  // the value
        }
    }
    return out;
}

}  // namespace kt::discovery
