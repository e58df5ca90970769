// The program folder carries everything its programs load beyond the base system:
// laid out by `cmake --install` into a temporary folder, every program, bundled
// library and plugin is read back (its dynamic section, through objdump).
#include "run_tool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVersionNumber>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using kt::test::runTool;

namespace {

const QString kBuild = QStringLiteral(KITRACK_BUILD_DIR);
const QStringList kPrograms = {"kitrack", "kitrack-add", "kitrack-defaults"};

// The folder, laid out once per test program.
const QString &installedFolder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString folder;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const auto r = runTool(QStringLiteral(KITRACK_CMAKE), {"--install", kBuild, "--prefix", dir->path()});
        if (r.finished && r.code == 0)
            folder = dir->path() + "/";
        else
            ADD_FAILURE() << r.out.toStdString() << r.err.toStdString();
    }
    return folder;
}

QList<QRegularExpression> baseLibraries()
{
    QList<QRegularExpression> out;
    QFile f(QStringLiteral(KITRACK_BASE_LIBRARIES));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            out.append(QRegularExpression(QRegularExpression::anchoredPattern(line)));
    }
    return out;
}

bool isBase(const QString &name, const QList<QRegularExpression> &base)
{
    for (const QRegularExpression &re : base)
        if (re.match(name).hasMatch())
            return true;
    return false;
}

struct Dynamic {
    QStringList needed;
    QStringList runPath;  // RPATH and RUNPATH entries alike
};

Dynamic dynamicSection(const QString &file)
{
    Dynamic d;
    const auto r = runTool("objdump", {"-p", file});
    EXPECT_EQ(r.code, 0) << file.toStdString() << r.err.toStdString();
    for (const QString &line : r.out.split('\n')) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() != 2)
            continue;
        if (f[0] == "NEEDED")
            d.needed.append(f[1]);
        else if (f[0] == "RUNPATH" || f[0] == "RPATH")
            d.runPath.append(f[1].split(':', Qt::SkipEmptyParts));
    }
    return d;
}

// Every ELF file of the folder, relative to it: the programs, lib/*, plugins/*/*.
QStringList elfFiles(const QString &P)
{
    QStringList out = kPrograms;
    for (const QString &name : QDir(P + "lib").entryList(QDir::Files, QDir::Name))
        out.append("lib/" + name);
    QDirIterator it(P + "plugins", {"*.so"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(P).relativeFilePath(it.next()));
    out.sort();
    return out;
}

}  // namespace

TEST(PortableFolder, EveryLibraryItLoadsIsInsideOrPartOfTheBaseSystem)
{
    const QString P = installedFolder();
    ASSERT_FALSE(P.isEmpty());
    const QList<QRegularExpression> base = baseLibraries();
    ASSERT_FALSE(base.isEmpty());
    const QStringList bundled = QDir(P + "lib").entryList(QDir::Files);
    ASSERT_FALSE(bundled.isEmpty());

    for (const QString &rel : elfFiles(P)) {
        SCOPED_TRACE(rel.toStdString());
        const Dynamic d = dynamicSection(P + rel);
        // A run path is relative to the file ($ORIGIN) and leads to lib/: nothing of
        // the build machine's folders.
        for (const QString &entry : d.runPath) {
            ASSERT_TRUE(entry.startsWith("$ORIGIN")) << "run path " << entry.toStdString();
            const QString folder = QFileInfo(P + rel).absolutePath() + entry.mid(int(strlen("$ORIGIN")));
            EXPECT_EQ(QFileInfo(folder).canonicalFilePath(), QFileInfo(P + "lib").canonicalFilePath())
                << "run path " << entry.toStdString();
        }
        bool needsBundled = false;
        for (const QString &name : d.needed) {
            const bool inside = bundled.contains(name);
            needsBundled |= inside;
            EXPECT_TRUE(inside || isBase(name, base)) << "needs " << name.toStdString()
                                                      << ", neither in lib/ nor part of the base system";
        }
        if (needsBundled)
            EXPECT_FALSE(d.runPath.isEmpty()) << "needs libraries of lib/ but has no run path to them";
    }
    // What the base system brings is never bundled: an older copy would shadow it.
    for (const QString &name : bundled)
        EXPECT_FALSE(isBase(name, base)) << name.toStdString() << " is part of the base system";

    // Qt finds its plugins beside the programs, among them both platforms and GL.
    QFile conf(P + "qt.conf");
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_EQ(conf.readAll(), QByteArray("[Paths]\nPrefix=.\nPlugins=plugins\nLibraries=lib\n"));
    for (const char *plugin : {"platforms/libqxcb.so", "platforms/libqoffscreen.so",
                               "xcbglintegrations/libqxcb-glx-integration.so", "imageformats/libqjpeg.so"})
        EXPECT_TRUE(QFileInfo::exists(P + "plugins/" + plugin)) << plugin;
}

TEST(PortableFolder, EveryBundledFileHasItsPackagesLicence)
{
    const QString P = installedFolder();
    ASSERT_FALSE(P.isEmpty());
    QFile indexFile(P + "licences/index.txt");
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    // "package version" lines, each followed by its files, indented.
    std::map<QString, QString> packageOf;
    QString package;
    for (const QString &line : QString::fromUtf8(indexFile.readAll()).split('\n')) {
        if (line.startsWith("    "))
            packageOf[line.trimmed()] = package;
        else if (line.contains(QRegularExpression("^\\S+ \\S+$")))
            package = line.section(' ', 0, 0);
    }
    for (const QString &rel : elfFiles(P)) {
        if (kPrograms.contains(rel))
            continue;
        const QString name = QFileInfo(rel).fileName();
        ASSERT_TRUE(packageOf.count(name)) << name.toStdString() << " is not in licences/index.txt";
        const QFileInfo copyright(P + "licences/" + packageOf[name] + ".txt");
        EXPECT_TRUE(copyright.isFile() && copyright.size() > 0) << copyright.filePath().toStdString();
    }
}

// The oldest C library the folder runs on is the newest GLIBC_ symbol version any of
// its files asks for; the player's manual names it.
TEST(PortableFolder, TheManualNamesTheOldestCLibraryItRunsOn)
{
    const QString P = installedFolder();
    ASSERT_FALSE(P.isEmpty());
    QVersionNumber newest;
    QString newestFile;
    const QRegularExpression glibc("\\(GLIBC_([0-9.]+)\\)");
    for (const QString &rel : elfFiles(P)) {
        const auto r = runTool("objdump", {"-T", P + rel});
        ASSERT_EQ(r.code, 0) << rel.toStdString();
        auto it = glibc.globalMatch(r.out);
        while (it.hasNext()) {
            const QVersionNumber v = QVersionNumber::fromString(it.next().captured(1));
            if (v > newest) {
                newest = v;
                newestFile = rel;
            }
        }
    }
    ASSERT_FALSE(newest.isNull());
    QFile manual(QStringLiteral(KITRACK_README_TEMPLATE));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(manual.readAll()).simplified();
    EXPECT_TRUE(text.contains("glibc " + newest.toString() + " or newer"))
        << "the folder needs glibc " << newest.toString().toStdString() << " (" << newestFile.toStdString()
        << "): say so in assets/readme.txt.in";
}
