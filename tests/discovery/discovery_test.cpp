// Finding mod folders below a home folder laid out as players' desktops lay it out.
#include "discovery/discovery.h"

#include "support/tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace kt;
using namespace kt::tree;
using namespace std::chrono_literals;

namespace {

QString canon(const QString &p) { return QFileInfo(p).canonicalFilePath(); }

void link(const QString &target, const QString &at) { ASSERT_TRUE(QFile::link(target, at)) << at.toStdString(); }

// A temporary root with the home folder in it and a second disk beside it.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + "/";
        home = root + "home";
        makeDirs(root, "home");
    }
    // A mod folder (with its models folder) at `rel` below the home folder.
    QString mod(const QString &rel, const QString &models = "models")
    {
        makeDirs(home + "/", rel + "/" + models);
        writeFile(home + "/", rel + "/" + models + "/v_knife.mdl", "m");
        return canon(home + "/" + rel);
    }
    QTemporaryDir tmp;
    QString root, home;
};

TEST_F(Discovery, FindsModFoldersInEveryKindOfPlaceEachOnce)
{
    QStringList expected;
    // Wine prefixes: the default one and the managers' ones, each with its drive_c.
    expected << mod(".wine/drive_c/Program Files/Game/VanTor", "Models");
    expected << mod(".local/share/bottles/bottles/Second/drive_c/Games/Game/vantor");
    makeDirs(home + "/", ".var/app/org.example.Manager/data/bottles/bottles/Third/drive_c/windows");
    expected << mod(".var/app/org.example.Manager/data/bottles/bottles/Fourth/drive_c/Game/VANTOR");
    makeDirs(home + "/", "Games/some-prefix/drive_c/users");
    expected << mod("Games/Native Game/vantor");
    makeDirs(home + "/", ".PlayOnLinux/wineprefix/Old/drive_c/Program Files");
    // A store library, reached a second time through the usual link.
    expected << mod(".local/share/Steam/steamapps/common/Game/vantor");
    makeDirs(home + "/", ".steam");
    link(home + "/.local/share/Steam", home + "/.steam/steam");
    // Its library list names a second library on another disk, outside the home folder,
    // which has a game of its own and one in a compatibility prefix.
    makeDirs(root, "disk/Library/steamapps/common/Other/vantor/models");
    makeDirs(root, "disk/Library/steamapps/compatdata/123/pfx/drive_c/Program Files/G/vantor/models");
    makeDirs(root, "disk/Library/steamapps/compatdata/456/pfx/drive_c/windows");
    expected << canon(root + "disk/Library/steamapps/common/Other/vantor");
    expected << canon(root + "disk/Library/steamapps/compatdata/123/pfx/drive_c/Program Files/G/vantor");
    writeFile(home + "/", ".local/share/Steam/steamapps/libraryfolders.vdf",
              ("\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + home + "/.local/share/Steam\"\n\t}\n"
               "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + root + "disk/Library\"\n\t\t\"label\"\t\t\"\"\n\t}\n}\n")
                  .toUtf8());
    // Not mod folders: a vantor without models, a models folder not in a vantor, one
    // outside every place.
    makeDirs(home + "/", ".wine/drive_c/Old/vantor/maps");
    makeDirs(home + "/", ".wine/drive_c/Other/mod/models");
    makeDirs(home + "/", "Documents/vantor/models");
    // A prefix's system folder is not searched.
    makeDirs(home + "/", ".wine/drive_c/windows/temp/vantor/models");
    expected.sort();

    const discovery::Found found = discovery::discover(home);
    EXPECT_FALSE(found.timedOut);
    EXPECT_EQ(found.modFolders, expected);
    QStringList prefixes = {
        canon(home + "/.wine/drive_c"),
        canon(home + "/.local/share/bottles/bottles/Second/drive_c"),
        canon(home + "/.var/app/org.example.Manager/data/bottles/bottles/Third/drive_c"),
        canon(home + "/.var/app/org.example.Manager/data/bottles/bottles/Fourth/drive_c"),
        canon(home + "/Games/some-prefix/drive_c"),
        canon(home + "/.PlayOnLinux/wineprefix/Old/drive_c"),
        canon(root + "disk/Library/steamapps/compatdata/123/pfx/drive_c"),
        canon(root + "disk/Library/steamapps/compatdata/456/pfx/drive_c"),
    };
    prefixes.sort();
    EXPECT_EQ(found.driveCs, prefixes);
}

TEST_F(Discovery, StaysWithinDepthLinksAndTime)
{
    const QString place = home + "/.wine/drive_c/";
    makeDirs(place, "");
    // Six levels below the place is found, seven is not.
    const QString deepest = mod(".wine/drive_c/a/b/c/d/e/vantor");
    mod(".wine/drive_c/a/b/c/d/e/f/vantor");
    // A link loop inside the place, and a link that leads out of it to a mod folder.
    link(place + "a", place + "a/b/back");
    makeDirs(root, "elsewhere/vantor/models");
    link(root + "elsewhere", place + "outside");
    link(root + "elsewhere/vantor", place + "vantor");
    // A dangling link is skipped.
    link(root + "nowhere", place + "dangling");

    const discovery::Found found = discovery::discover(home);
    EXPECT_FALSE(found.timedOut);
    EXPECT_EQ(found.modFolders, QStringList{deepest});

    // A link that stays inside the place reaches the same folder a second way: found once.
    link(place + "a/b/c/d/e/vantor", place + "shortcut");
    EXPECT_EQ(discovery::discover(home).modFolders, QStringList{deepest});

    // The time bound ends the walk: with no time at all nothing is searched.
    const discovery::Found none = discovery::discover(home, 0ms);
    EXPECT_TRUE(none.timedOut);
    EXPECT_TRUE(none.modFolders.isEmpty());
}

TEST_F(Discovery, PathsStayAsTheyWereReached)
{
    // A prefix whose drive_c lies on another disk, and a game folder of ~/Games that is
    // a link to one: both reported below the home folder, where the player and Wine see them.
    makeDirs(root, "disk/wine-c/Program Files/Game/vantor/models");
    makeDirs(home + "/", ".wine");
    link(root + "disk/wine-c", home + "/.wine/drive_c");
    makeDirs(root, "disk/Native/VANTOR/models");
    makeDirs(home + "/", "Games");
    link(root + "disk/Native", home + "/Games/Native");

    const discovery::Found found = discovery::discover(home);
    EXPECT_EQ(found.modFolders, QStringList({home + "/.wine/drive_c/Program Files/Game/vantor",
                                             home + "/Games/Native/VANTOR"}));
    EXPECT_EQ(found.driveCs, QStringList{home + "/.wine/drive_c"});
}

// The places that other places overlap, and those of sandboxed stores and prefix tools.
TEST_F(Discovery, FindsGamesInOverlappingAndSandboxedPlaces)
{
    QStringList expected;
    // A library under ~/Games (so also walked as a game folder of ~/Games) whose game lies
    // in a compatibility prefix, deeper than that walk goes; the store's list names it.
    expected << mod("Games/Library/steamapps/compatdata/123/pfx/drive_c/Program Files/Game/vantor");
    makeDirs(home + "/", ".local/share/Steam/steamapps/common");
    writeFile(home + "/", ".local/share/Steam/steamapps/libraryfolders.vdf",
              ("\"libraryfolders\" { \"0\" { \"path\" \"" + home + "/Games/Library\" } }").toUtf8());
    // Sandboxed stores, under any app's folder, in both layouts.
    expected << mod(".var/app/com.example.StoreA/.local/share/Steam/steamapps/common/Game/vantor");
    expected << mod(".var/app/org.example.StoreB/data/Steam/steamapps/compatdata/77/pfx/drive_c/"
                    "Program Files (x86)/Game/Vantor");
    // A prefix tool's prefixes.
    expected << mod(".local/share/wineprefixes/game prefix/drive_c/Games/Game/vantor");
    expected.sort();

    const discovery::Found found = discovery::discover(home);
    EXPECT_FALSE(found.timedOut);
    EXPECT_EQ(found.modFolders, expected);
    QStringList prefixes = {
        home + "/Games/Library/steamapps/compatdata/123/pfx/drive_c",
        home + "/.var/app/org.example.StoreB/data/Steam/steamapps/compatdata/77/pfx/drive_c",
        home + "/.local/share/wineprefixes/game prefix/drive_c",
    };
    prefixes.sort();
    EXPECT_EQ(found.driveCs, prefixes);
}

// A library list that is no regular file, or is huge, neither blocks nor hides the libraries.
TEST_F(Discovery, LibraryListsAreReadBounded)
{
    const QString main = mod(".local/share/Steam/steamapps/common/Game/vantor");
    const QString vdf = home + "/.local/share/Steam/steamapps/libraryfolders.vdf";

    // A named pipe that nobody writes to.
    ASSERT_EQ(::mkfifo(QFile::encodeName(vdf).constData(), 0644), 0) << std::strerror(errno);
    EXPECT_EQ(discovery::discover(home).modFolders, QStringList{main});
    ASSERT_TRUE(QFile::remove(vdf));

    // A list of more than 1 MiB: a library it names early is searched, one it names
    // past the first MiB is not read at all.
    makeDirs(root, "early/steamapps/common/G/vantor/models");
    makeDirs(root, "late/steamapps/common/G/vantor/models");
    QByteArray text = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + QFile::encodeName(root) + "early\"\n\t}\n";
    for (int i = 1; text.size() <= discovery::kMaxLibraryList; ++i)
        text += "\t\"" + QByteArray::number(i) + "\"\n\t{\n\t\t\"path\"\t\t\"/mnt/disk" + QByteArray::number(i) +
                "/Library\"\n\t}\n";
    text += "\t\"last\"\n\t{\n\t\t\"path\"\t\t\"" + QFile::encodeName(root) + "late\"\n\t}\n}\n";
    writeFile(home + "/", ".local/share/Steam/steamapps/libraryfolders.vdf", text);
    // The budget is not what is tested here: a slow machine still reads only the first MiB.
    const discovery::Found found = discovery::discover(home, 60s);
    EXPECT_EQ(found.modFolders, QStringList({canon(root + "early/steamapps/common/G/vantor"), main}));
}

// A large library: each game's own folders are looked at before any game is walked deep.
TEST_F(Discovery, FindsTheModFolderInTheLastOfManyGames)
{
    const QString common = home + "/.local/share/Steam/steamapps/common/";
    for (int g = 0; g < 200; ++g)
        makeDirs(common, QStringLiteral("Game %1/bin/x64/plugins/data/levels").arg(g, 3, 10, QLatin1Char('0')));
    const QString last = mod(".local/share/Steam/steamapps/common/Game 199/vantor");
    const discovery::Found found = discovery::discover(home);
    EXPECT_EQ(found.modFolders, QStringList{last});
}

TEST_F(Discovery, AnEmptyOrMissingHomeFindsNothing)
{
    for (const QString &h : {home, root + "no-such-home"}) {
        const discovery::Found found = discovery::discover(h);
        EXPECT_TRUE(found.modFolders.isEmpty());
        EXPECT_TRUE(found.driveCs.isEmpty());
        EXPECT_FALSE(found.timedOut);
    }
}

TEST(DiscoveryText, LibraryListsInBothForms)
{
    struct Case {
        const char *name;
        QByteArray vdf;
        QStringList folders;
    };
    const QList<Case> cases = {
        {"numbered blocks with paths",
         "\"libraryfolders\"\n{\n  \"contentstatsid\" \"123\"\n  \"0\"\n  {\n    \"path\" \"/home/p/.local/share/Steam\"\n"
         "    \"apps\" { \"70\" \"123\" }\n  }\n  \"1\" { \"path\" \"/mnt/Game Disk/Library\" }\n}\n",
         {"/home/p/.local/share/Steam", "/mnt/Game Disk/Library"}},
        {"the old form: numbers naming paths", "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1\"\n"
                                               "\t\"1\"\t\"/media/disk/Lib\"\n}\n",
         {"/media/disk/Lib"}},
        {"escapes and comments", "// written by the store\n\"libraryfolders\" { \"0\" { \"path\" \"C:\\\\Games\\\\Lib\" } "
                                 "\"1\" { \"path\" \"/a \\\"quoted\\\" b\" } }",
         {"C:\\Games\\Lib", "/a \"quoted\" b"}},
        {"damaged: an unclosed string and braces", "\"libraryfolders\" { \"0\" { \"path\" \"/x", {"/x"}},
        {"empty", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(discovery::libraryFoldersFromVdf(c.vdf), c.folders) << c.name;
}

TEST_F(Discovery, ShortPathsAndWhetherAFolderIsInsideAModFolder)
{
    EXPECT_EQ(discovery::shortPath(home + "/.wine/drive_c", home), "~/.wine/drive_c");
    EXPECT_EQ(discovery::shortPath(home, home + "/"), "~");
    EXPECT_EQ(discovery::shortPath(home + "x/y", home), home + "x/y");
    EXPECT_EQ(discovery::shortPath("/srv/games", home), "/srv/games");

    const QString m = mod("Games/G/Vantor");
    EXPECT_TRUE(discovery::insideModFolder(m));
    EXPECT_TRUE(discovery::insideModFolder(m + "/models"));
    EXPECT_FALSE(discovery::insideModFolder(home + "/Games/G"));
    makeDirs(home + "/", "Games/H/vantor/maps");
    EXPECT_FALSE(discovery::insideModFolder(home + "/Games/H/vantor/maps"));

    EXPECT_TRUE(discovery::leadsToPlaces(".wine"));
    EXPECT_TRUE(discovery::leadsToPlaces(".PlayOnLinux"));
    EXPECT_FALSE(discovery::leadsToPlaces(".cache"));
}

TEST(DiscoveryHome, ComesFromTheEnvironment)
{
    const QByteArray old = qgetenv("HOME");
    qputenv("HOME", "/srv/player/");
    EXPECT_EQ(discovery::homeFolder(), "/srv/player");
    qputenv("HOME", old);
}

}  // namespace
