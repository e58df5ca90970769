#include "settings/settings.h"
#include "platform/files.h"
#include "support/tree.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace kt;

TEST(ReadIniValue, Cases)
{
    struct Case {
        QString text, key;
        std::optional<QString> value;
    };
    const QString big(40000, 'x');
    const QList<Case> cases = {
        {"[path=C:/g/vantor/][sprites=1][commandline=-game vantor]", "[path=", "C:/g/vantor/"},
        {"[PATH=/x/][sprites=1]", "[path=", "/x/"},                       // keys ignore case
        {"[commandline=+exec [a].cfg]", "[commandline=", "+exec [a"},      // cut at the first "]"
        {"[commandline=]", "[commandline=", ""},
        {"[commandline=  -x  ]tail", "[commandline=", "  -x  "},
        {"[sprites=1", "[sprites=", std::nullopt},                          // no "]" after the key
        {"[path=/x/]", "[sprites=", std::nullopt},                          // missing key
        {"", "[path=", std::nullopt},
        {big + "[path=/x/]", "[path=", std::nullopt},                       // past 16-bit positions
        {"[path=/x/" + big + "]", "[path=", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadIniValue(c.text, c.key), c.value) << c.text.left(60).toStdString() << " " << c.key.toStdString();
}

TEST(ParseWholeNumber, Cases)
{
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
    const QList<Case> cases = {
        {"[path=/g/vantor/]\r\n[sprites=1]\r\n[commandline=-game vantor -console]", LoadStatus::Loaded, "/g/vantor/",
         SpriteSwitch::On, "-game vantor -console"},
        {"[path=/g/vantor/][sprites= 0 ][commandline=]", LoadStatus::Loaded, "/g/vantor/", SpriteSwitch::Off, ""},
        {"[PATH=/x][Sprites=2]\r\n\r\n[COMMANDLINE=  -dev ]junk", LoadStatus::Loaded, "/x", SpriteSwitch::Unset, "  -dev "},
        {"[path=/a/]\r[sprites=1]\r[commandline=+exec [a].cfg]", LoadStatus::Loaded, "/a/", SpriteSwitch::On, "+exec [a"},
        {"", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=/a/][sprites=][commandline=]", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=/a/][sprites=yes][commandline=]", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=/a/][sprites=1]", LoadStatus::Corrupt, {}, {}, {}},
        {"[path=/a/][sprites=1][commandline=-x", LoadStatus::Corrupt, {}, {}, {}},
    };
    for (const Case &c : cases) {
        write(c.content);
        LoadResult r = Load_ini(P);
        EXPECT_EQ(r.status, c.status) << c.content.constData();
        if (c.status != LoadStatus::Loaded)
            continue;
        EXPECT_EQ(r.settings.modFolder, c.path) << c.content.constData();
        EXPECT_EQ(r.settings.sprites, c.sprites) << c.content.constData();
        EXPECT_EQ(r.settings.commandLine, c.commandLine) << c.content.constData();
    }
}

TEST_F(IniFile, OnlyTheExactNameCounts)
{
    EXPECT_EQ(Load_ini(P).status, LoadStatus::FirstRun);
    tree::writeFile(P, "Kitrack.ini", "[path=/a/][sprites=1][commandline=]");
    EXPECT_EQ(Load_ini(P).status, LoadStatus::FirstRun);
}

TEST_F(IniFile, WritesFirstRunAndCloseStepTexts)
{
    EXPECT_EQ(firstRunIniText("/g/vantor/"), "[path=/g/vantor/]\r\n[sprites=1]\r\n[commandline=-game vantor -console]");

    write("[path=/g/vantor/]\r\n[sprites=2]\r\n[commandline=-game vantor -console -dev -windowed]");
    LoadResult r = Load_ini(P);
    ASSERT_EQ(r.status, LoadStatus::Loaded);
    r.settings.commandLine = "  -game vantor  ";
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
