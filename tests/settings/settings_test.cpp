/*
 * Tests how kitrack.ini is looked up, parsed, loaded and saved, from single fields to whole files
 * on disk. The first two tests feed tables of input to functions that need no file. The others
 * share a fixture with a temporary folder: they place files in it, load or save settings there,
 * and check the result or the bytes that end up on disk. Two of them also set the folder's
 * immutable flag through a helper that clears it again when the test ends, and they skip
 * themselves where the flag can't be set.
 */
#include "settings/settings.h"
#include "platform/files.h"
#include "support/tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace kt;

TEST(FindIniValue, Cases)
{
    struct Case {
        QString text, key;
        std::optional<QString> value;
    };
    // Longer than 32,767 characters, the largest signed 16-bit position: put before the key it
    // moves the key out of reach, put inside the value it does the same to the closing bracket.
    const QString big(40000, 'x');
    // A value ends at the last "]" before the next key, or at the last one in the text if no key
    // follows. In "[path=/g/Game [GOTY]/vantor/][sprites=1]" the bracket after GOTY is followed by
    // plain text, so the value goes on to the one before "[sprites=".
    const QList<Case> cases = {
        {"[path=C:/g/vantor/][sprites=1][commandline=-game vantor]", "[path=", "C:/g/vantor/"},
        {"[PATH=/x/][sprites=1]", "[path=", "/x/"},                       // keys ignore case
        {"[commandline=+exec [a].cfg]", "[commandline=", "+exec [a].cfg"}, // up to the line's last "]"
        {"[commandline=-x]tail]", "[commandline=", "-x]tail"},
        {"[path=/g/Game [GOTY]/vantor/][sprites=1]", "[path=", "/g/Game [GOTY]/vantor/"},  // up to the next key
        {"[sprites=1][COMMANDLINE=-x [y]][Path=/a]/]", "[commandline=", "-x [y]"},
        {"[sprites=1][COMMANDLINE=-x [y]][Path=/a]/]", "[path=", "/a]/"},
        {"[commandline=]", "[commandline=", ""},
        {"[commandline=  -x  ]tail", "[commandline=", "  -x  "},
        {"[sprites=1", "[sprites=", std::nullopt},                          // no "]" after the key
        {"[path=/x/]", "[sprites=", std::nullopt},                          // missing key
        {"", "[path=", std::nullopt},
        {big + "[path=/x/]", "[path=", std::nullopt},                       // past 16-bit positions
        {"[path=/x/" + big + "]", "[path=", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(findIniValue(c.text, c.key), c.value) << c.text.left(60).toStdString() << " " << c.key.toStdString();

    // The reader knows the lines: a value ends on its key's line, and a field spread over
    // lines (no "]" on the key's line) runs to the next "]".
    const QStringList lines = {"[path=/g/[x]/]", "[sprites=1]", "[commandline=-a] -b]", "[x]"};
    EXPECT_EQ(findIniValue(lines, "[path="), "/g/[x]/");
    // The "[x]" on the last line belongs to no key; the command line must still stop at the last
    // bracket of its own line.
    EXPECT_EQ(findIniValue(lines, "[commandline="), "-a] -b");
    EXPECT_EQ(findIniValue(QStringList({"[path=/g/", "vantor/]", "[sprites=1]"}), "[path="), "/g/vantor/");
}

TEST(ParseWholeNumber, Cases)
{
    // Halves go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give 2, and -2.5 gives -2.
    // The range is the signed 16-bit one and applies after rounding, so 32767.4 is still 32767
    // while 32767.5 would become 32768 and is refused. Blanks are allowed around the number but
    // not inside it.
    const QList<std::pair<QString, std::optional<int>>> cases = {
        {"1", 1}, {" 1 ", 1}, {"0", 0}, {"2", 2}, {"-1", -1}, {"+1", 1}, {"007", 7},
        {"0.5", 0}, {"1.5", 2}, {"2.5", 2}, {"2.51", 3}, {"0.4999", 0}, {".6", 1}, {"1.", 1}, {"-2.5", -2},
        {"32767", 32767}, {"-32768", -32768}, {"32767.4", 32767},
        {"32768", std::nullopt}, {"-32769", std::nullopt}, {"32767.5", std::nullopt}, {"99999999999", std::nullopt},
        {"", std::nullopt}, {"  ", std::nullopt}, {"yes", std::nullopt}, {"1a", std::nullopt}, {"1 1", std::nullopt},
        {".", std::nullopt}, {"-", std::nullopt},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(parseWholeNumber(text), value) << "'" << text.toStdString() << "'";
}

class IniFile : public ::testing::Test {
protected:
    void SetUp() override { P = tmp.path(); }
    // Runs after a failed test too, so that an injected fault left unused can't hit a later test's
    // writes.
    void TearDown() override { fs::clearFaults(); }
    void write(const QByteArray &content) { tree::writeFile(P, "kitrack.ini", content); }
    tree::PlayerRoot tmp;
    QString P;
};

TEST_F(IniFile, LoadCases)
{
    struct Case {
        QByteArray content;
        LoadStatus status;
        QString path;
        SpriteSwitch sprites;
        QString commandLine;
    };
    // The sprites field must hold a number, but only 0 and 1 choose: 2 loads as Unset, while an
    // empty field or "yes" makes the whole file Corrupt.
    const QList<Case> cases = {
        {"[path=/g/vantor/]\r\n[sprites=1]\r\n[commandline=-game vantor -console]", LoadStatus::Loaded, "/g/vantor/",
         SpriteSwitch::On, "-game vantor -console"},
        {"[path=/g/vantor/][sprites= 0 ][commandline=]", LoadStatus::Loaded, "/g/vantor/", SpriteSwitch::Off, ""},
        {"[PATH=/x/][Sprites=2]\r\n\r\n[COMMANDLINE=  -dev ]junk", LoadStatus::Loaded, "/x/", SpriteSwitch::Unset, "  -dev "},
        {"[path=/a/]\r[sprites=1]\r[commandline=+exec [a].cfg]", LoadStatus::Loaded, "/a/", SpriteSwitch::On,
         "+exec [a].cfg"},
        // A mod folder without its separator gets one, brackets or not.
        {"[path=/g/Game [GOTY]/vantor]\r\n[sprites=0]\r\n[commandline=]", LoadStatus::Loaded,
         "/g/Game [GOTY]/vantor/", SpriteSwitch::Off, ""},
        {"", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=/a/][sprites=][commandline=]", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=/a/][sprites=yes][commandline=]", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=/a/][sprites=1]", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=/a/][sprites=1][commandline=-x", LoadStatus::Corrupt, {}, {}, {}},
        // A mod folder that points nowhere: every copy would land where the program was
        // started from. "~" stands for the home folder.
        {"[path=]\r\n[sprites=1]\r\n[commandline=]", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=vantor/]\r\n[sprites=1]\r\n[commandline=]", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=../game/vantor]\r\n[sprites=1]\r\n[commandline=]", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=   \t]\r\n[sprites=1]\r\n[commandline=]", LoadStatus::Corrupt, {}, {}, {}},
        // Blanks around the value are no part of the folder.
        {"[path= /g/vantor/]\r\n[sprites=1]\r\n[commandline=]", LoadStatus::Loaded, "/g/vantor/", SpriteSwitch::On, ""},
        {"[path=/g/vantor/   ]\r\n[sprites=1]\r\n[commandline=]", LoadStatus::Loaded, "/g/vantor/", SpriteSwitch::On,
         ""},
        {"[path=\t/g/my vantor \t ]\r\n[sprites=1]\r\n[commandline=]", LoadStatus::Loaded, "/g/my vantor/",
         SpriteSwitch::On, ""},
        {"[path=  ~/g/vantor ]\r\n[sprites=1]\r\n[commandline=]", LoadStatus::Loaded, QDir::homePath() + "/g/vantor/",
         SpriteSwitch::On, ""},
        {"[path=~player/vantor/]\r\n[sprites=1]\r\n[commandline=]", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=~/.wine/drive_c/Game/vantor]\r\n[sprites=1]\r\n[commandline=]", LoadStatus::Loaded,
         QDir::homePath() + "/.wine/drive_c/Game/vantor/", SpriteSwitch::On, ""},
    };
    // The text kept in the settings loses its line ends and nothing else: keys keep their letter
    // case, and the "junk" after the last bracket stays. For rows that expect Corrupt only the
    // status is compared.
    for (const Case &c : cases) {
        write(c.content);
        LoadResult r = readIniFile(P);
        EXPECT_EQ(r.status, c.status) << c.content.constData();
        if (c.status != LoadStatus::Loaded)
            continue;
        EXPECT_EQ(r.settings.modFolder, c.path) << c.content.constData();
        EXPECT_EQ(r.settings.sprites, c.sprites) << c.content.constData();
        EXPECT_EQ(r.settings.commandLine, c.commandLine) << c.content.constData();
        // What is stored stays as written.
        EXPECT_EQ(r.settings.text.toLocal8Bit(), QByteArray(c.content).replace("\r", "").replace("\n", ""))
            << c.content.constData();
    }
}

TEST_F(IniFile, OnlyTheExactNameCounts)
{
    EXPECT_EQ(readIniFile(P).status, LoadStatus::Missing);
    // The content is a complete, loadable file, so only the letter case of its name can make it
    // count as missing.
    tree::writeFile(P, "Kitrack.ini", "[path=/a/][sprites=1][commandline=]");
    EXPECT_EQ(readIniFile(P).status, LoadStatus::Missing);
}

TEST_F(IniFile, WritesFirstRunAndCloseStepTexts)
{
    EXPECT_EQ(firstRunIniText("/g/vantor/"), "[path=/g/vantor/]\r\n[sprites=1]\r\n[commandline=-game vantor -console]");

    // Longer than what is saved below, so that an overwrite which doesn't shorten the file would
    // show.
    write("[path=/g/vantor/]\r\n[sprites=2]\r\n[commandline=-game vantor -console -dev -windowed]");
    LoadResult r = readIniFile(P);
    ASSERT_EQ(r.status, LoadStatus::Loaded);
    r.settings.commandLine = "  -game vantor  ";
    // The save also updates the settings passed to it to match what it wrote; the checks on
    // r.settings below rely on that.
    ASSERT_TRUE(saveOnClose(P, r.settings).ok);
    // Unset sprites are written as 0; the command line is trimmed for good; nothing of
    // the longer line is left.
    EXPECT_EQ(tree::readFile(P + "kitrack.ini"), "[path=/g/vantor/]\r\n[sprites=0]\r\n[commandline=-game vantor]");
    EXPECT_EQ(r.settings.commandLine, "-game vantor");
    EXPECT_EQ(r.settings.text, "[path=/g/vantor/]\r\n[sprites=0]\r\n[commandline=-game vantor]");

    // A failed write names what failed and leaves the old file whole.
    fs::injectFault(fs::FaultOp::Write, ENOSPC);
    SaveResult s = saveOnClose(P, r.settings);
    EXPECT_FALSE(s.ok);
    EXPECT_FALSE(s.error.isEmpty());
    EXPECT_EQ(tree::readFile(P + "kitrack.ini"), "[path=/g/vantor/]\r\n[sprites=0]\r\n[commandline=-game vantor]");
    EXPECT_EQ(QDir(P).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());  // no temporary file left
}

TEST_F(IniFile, BracketsAndAMissingSeparatorSurviveTheCloseStep)
{
    write("[path=/home/p/Game [GOTY]/vantor]\r\n[sprites=1]\r\n[commandline=+exec [a].cfg -dev]");
    LoadResult r = readIniFile(P);
    ASSERT_EQ(r.status, LoadStatus::Loaded);
    // The separator is added while loading, so the first save writes it into the file and the
    // second load returns the same folder.
    EXPECT_EQ(r.settings.modFolder, "/home/p/Game [GOTY]/vantor/");
    EXPECT_EQ(r.settings.commandLine, "+exec [a].cfg -dev");
    ASSERT_TRUE(saveOnClose(P, r.settings).ok);
    EXPECT_EQ(tree::readFile(P + "kitrack.ini"),
              "[path=/home/p/Game [GOTY]/vantor/]\r\n[sprites=1]\r\n[commandline=+exec [a].cfg -dev]");
    const LoadResult again = readIniFile(P);
    EXPECT_EQ(again.settings.modFolder, r.settings.modFolder);
    EXPECT_EQ(again.settings.commandLine, r.settings.commandLine);
}

TEST_F(IniFile, WritesExactlyKitrackIniBesideOtherCasings)
{
    // Files whose names differ only in letter case are never the settings file: they are
    // neither read nor written over.
    tree::writeFile(P, "KITRACK.INI", "upper");
    // Needs a file system that tells letter case apart; otherwise the three names would be one
    // file.
    tree::writeFile(P, "Kitrack.ini", "mixed");
    ASSERT_TRUE(writeIniFile(P, firstRunIniText("/g/vantor/")).ok);
    EXPECT_EQ(tree::readFile(P + "KITRACK.INI"), "upper");
    EXPECT_EQ(tree::readFile(P + "Kitrack.ini"), "mixed");
    EXPECT_EQ(tree::readFile(P + "kitrack.ini"), firstRunIniText("/g/vantor/").toLocal8Bit());
    EXPECT_EQ(readIniFile(P).status, LoadStatus::Loaded);

    // The close step writes the same file.
    LoadResult r = readIniFile(P);
    r.settings.commandLine = "-dev";
    ASSERT_TRUE(saveOnClose(P, r.settings).ok);
    EXPECT_EQ(tree::readFile(P + "kitrack.ini"), "[path=/g/vantor/]\r\n[sprites=1]\r\n[commandline=-dev]");
    EXPECT_EQ(tree::readFile(P + "KITRACK.INI"), "upper");
    // The full list also rules out a temporary file left behind. Capitals sort before small
    // letters, which puts kitrack.ini last.
    EXPECT_EQ(tree::allFiles(P), QStringList({"KITRACK.INI", "Kitrack.ini", "kitrack.ini"}));
}

namespace {

// chattr +i: a folder that takes no new file even for root, while the files in it can
// still be written unless they are immutable themselves.
class Immutable {
public:
    // Clears the flags in the reverse order of setting. This has to happen before the fixture's
    // folder is deleted, since nothing can be removed from an immutable folder; as a local of the
    // test body, the object is destroyed before the fixture's members are.
    ~Immutable()
    {
        for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it)
            set(*it, false);
    }
    bool add(const QString &path, QString *why)
    {
        if (!set(path, true, why))
            return false;
        m_paths.append(path);
        return true;
    }

private:
    static bool set(const QString &path, bool on, QString *why = nullptr)
    {
        // Works for folders as well as files: the flag calls accept a read-only descriptor, and
        // O_NONBLOCK keeps the open from waiting on a pipe.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        // Each step runs only if the one before it succeeded. The comma expression works out the
        // new flags between reading and writing them, and keeps the inode's other bits.
        const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL),
                         ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        // The error text is taken before close(), which could overwrite errno.
        if (!ok && why)
            *why = "chattr +i is not available here: " + QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return ok;
    }
    QStringList m_paths;
};

}  // namespace

TEST_F(IniFile, AFolderThatTakesNoNewFileIsWrittenInPlace)
{
    write("[path=/g/vantor/]\r\n[sprites=1]\r\n[commandline=-game vantor -console -a-much-longer-line]");
    LoadResult r = readIniFile(P);
    ASSERT_EQ(r.status, LoadStatus::Loaded);
    Immutable lock;
    QString why;
    // Locked only now, since kitrack.ini must exist first. From here the folder refuses new names
    // and renames, so a save through a temporary file can't work, while the file's own content can
    // still be changed.
    if (!lock.add(tmp.path(), &why))
        GTEST_SKIP() << why.toStdString();

    // Shorter than the line loaded above, so a write in place must also cut off the file's old
    // end.
    r.settings.commandLine = "-dev";
    r.settings.sprites = SpriteSwitch::Off;
    const SaveResult saved = saveOnClose(P, r.settings);
    EXPECT_TRUE(saved.ok) << saved.error.toStdString();
    EXPECT_EQ(tree::readFile(P + "kitrack.ini"), "[path=/g/vantor/]\r\n[sprites=0]\r\n[commandline=-dev]");
    EXPECT_EQ(tree::allFiles(P), QStringList({"kitrack.ini"}));  // no temporary file anywhere

    // Only when the file itself cannot be written is it an error, and the file stays.
    ASSERT_TRUE(lock.add(P + "kitrack.ini", &why)) << why.toStdString();
    // A new value, so that a write that got through would change the file and fail the last check.
    r.settings.commandLine = "-other";
    const SaveResult refused = saveOnClose(P, r.settings);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_EQ(tree::readFile(P + "kitrack.ini"), "[path=/g/vantor/]\r\n[sprites=0]\r\n[commandline=-dev]");
}

TEST_F(IniFile, AFolderThatTakesNoNewFileCannotStartOne)
{
    // Made before the lock, as no file can be created in the folder afterwards.
    tree::writeFile(P, "KITRACK.INI", "upper");
    Immutable lock;
    QString why;
    if (!lock.add(tmp.path(), &why))
        GTEST_SKIP() << why.toStdString();
    // No kitrack.ini to write in place: the first run's file cannot be made, and the
    // differently cased file is not taken instead.
    const SaveResult saved = writeIniFile(P, firstRunIniText("/g/vantor/"));
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.error.isEmpty());
    EXPECT_EQ(tree::readFile(P + "KITRACK.INI"), "upper");
    EXPECT_EQ(tree::allFiles(P), QStringList({"KITRACK.INI"}));
}
