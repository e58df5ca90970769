// The demo installation that scripts/demo starts the program on.
#include "run_tool.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "model/model_file.h"
#include "model/pose.h"
#include "platform/delay.h"
#include "settings/settings.h"
#include "startup/sequence.h"
#include "state/board.h"
#include "support/first_run_files.h"
#include "support/scripted_dialogs.h"
#include "support/tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::tree;
using kt::test::runTool;

namespace {

const QString kTool = QStringLiteral(KITRACK_DEMO_TREE_EXE);

// A playable PCM WAVE file: RIFF header, format chunk, and as many data bytes as it says.
bool isWave(const QByteArray &w)
{
    if (w.size() < 44 || !w.startsWith("RIFF") || w.mid(8, 8) != "WAVEfmt " || w.mid(36, 4) != "data")
        return false;
    const quint32 dataSize = qFromLittleEndian<quint32>(w.constData() + 40);
    return qFromLittleEndian<quint16>(w.constData() + 20) == 1 && dataSize > 0 && 44 + dataSize <= quint32(w.size());
}

// Whether `file` is the textures companion of a model beside it ("w_knifeT.mdl" beside
// "w_knife.mdl").
bool isCompanion(const QString &path)
{
    const QFileInfo f(path);
    if (!f.fileName().endsWith("t.mdl", Qt::CaseInsensitive))
        return false;
    const QString model = f.fileName().chopped(5) + ".mdl";
    for (const QString &other : f.dir().entryList(QDir::Files))
        if (other.compare(model, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool hasCompanion(const QString &path)
{
    const QFileInfo f(path);
    const QString companion = f.fileName().chopped(4) + "t.mdl";
    for (const QString &other : f.dir().entryList(QDir::Files))
        if (other.compare(companion, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The mean colour of a texture's opaque texels.
std::array<double, 3> meanColour(const model::Texture &t)
{
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    const QByteArray rgba = model::texturePixels(t).rgba;
    for (qsizetype i = 0; i + 3 < rgba.size(); i += 4) {
        if (quint8(rgba[i + 3]) == 0)
            continue;
        for (int c = 0; c < 3; ++c)
            sum[c] += quint8(rgba[i + c]);
        ++n;
    }
    for (double &c : sum)
        c /= qMax(1, n);
    return sum;
}

// Corner positions of the model's batches posed by `bones`.
QList<float> posedCorners(const model::Model &m, const QList<model::BoneMatrix> &bones)
{
    QList<model::Batch> batches;
    model::poseVertices(m, bones, batches);
    QList<float> out;
    for (const model::Batch &b : batches)
        out.append(b.vertices);
    return out;
}

float largestDifference(const QList<float> &a, const QList<float> &b)
{
    float d = a.size() == b.size() ? 0.0f : 1e9f;
    for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i)
        d = qMax(d, std::fabs(a[i] - b[i]));
    return d;
}

// The start-up window's side of start-up, doing nothing.
class NoWindows : public StartupWindows {
public:
    void startFirstRun() override {}
    void reportCorruptSettings() override {}
    void showMainWindow() override { shown = true; }
    void hideStartupWindow() override {}
    bool shown = false;
};

}  // namespace

class DemoTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        const QString base = withTrailingSep(tmp.path());
        // The program is given through a link, as a build tree may hold it.
        writeFile(base, "build/kitrack.real", "#!/bin/sh\necho stand-in program\n");
        ASSERT_TRUE(QFile::link(base + "build/kitrack.real", base + "build/kitrack"));
        program = base + "build/kitrack";
        writeFile(base, "build/readme.txt", "the readme\n");
        readme = base + "build/readme.txt";
        root = base + "demo/";
        P = root + "kitrack/";
        M = root + "game/vantor/";
    }
    test::ToolRun layOut(const QStringList &extra = {})
    {
        return runTool(kTool, extra + QStringList{"--program", program, "--readme", readme, "--desktop",
                                                  KITRACK_DESKTOP_BUILT, root});
    }
    QTemporaryDir tmp;
    QString program, readme, root, P, M;
};

TEST_F(DemoTree, StartsNormallyWithEveryKindOfLabel)
{
    const auto r = layOut();
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(P) && r.out.contains(M));

    // A copy of the program, not a link: the program takes its folder from its real path.
    const QFileInfo copy(P + "kitrack");
    EXPECT_FALSE(copy.isSymLink());
    EXPECT_TRUE(copy.isExecutable());
    EXPECT_EQ(readFile(P + "kitrack"), readFile(program));
    EXPECT_EQ(readFile(P + "readme.txt"), readFile(readme));
    // The desktop files as in an installation: the icon the menu entry names is there.
    for (const char *file : {".svg", ".desktop", ".metainfo.xml", "-256.png"})
        EXPECT_EQ(readFile(P + "desktop/org.vtmkitrack.Kitrack" + file),
                  readFile(QStringLiteral(KITRACK_DESKTOP_BUILT "/org.vtmkitrack.Kitrack") + file))
            << file;

    // Settings that make for a normal start on the demo's mod folder.
    const LoadResult ini = readIniFile(P);
    ASSERT_EQ(ini.status, LoadStatus::Loaded);
    EXPECT_EQ(ini.settings.modFolder, M);
    EXPECT_TRUE(ini.settings.spritesOn());
    EXPECT_TRUE(QFileInfo(M).isAbsolute());
    for (const char *sub : {"models", "sound", "sprites"})
        EXPECT_TRUE(QFileInfo(M + sub).isDir()) << sub;

    // Complete default sets.
    for (const BackupGroup &g : backupGroups())
        for (const QString &f : g.files) {
            const QString file = paths::defaultSetDir(P, g.classFolder) + (f.endsWith(".wav") ? "sound/" : "") + f;
            ASSERT_TRUE(exists(file)) << file.toStdString();
            if (f.endsWith(".wav")) {
                EXPECT_TRUE(isWave(readFile(file))) << file.toStdString();
            }
        }

    // Sample sets, with sounds that play and sprites.
    EXPECT_TRUE(exists(P + "m4/Desert Tan/v_m4.mdl"));
    EXPECT_TRUE(exists(P + "m4/Desert Tan/sprites/weapon_m4.txt"));
    EXPECT_TRUE(exists(P + "m4/Desert Tan/sprites/w_m4.spr"));
    int setSounds = 0;
    for (const QString &folder : classFolders())
        for (const QString &set : QDir(P + folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &f : QDir(P + folder + "/" + set + "/sound").entryList(QDir::Files)) {
                EXPECT_TRUE(isWave(readFile(P + folder + "/" + set + "/sound/" + f))) << set.toStdString();
                if (set != kDefaultSetName)
                    ++setSounds;
            }
    EXPECT_GE(setSounds, 3);

    // What the program shows at its start, from its own scans: the knife's view model
    // from the set "Bowie" in blue, its world model red "Unknown", every other slot the
    // standard file in green.
    Board board;
    test::ScriptedDialogs dialogs;
    Session session;
    session.board = &board;
    session.dialogs = &dialogs;
    NoWindows windows;
    setDelayScale(0.001);
    runStartup(session, windows, P.chopped(1));
    setDelayScale(1.0);
    ASSERT_TRUE(windows.shown);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    for (const Slot &slot : allSlots()) {
        const QString name = slot.labelName();
        if (name == "cur_vknife") {
            EXPECT_EQ(board.caption(slot.index), "Bowie");
            EXPECT_EQ(board.colour(slot.index), LabelColour::Blue);
        } else if (name == "cur_wknife") {
            EXPECT_EQ(board.caption(slot.index), "Unknown");
            EXPECT_EQ(board.colour(slot.index), LabelColour::Red);
        } else {
            EXPECT_EQ(board.caption(slot.index), "VTM Default") << name.toStdString();
            EXPECT_EQ(board.colour(slot.index), LabelColour::Green) << name.toStdString();
        }
    }
    // Stand-in model files differ in size from each other, so a label depends on the
    // right file.
    QSet<qint64> modelSizes;
    for (const Slot &slot : allSlots())
        if (!slot.isSound())
            modelSizes.insert(sizeOf(M + test::installedRel(slot.cls->classFolder, slot.file)));
    EXPECT_EQ(modelSizes.size(), 43);
    // The game's HUD sprites are installed.
    for (const WeaponClass &c : classes()) {
        EXPECT_TRUE(exists(M + "sprites/" + c.spriteDescription));
        EXPECT_TRUE(exists(M + "sprites/" + c.spriteFile));
    }
}

TEST_F(DemoTree, StandInGameNotesHowItWasStarted)
{
    ASSERT_EQ(layOut().code, 0);
    const QString game = root + "game/" + kGameExecutable;
    EXPECT_TRUE(QFileInfo(game).isExecutable());
    EXPECT_FALSE(exists(root + "game/hl.log"));

    const auto first = runTool(game, {"-game", "vantor", "-console"}, root + "game");
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const auto second = runTool(game, {"+exec", "a b;c.cfg"}, M);
    ASSERT_EQ(second.code, 0);

    const QStringList lines = QString::fromLocal8Bit(readFile(root + "game/hl.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("folder: " + QDir(root + "game").canonicalPath() + " "));
    EXPECT_TRUE(lines[0].endsWith("arguments: [-game] [vantor] [-console]")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ")));
    // Arguments arrive whole, nothing in them is run.
    EXPECT_TRUE(lines[1].endsWith("arguments: [+exec] [a b;c.cfg]")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("folder: " + QDir(M).canonicalPath() + " "));
}

TEST_F(DemoTree, FirstRunHasNoSettingsAndThePlayersOwnFiles)
{
    ASSERT_EQ(layOut({"--first-run"}).code, 0);
    EXPECT_EQ(readIniFile(P).status, LoadStatus::Missing);
    EXPECT_TRUE(exists(P + "kitrack") && exists(P + "readme.txt"));
    EXPECT_TRUE(exists(P + "m4/Desert Tan/v_m4.mdl"));

    // Nothing installed is a default file: the first-run backup has something to save.
    int installed = 0;
    for (const BackupGroup &g : backupGroups())
        for (const QString &f : g.files) {
            const bool sound = f.endsWith(".wav");
            const QString inDefault = paths::defaultSetDir(P, g.classFolder) + (sound ? "sound/" : "") + f;
            ASSERT_TRUE(exists(inDefault));
            const QString there = sound ? paths::modSoundDir(M, soundFolderForClassFolder(g.classFolder)) + f
                                        : paths::modModelsDir(M) + f;
            if (!exists(there))
                continue;
            ++installed;
            EXPECT_NE(readFile(there), readFile(inDefault)) << there.toStdString();
        }
    EXPECT_GT(installed, 60);
    // A companion stored with a capital T, as many models ship it.
    EXPECT_TRUE(exists(M + "models/w_knifeT.mdl"));
    EXPECT_FALSE(exists(M + "models/w_knifet.mdl"));
}

TEST_F(DemoTree, KeepsAnExistingDemoUnlessReset)
{
    ASSERT_EQ(layOut().code, 0);
    writeFile(P, "knife/My set/v_knife.mdl", "the player's own");
    writeFile(P, "kitrack.ini", "[path=/elsewhere/]\r\n[sprites=0]\r\n[commandline=-dev]");
    writeFile(QFileInfo(program).symLinkTarget(), "", "#!/bin/sh\necho rebuilt\n");

    // Kept: the player's changes survive, the program and the readme are refreshed.
    auto r = layOut();
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("Kept"));
    EXPECT_TRUE(exists(P + "knife/My set/v_knife.mdl"));
    EXPECT_EQ(readIniFile(P).settings.commandLine, "-dev");
    EXPECT_EQ(readFile(P + "kitrack"), QByteArray("#!/bin/sh\necho rebuilt\n"));

    // Reset: laid out afresh.
    r = layOut({"--reset"});
    ASSERT_EQ(r.code, 0);
    EXPECT_FALSE(exists(P + "knife/My set"));
    EXPECT_EQ(readIniFile(P).settings.commandLine, kDefaultCommandLine);

    // --first-run always starts afresh too.
    ASSERT_EQ(layOut({"--first-run"}).code, 0);
    EXPECT_FALSE(exists(P + "kitrack.ini"));
}

TEST_F(DemoTree, NeverWipesAFolderThatIsNoDemo)
{
    writeFile(root, "precious.txt", "keep me");
    for (const QStringList &extra : {QStringList{}, QStringList{"--reset"}, QStringList{"--first-run"}}) {
        const auto r = layOut(extra);
        EXPECT_EQ(r.code, 2) << extra.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("not a demo installation"));
    }
    EXPECT_EQ(allFiles(root), QStringList{"precious.txt"});

    EXPECT_EQ(runTool(kTool, {root}).code, 2);
    EXPECT_EQ(runTool(kTool, {"--program", program, root}).code, 2);
}

// Every model file of the demo, in both of its layouts, is a real weapon model the
// program reads and shows: textured, its faces wound the way the format's front faces
// are, each set in colours of its own, and every view model with a swaying idle
// sequence and a recoil that returns to rest.
TEST(DemoTreeModels, EveryModelReadsAsATexturedWeapon)
{
    for (const QString &layout : {QString(), QStringLiteral("--first-run")}) {
        SCOPED_TRACE(layout.isEmpty() ? "normal layout" : "first-run layout");
        const PlayerRoot player;
        ASSERT_TRUE(player.isValid());
        const QString root = player.path() + "Kit Demo/";
        writeFile(player.base(), "kitrack", "#!/bin/sh\n");
        writeFile(player.base(), "readme.txt", "the readme\n");
        QStringList args{"--program", player.base() + "kitrack", "--readme", player.base() + "readme.txt", root};
        if (!layout.isEmpty())
            args.prepend(layout);
        const auto r = runTool(kTool, args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();

        int models = 0, viewModels = 0, masked = 0, fromCompanion = 0;
        // The mean colour of each set model's first texture, by its place below the
        // program folder.
        QMap<QString, std::array<double, 3>> setColours;
        for (const QString &rel : allFiles(root)) {
            if (!rel.endsWith(".mdl", Qt::CaseInsensitive))
                continue;
            const QString path = root + rel;
            if (isCompanion(path))
                continue;
            SCOPED_TRACE(rel.toStdString());
            const model::ReadResult read = model::loadModelFile(path);
            ASSERT_TRUE(read.model) << read.error.toStdString();
            const model::Model &m = *read.model;
            ++models;
            EXPECT_TRUE(m.note.isEmpty()) << m.note.toStdString();
            if (m.texturesFromCompanion)
                EXPECT_TRUE(hasCompanion(path));
            fromCompanion += m.texturesFromCompanion;

            int textured = 0;
            // Every part is a closed solid: wound clockwise as seen from outside, the
            // triangles enclose a negative volume.
            double volume = 0;
            for (const model::Batch &b : m.batches) {
                textured += b.texture >= 0 && b.triangleCount() > 0;
                // Clockwise as seen from outside: the corners' turn points inwards,
                // against the face's normal.
                for (qsizetype t = 0; t + 24 <= b.vertices.size(); t += 24) {
                    const float *v = b.vertices.constData() + t;
                    const float e1[3] = {v[8] - v[0], v[9] - v[1], v[10] - v[2]};
                    const float e2[3] = {v[16] - v[0], v[17] - v[1], v[18] - v[2]};
                    const float turn[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                           e1[0] * e2[1] - e1[1] * e2[0]};
                    ASSERT_LT(turn[0] * v[3] + turn[1] * v[4] + turn[2] * v[5], 0.0f) << "triangle " << t / 24;
                    volume += (double(v[0]) * (double(v[9]) * v[18] - double(v[10]) * v[17]) -
                               double(v[1]) * (double(v[8]) * v[18] - double(v[10]) * v[16]) +
                               double(v[2]) * (double(v[8]) * v[17] - double(v[9]) * v[16])) / 6;
                }
            }
            EXPECT_LT(volume, 0.0);
            EXPECT_GT(textured, 0);
            for (const model::Texture &t : m.textures)
                if (t.masked())
                    for (qsizetype i = 0; i < t.indices.size(); ++i)
                        if (quint8(t.indices[i]) == 255) {
                            ++masked;
                            break;
                        }

            ASSERT_FALSE(m.textures.isEmpty());
            if (rel.startsWith("kitrack/"))
                setColours[rel] = meanColour(m.textures[0]);

            if (!QFileInfo(path).fileName().startsWith("v_", Qt::CaseInsensitive))
                continue;
            ++viewModels;
            const int idle = model::idleSequence(m), fire = model::fireSequence(m);
            ASSERT_GE(idle, 0);
            ASSERT_GE(fire, 0);
            ASSERT_NE(idle, fire);
            const model::Sequence &i = m.sequences[idle], &f = m.sequences[fire];
            EXPECT_EQ(i.name, "idle");
            EXPECT_TRUE(f.name == "fire" || f.name == "shoot") << f.name.toStdString();
            EXPECT_TRUE(i.loops);
            EXPECT_FALSE(f.loops);
            EXPECT_GE(i.frames, 8);
            EXPECT_GE(f.frames, 4);
            EXPECT_GT(f.fps, i.fps);
            // The idle sways; the recoil moves the weapon and ends where it began.
            const QList<float> rest = posedCorners(m, model::poseBones(m, idle, 0));
            EXPECT_GT(largestDifference(rest, posedCorners(m, model::poseBones(m, idle, float(i.frames) / 4))), 0.05f);
            const QList<float> fired = posedCorners(m, model::poseBones(m, fire, 0));
            EXPECT_GT(largestDifference(fired, posedCorners(m, model::poseBones(m, fire, 1))), 0.5f);
            EXPECT_LT(largestDifference(fired, posedCorners(m, model::poseBones(m, fire, float(f.frames - 1)))), 1e-3f);
        }
        EXPECT_GE(models, 95);
        // "VTM Default" in grey and black; each sample set's models in colours of their
        // own, told apart from the standard ones.
        for (auto it = setColours.cbegin(); it != setColours.cend(); ++it) {
            const QStringList parts = it.key().split('/');  // kitrack/<class>/<set>/<file>
            ASSERT_EQ(parts.size(), 4);
            const auto &c = it.value();
            if (parts[2] == kDefaultSetName) {
                EXPECT_LT(std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}), 8.0) << it.key().toStdString();
                continue;
            }
            const QString standard = "kitrack/" + parts[1] + "/" + kDefaultSetName + "/" + parts[3];
            ASSERT_TRUE(setColours.contains(standard)) << standard.toStdString();
            const auto &d = setColours[standard];
            EXPECT_GT(std::hypot(c[0] - d[0], c[1] - d[1], c[2] - d[2]), 30.0) << it.key().toStdString();
        }
        EXPECT_GE(viewModels, 15);
        EXPECT_GT(masked, 0);
        EXPECT_GT(fromCompanion, 0);
    }
}
