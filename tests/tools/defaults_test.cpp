// kitrack-defaults, run as the player runs it, on small game and program folders.
#include "run_tool.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "support/first_run_files.h"
#include "support/tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::tree;
using kt::test::runTool;

namespace {

const QString kTool = QStringLiteral(KITRACK_DEFAULTS_EXE);

}  // namespace

// A clean game (its mod folder from a complete set of standard files) and a freshly
// unpacked program folder whose default sets are still empty.
class DefaultsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.addDefaultSets();
        game.installDefaults();
        // Give the installed files times of their own, so a kept time is the copy's doing.
        qint64 t = kBaseTime + 777;
        for (const test::FirstRunFile &e : test::firstRunFiles())
            setTime(e.installed(game.M()), t++);
        P = fresh.P();
        // Without a mod folder the tool looks below the home folder: an empty one here.
        oldHome = qgetenv("HOME");
        home = homeDir.path() + "/";
        qputenv("HOME", home.toLocal8Bit());
    }
    void TearDown() override { qputenv("HOME", oldHome); }
    // The clean game's mod folder, copied below the home folder at `rel`; its path.
    QString gameBelowHome(const QString &rel)
    {
        makeDirs(home, rel);
        QDir(home + rel).removeRecursively();
        EXPECT_EQ(QProcess::execute("cp", {"-a", game.M(), home + rel}), 0);
        return QFileInfo(home + rel).canonicalFilePath();
    }
    Installation game, fresh;
    QString P;
    QTemporaryDir homeDir;
    QString home;
    QByteArray oldHome;
};

TEST_F(DefaultsTool, CopiesEveryFirstRunFileKeepingItsTime)
{
    writeFile(game.M(), "sprites/weapon_knife.txt", "hud", kBaseTime + 5);
    writeSized(game.M(), "sprites/w_knife.spr", 640, kBaseTime + 6);

    const auto r = runTool(kTool, {P, game.M()});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    for (const test::FirstRunFile &e : test::firstRunFiles()) {
        const QString src = e.installed(game.M()), dst = e.standard(P);
        ASSERT_TRUE(exists(dst)) << dst.toStdString();
        EXPECT_EQ(readFile(dst), readFile(src)) << dst.toStdString();
        EXPECT_EQ(mtimeOf(dst), mtimeOf(src)) << dst.toStdString();
        EXPECT_TRUE(r.out.contains("copied   " + e.classFolder + "/VTM Default/" + (e.sound ? "sound/" : "") + e.file));
    }
    // The HUD sprites the game has go along; the ones it lacks are optional.
    EXPECT_EQ(readFile(P + "knife/VTM Default/sprites/weapon_knife.txt"), QByteArray("hud"));
    EXPECT_EQ(mtimeOf(P + "knife/VTM Default/sprites/w_knife.spr"), kBaseTime + 6);
    EXPECT_FALSE(exists(P + "m4/VTM Default/sprites"));
    EXPECT_TRUE(r.out.contains("absent   " + game.M() + "sprites/w_m4.spr"));
    EXPECT_TRUE(r.out.contains("69 copied, 0 kept, 0 missing"));
    // The knife has no sounds, so its default set gets no sound folder.
    EXPECT_FALSE(exists(P + "knife/VTM Default/sound"));
}

TEST_F(DefaultsTool, FindsInstalledNamesInAnyLetterCase)
{
    ASSERT_TRUE(QFile::rename(game.modModel("w_knifet.mdl"), game.M() + "models/W_KnifeT.MDL"));
    ASSERT_TRUE(QDir().rename(game.M() + "sound/ithaca", game.M() + "sound/Ithaca"));
    ASSERT_TRUE(QDir().rename(game.M() + "models", game.M() + "Models"));

    const auto r = runTool(kTool, {P, game.M()});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    // The default set takes the game's lower-case names, whatever the installed case.
    EXPECT_EQ(readFile(P + "knife/VTM Default/w_knifet.mdl"), readFile(game.M() + "Models/W_KnifeT.MDL"));
    EXPECT_EQ(readFile(P + "shotgun/VTM Default/sound/fire.wav"), readFile(game.M() + "sound/Ithaca/fire.wav"));
    EXPECT_EQ(QDir(P + "knife/VTM Default").entryList(QDir::Files).filter("knifet", Qt::CaseInsensitive),
              QStringList{"w_knifet.mdl"});
}

TEST_F(DefaultsTool, KeepsFilesAlreadyThereUnlessToldToReplace)
{
    writeFile(P, "knife/VTM Default/v_knife.mdl", "mine", kBaseTime);
    writeFile(P, "beretta/VTM Default/sound/FIRE.WAV", "mine too", kBaseTime);

    auto r = runTool(kTool, {P, game.M()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(readFile(P + "knife/VTM Default/v_knife.mdl"), QByteArray("mine"));
    EXPECT_EQ(readFile(P + "beretta/VTM Default/sound/FIRE.WAV"), QByteArray("mine too"));
    EXPECT_FALSE(exists(P + "beretta/VTM Default/sound/fire.wav"));
    EXPECT_TRUE(r.out.contains("kept     knife/VTM Default/v_knife.mdl"));
    EXPECT_TRUE(r.out.contains("kept     beretta/VTM Default/sound/fire.wav"));
    EXPECT_TRUE(r.out.contains("65 copied, 2 kept, 0 missing"));

    r = runTool(kTool, {"--replace", P, game.M()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(readFile(P + "knife/VTM Default/v_knife.mdl"), readFile(game.modModel("v_knife.mdl")));
    // Replaced under the name it is stored as, never beside it.
    EXPECT_EQ(readFile(P + "beretta/VTM Default/sound/FIRE.WAV"), readFile(game.M() + "sound/beretta/fire.wav"));
    EXPECT_FALSE(exists(P + "beretta/VTM Default/sound/fire.wav"));
    EXPECT_TRUE(r.out.contains("67 copied, 0 kept, 0 missing"));
}

TEST_F(DefaultsTool, ListsMissingFilesAndFails)
{
    ASSERT_TRUE(QFile::remove(game.modModel("p_knife_nv.mdl")));
    ASSERT_TRUE(QFile::remove(game.M() + "sound/m4/sl_fire.wav"));

    const auto r = runTool(kTool, {P, game.M()});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("missing  " + game.M() + "models/p_knife_nv.mdl"));
    EXPECT_TRUE(r.out.contains("missing  " + game.M() + "sound/m4/sl_fire.wav"));
    EXPECT_TRUE(r.out.contains("65 copied, 0 kept, 2 missing"));
    // Everything that was there is copied all the same.
    EXPECT_TRUE(exists(P + "knife/VTM Default/v_knife.mdl"));
    EXPECT_TRUE(exists(P + "m4/VTM Default/sound/fire.wav"));
    EXPECT_FALSE(exists(P + "knife/VTM Default/p_knife_nv.mdl"));
}

TEST_F(DefaultsTool, UsageErrors)
{
    const QString missing = fresh.root() + "nowhere";
    const QList<QStringList> cases = {
        {},
        {P},
        {P, game.M(), game.M()},
        {"--force", P, game.M()},
        {missing, game.M()},
        {P, missing},
    };
    for (const QStringList &args : cases) {
        const auto r = runTool(kTool, args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage: kitrack-defaults")) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_TRUE(QDir(P).isEmpty());

    const auto help = runTool(kTool, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("usage: kitrack-defaults [--replace] <program folder> [<mod folder>]"));
    EXPECT_TRUE(help.out.contains("--replace"));
}

TEST_F(DefaultsTool, TakesRelativeFoldersWithoutTrailingSeparators)
{
    const auto r = runTool(kTool, {"kitrack", "game/vantor"}, fresh.root());
    // The fresh installation's mod folder is empty: everything is missing, nothing is made.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("0 copied, 0 kept, 67 missing"));

    const auto ok = runTool(kTool, {".", QDir(fresh.P()).relativeFilePath(game.M())}, fresh.P());
    EXPECT_EQ(ok.code, 0) << ok.out.toStdString();
    EXPECT_TRUE(exists(P + "m4/VTM Default/v_m4.mdl"));
}

TEST_F(DefaultsTool, WithoutAModFolderUsesTheOneFoundBelowTheHomeFolder)
{
    // None: the places it looked in are listed, nothing is copied.
    auto r = runTool(kTool, {P});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("no mod folder found below " + QDir::cleanPath(home))) << r.err.toStdString();
    for (const char *place : {"~/.wine/drive_c", "~/.local/share/wineprefixes/*/drive_c", "~/.var/app/*/data/Steam"})
        EXPECT_TRUE(r.err.contains(place)) << place << "\n" << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(allFiles(P).isEmpty());

    // One, in a Wine prefix: it is used.
    const QString wine = gameBelowHome(".wine/drive_c/Program Files/Game/vantor");
    r = runTool(kTool, {P});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("mod folder " + wine + "  (the one found below")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("67 copied, 0 kept, 0 missing")) << r.out.toStdString();
    EXPECT_EQ(readFile(P + "knife/VTM Default/v_knife.mdl"), readFile(wine + "/models/v_knife.mdl"));

    // Two: both are listed and the player names one.
    const QString other = gameBelowHome("Games/Other/vantor");
    r = runTool(kTool, {"--replace", P});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("2 mod folders found")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("  " + wine + "\n  " + other + "\n")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}
