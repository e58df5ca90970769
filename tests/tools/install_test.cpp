// The portable program folder, as `cmake --install` and the TGZ package lay it out.
#include "run_tool.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "support/tree.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace kt;
using kt::test::runTool;

namespace {

const QString kBuild = QStringLiteral(KITRACK_BUILD_DIR);
// Folders whose contents depend on the build machine's libraries: listed, not walked.
const QStringList kBundleFolders = {"lib", "plugins", "licences"};

QStringList entries(const QString &folder)
{
    QStringList e = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    e.sort();
    return e;
}

// What the unpacked folder must hold, relative, folders with a trailing separator.
QStringList expectedTree()
{
    QStringList out = {"kitrack", "kitrack-add", "kitrack-defaults", "readme.txt", "qt.conf"};
    // What the programs load beyond the base system (their contents: portable_test.cpp).
    out.append({"lib/", "plugins/", "licences/"});
    // The desktop files: icon, desktop file, AppStream metadata.
    out.append("desktop/");
    for (const char *file : {".svg", ".desktop", ".metainfo.xml"})
        out.append(QStringLiteral("desktop/org.vtmkitrack.Kitrack") + QLatin1String(file));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        out.append(QStringLiteral("desktop/org.vtmkitrack.Kitrack-%1.png").arg(size));
    for (const QString &folder : classFolders()) {
        out.append(folder + "/");
        out.append(folder + "/VTM Default/");
        if (!soundFolderForClassFolder(folder).isEmpty())
            out.append(folder + "/VTM Default/sound/");
    }
    out.sort();
    return out;
}

QStringList treeOf(const QString &root)
{
    QStringList out;
    const QString base = withTrailingSep(root);
    std::function<void(const QString &)> walk = [&](const QString &rel) {
        for (const QString &name : entries(base + rel)) {
            const QFileInfo info(base + rel + name);
            out.append(rel + name + (info.isDir() ? "/" : ""));
            if (info.isDir() && !(rel.isEmpty() && kBundleFolders.contains(name)))
                walk(rel + name + "/");
        }
    };
    walk(QString());
    out.sort();
    return out;
}

}  // namespace

TEST(Install, LaysOutThePortableProgramFolder)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const auto r = runTool(QStringLiteral(KITRACK_CMAKE), {"--install", kBuild, "--prefix", prefix.path()});
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();

    const QString P = withTrailingSep(prefix.path());
    EXPECT_EQ(treeOf(P), expectedTree());
    for (const char *exe : {"kitrack", "kitrack-add", "kitrack-defaults"})
        EXPECT_TRUE(QFileInfo(P + exe).isExecutable()) << exe;
    EXPECT_EQ(tree::readFile(P + kReadmeFileName), tree::readFile(kBuild + "/readme.txt"));

    // The shipped folder works as it is: kitrack-defaults fills its empty default sets.
    tree::Installation game;
    game.addDefaultSets();
    game.installDefaults();
    const auto filled = runTool(P + "kitrack-defaults", {P, game.M()});
    EXPECT_EQ(filled.code, 0) << filled.out.toStdString();
    for (const BackupGroup &g : backupGroups())
        for (const QString &f : g.files)
            EXPECT_TRUE(tree::exists(paths::defaultSetDir(P, g.classFolder) + (f.endsWith(".wav") ? "sound/" : "") + f))
                << g.classFolder.toStdString() << "/" << f.toStdString();
}

TEST(Install, PackagesTheSameFolderAsATarball)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const auto r = runTool(QStringLiteral(KITRACK_CPACK),
                           {"-G", "TGZ", "--config", kBuild + "/CPackConfig.cmake", "-B", out.path()});
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList tarballs = QDir(out.path()).entryList({"kitrack-*.tar.gz"}, QDir::Files);
    ASSERT_EQ(tarballs.size(), 1);

    QTemporaryDir unpacked;
    const auto tar = runTool("tar", {"-xzf", out.path() + "/" + tarballs[0], "-C", unpacked.path()});
    ASSERT_EQ(tar.code, 0) << tar.err.toStdString();
    // One top folder, to unpack anywhere; inside it the same tree as the install.
    const QStringList top = entries(unpacked.path());
    ASSERT_EQ(top.size(), 1);
    EXPECT_TRUE(top[0].startsWith("kitrack-" + QStringLiteral(KITRACK_VERSION)));
    EXPECT_EQ(treeOf(unpacked.path() + "/" + top[0]), expectedTree());
}
