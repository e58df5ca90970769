// Where players keep the game and the program: look-up, listing, copy and detection
// on the path shapes of real installations.

#include "catalogue/paths.h"
#include "platform/files.h"
#include "startup/detection.h"
#include "startup/lists.h"
#include "startup/model_scan.h"
#include "startup/sound_scan.h"
#include "state/board.h"
#include "state/session.h"
#include "support/scripted_dialogs.h"
#include "support/tree.h"
#include "startup/sequence.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kt;
using namespace kt::tree;

namespace {

// Set in the copy of this test that runs as an unprivileged user: the root to check.
const char *const kRootVariable = "KITRACK_SHAPE_ROOT";
constexpr uid_t kNobody = 65534;

struct Shape {
    const char *name;
    QString rel;         // the root below the temporary folder
    bool link = false;   // "link" leads to the folder "real place"
    bool locked = false; // "locked" may be entered but not listed
    bool upper = false;  // the mod folder's MODELS/ and Sound/M4/ in upper case
};

void PrintTo(const Shape &s, std::ostream *os) { *os << s.name; }

QString modelsDir(bool upper) { return upper ? "MODELS/" : "models/"; }
QString m4SoundDir(bool upper) { return upper ? "Sound/M4/" : "sound/m4/"; }

void build(const QString &root, bool upper)
{
    Installation inst(root);
    inst.addDefaultSets();
    inst.installDefaults();
    inst.addSet("m4", "mac-10", {"v_m4.mdl", "sound/fire.wav"});
    inst.installFromSet("m4", "mac-10", "v_m4.mdl", "models/v_m4.mdl");
    if (upper) {
        ASSERT_TRUE(QDir(inst.M()).rename("models", "MODELS"));
        ASSERT_TRUE(QDir(inst.M()).rename("sound/m4", "sound/M4"));
        ASSERT_TRUE(QDir(inst.M()).rename("sound", "Sound"));
    }
}

// What the program does with an installation at `root`, by the names the game uses.
void check(const QString &root, bool upper)
{
    const QString P = root + "kitrack/", M = root + "game/vantor/";
    for (int cached = 0; cached < 2; ++cached) {
        SCOPED_TRACE(cached ? "with the listing cache" : "without the listing cache");
        std::optional<fs::ListingCache> cache;
        if (cached)
            cache.emplace();
        EXPECT_EQ(fs::resolve(M + "models/V_M4.mdl"), M + modelsDir(upper) + "v_m4.mdl");
        EXPECT_EQ(fs::storedName(M + "models/v_m4.mdl", fs::Filter::Normal), "v_m4.mdl");
        const auto facts = fs::fileFacts(M + "sound/m4/fire.wav");
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->storedName, "fire.wav");
        EXPECT_TRUE(fs::isDir(P + "M4/Mac-10"));
        QStringList sets = fs::list(P + "m4", fs::Filter::Directory);
        sets.sort();
        EXPECT_EQ(sets, QStringList({"VTM Default", "mac-10"}));
    }

    // Start-up's scans and detection.
    Board board;
    test::ScriptedDialogs dialogs;
    Session s;
    s.programFolder = P;
    s.settings.modFolder = M;
    s.board = &board;
    s.dialogs = &dialogs;
    colourLabelsGreen(board);
    offerDefaultEntries(board);
    scanAndDetect(s);
    EXPECT_EQ(board.caption(board.slotOfLabel("cur_vm4")), "mac-10");
    EXPECT_EQ(board.colour(board.slotOfLabel("cur_vm4")), LabelColour::Blue);
    EXPECT_EQ(board.caption(board.slotOfLabel("cur_sm4")), kDefaultCaption);
    EXPECT_EQ(board.colour(board.slotOfLabel("cur_vknife")), LabelColour::Green);
    EXPECT_TRUE(board.entries(board.slotOfLabel("cur_sm4")).contains("mac-10"));

    // A copy by the game's names replaces the installed file where it is stored.
    const QString set = P + "m4/mac-10/";
    ASSERT_TRUE(fs::copy(set + "sound/fire.wav", M + "sound/m4/fire.wav").ok());
    EXPECT_EQ(allFiles(M + m4SoundDir(upper)), QStringList({"fire.wav", "sl_fire.wav"}));
    EXPECT_EQ(readFile(M + m4SoundDir(upper) + "fire.wav"), readFile(set + "sound/fire.wav"));
    EXPECT_EQ(QDir(M).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({modelsDir(upper).chopped(1),
                                                                                 upper ? "Sound" : "sound", "sprites"}));
}

void chmodOrFail(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Gives `folder` and everything below it to the unprivileged user.
void giveAway(const QString &folder)
{
    QProcess chown;
    chown.start("chown", {"-R", QString("%1:%1").arg(kNobody), folder});
    ASSERT_TRUE(chown.waitForFinished() && chown.exitCode() == 0);
}

class PathShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(PathShapes, LookUpListingCopyAndDetection)
{
    const Shape &shape = GetParam();
    if (qEnvironmentVariableIsSet(kRootVariable)) {  // the unprivileged copy
        check(qEnvironmentVariable(kRootVariable), shape.upper);
        return;
    }
    PlayerRoot temp;
    const QString base = temp.base();
    if (shape.link) {
        makeDirs(base, "real place");
        ASSERT_TRUE(QFile::link(base + "real place", base + "link"));
    }
    const QString root = base + shape.rel;
    build(root, shape.upper);
    if (!shape.locked) {
        check(root, shape.upper);
        return;
    }

    const QString locked = base + "locked";
    if (::geteuid() != 0) {
        // Nobody may list it, its owner included; everyone may still pass through.
        chmodOrFail(locked, 0111);
        check(root, shape.upper);
        chmodOrFail(locked, 0755);
        return;
    }
    // The administrator lists any folder: the same test runs again as an ordinary user.
    giveAway(root);
    chmodOrFail(base, 0711);
    chmodOrFail(locked, 0711);
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kRootVariable, root);
    env.insert("HOME", root);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", QFile::symLinkTarget("/proc/self/exe"),
                            QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Installations, PathShapes,
    ::testing::Values(Shape{"DotFolderAbove", ".local/share/Games/"}, Shape{"Blank", "My Games/"},
                      Shape{"BeyondAscii", QString::fromUtf8("Spiele für Jörg/ゲーム/")},
                      Shape{"ThroughASymlink", "link/.games/", true},
                      Shape{"ParentThatCannotBeListed", "locked/inside/", false, true},
                      Shape{"UpperCaseFolders", kPlayerRootPath, false, false, true}),
    [](const ::testing::TestParamInfo<Shape> &i) { return std::string(i.param.name); });

}  // namespace
