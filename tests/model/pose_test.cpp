// Posing models by their own animations: the first frame of the idle sequence shown as
// read, any frame posed later, animations files beside the model, and damaged
// animation data. The models are written by the tests' own writer.
#include "model/model_file.h"
#include "model/pose.h"
#include "model/studio_model.h"
#include "support/model_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace kt::model;
using namespace kt::test;

namespace {

constexpr float kPi = 3.14159265358979323846f;

std::shared_ptr<const Model> readOrFail(const MdlFiles &f, const QList<GroupFile> &groups = {})
{
    const ReadResult r = readModel(f.model, nullptr, groups);
    EXPECT_TRUE(r.model) << r.error.toStdString();
    return r.model;
}

QList<GroupFile> groupsOf(const MdlFiles &f)
{
    QList<GroupFile> groups;
    for (int g = 0; g < f.groups.size(); ++g)
        groups.append({QStringLiteral("v_box%1.mdl").arg(g + 1, 2, 10, QLatin1Char('0')), f.groups[g], {}});
    return groups;
}

void expectBounds(const Model &m, Vec3 lo, Vec3 hi)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(m.minimum[i], lo[i], 1e-3) << "axis " << i;
        EXPECT_NEAR(m.maximum[i], hi[i], 1e-3) << "axis " << i;
    }
}

// The highest z of any corner, and the corner's position at `index` of batch 0.
float topOf(const QList<Batch> &batches)
{
    float top = -1e30f;
    for (const Batch &b : batches)
        for (qsizetype i = 2; i < b.vertices.size(); i += 8)
            top = std::max(top, b.vertices[i]);
    return top;
}

}  // namespace

TEST(ModelPose, ShownInTheFirstFrameOfTheIdleSequence)
{
    const auto m = readOrFail(writeMdl(animatedBox()));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->sequences.size(), 3);
    const Sequence &idle = m->sequences[1];
    EXPECT_EQ(idle.name, "Idle1");
    EXPECT_FLOAT_EQ(idle.fps, 10);
    EXPECT_EQ(idle.frames, 4);
    EXPECT_EQ(idle.activity, 2);
    EXPECT_TRUE(idle.loops);
    EXPECT_FALSE(m->sequences[0].loops);
    EXPECT_EQ(idle.group, 0);
    EXPECT_TRUE(idle.available);
    EXPECT_EQ(idle.maximum, (Vec3{20, 20, 20}));
    ASSERT_EQ(m->skeleton.size(), 2);
    EXPECT_EQ(m->skeleton[1].name, "lid");
    EXPECT_EQ(m->skeleton[1].parent, 0);
    EXPECT_FLOAT_EQ(m->skeleton[1].value[2], 3);
    EXPECT_FLOAT_EQ(m->skeleton[1].scale[5], kAngleStep);

    // The idle sequence is the second; its first frame lifts the lid 40 units.
    EXPECT_EQ(m->shownSequence, 1);
    expectBounds(*m, {-10, -6, -3}, {10, 6, 43});
    EXPECT_NEAR(topOf(m->batches), 43, 1e-3);
    // The same triangles, still 12 of them on their texture.
    ASSERT_EQ(m->batches.size(), 1);
    EXPECT_EQ(m->batches[0].triangleCount(), 12);
    EXPECT_GT(m->memoryBytes(), writeMdl(animatedBox()).model.size() / 2);
}

// The reference pose posed again from what the batches keep gives back the vertices the
// reader made, for models without animations: strips, fans, several parts and bones.
TEST(ModelPose, ModelsWithoutAnimationsKeepTheReferencePose)
{
    MdlShape turned = twoBodyParts();
    turned.bones[0].angles = {0.3f, -0.2f, 1.1f};
    turned.bones[1].angles = {0, 0.5f, 0};
    for (const MdlShape &shape : {texturedBox(), fanAndStrip(), turned}) {
        const auto m = readOrFail(writeMdl(shape));
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->sequences.isEmpty());
        EXPECT_EQ(m->shownSequence, -1);
        EXPECT_EQ(idleSequence(*m), -1);
        EXPECT_EQ(fireSequence(*m), -1);
        QList<Batch> posed;
        poseVertices(*m, poseBones(*m, -1, 0), posed);
        ASSERT_EQ(posed.size(), m->batches.size());
        for (qsizetype b = 0; b < posed.size(); ++b) {
            EXPECT_EQ(posed[b].texture, m->batches[b].texture);
            ASSERT_EQ(posed[b].vertices.size(), m->batches[b].vertices.size());
            for (qsizetype i = 0; i < posed[b].vertices.size(); ++i)
                ASSERT_NEAR(posed[b].vertices[i], m->batches[b].vertices[i], 1e-4)
                    << shape.name.toStdString() << " batch " << b << " float " << i;
        }
    }
}

// The root's place along x and the lid's height in frames of each sequence: whole and
// fractional frames, a looping sequence running over its end into frame 0, another
// holding its last frame.
TEST(ModelPose, FramesBetweenWrapAndHold)
{
    const auto m = readOrFail(writeMdl(animatedBox()));
    ASSERT_TRUE(m);
    const struct {
        int sequence;
        float frame;
        float rootX, lidZ;
    } cases[] = {
        {0, 0, 0, 3},    {0, 1.5f, 15, 3}, {0, 2, 20, 3},  {0, 7, 20, 3},  // "draw" holds its last frame
        {0, -3, 0, 3},   {1, 0, 0, 43},    {1, 2.25f, 9, 43},               // "Idle1" loops
        {1, 3.5f, 6, 43}, {1, 4, 0, 43},   {1, 5, 4, 43},   {1, -1, 12, 43},
        {9, 1, 0, 3},    {-1, 1, 0, 3},                                      // no such sequence
    };
    for (const auto &c : cases) {
        const QList<BoneMatrix> bones = poseBones(*m, c.sequence, c.frame);
        ASSERT_EQ(bones.size(), 2);
        EXPECT_NEAR(bones[0][0][3], c.rootX, 1e-3) << "sequence " << c.sequence << " frame " << c.frame;
        EXPECT_NEAR(bones[1][2][3], c.lidZ, 1e-3) << "sequence " << c.sequence << " frame " << c.frame;
        // The lid hangs on the root: it moves with it.
        EXPECT_NEAR(bones[1][0][3], c.rootX, 1e-3) << "sequence " << c.sequence << " frame " << c.frame;
    }
}

// Between two frames rotations turn along the shorter way at an even pace (a blend of
// the two matrices would shrink the model instead).
TEST(ModelPose, RotationsBetweenFramesTurnTheShorterWay)
{
    const auto m = readOrFail(writeMdl(animatedBox()));
    ASSERT_TRUE(m);
    const int shoot = fireSequence(*m);
    ASSERT_EQ(shoot, 2);
    const QList<BoneMatrix> half = poseBones(*m, shoot, 0.5f);
    EXPECT_NEAR(half[0][0][0], std::cos(kPi / 4), 1e-3);
    EXPECT_NEAR(half[0][1][0], std::sin(kPi / 4), 1e-3);
    const QList<BoneMatrix> end = poseBones(*m, shoot, 1);
    EXPECT_NEAR(end[0][1][0], 1, 1e-3);

    // The corner (10, 6, -3) turned an eighth of a turn about z; normals keep length 1.
    QList<Batch> posed;
    poseVertices(*m, half, posed);
    bool found = false;
    const QList<float> &v = posed[0].vertices;
    for (qsizetype i = 0; i < v.size(); i += 8) {
        EXPECT_NEAR(std::hypot(v[i + 3], v[i + 4], v[i + 5]), 1, 1e-4);
        if (std::abs(v[i + 2] + 3) < 1e-3 && std::abs(v[i] - 4 * std::sqrt(0.5f)) < 1e-3 &&
            std::abs(v[i + 1] - 16 * std::sqrt(0.5f)) < 1e-3)
            found = true;
    }
    EXPECT_TRUE(found);

    // From just short of a half turn one way to just short of it the other: the short
    // way passes through the half turn, not through no turn at all.
    MdlShape across = animatedBox();
    across.sequences[2].frames[0] = {{0, 0, 0, 0, 0, 3.0f}, {0, 0, 0, 0, 0, -3.0f}};
    const auto a = readOrFail(writeMdl(across));
    ASSERT_TRUE(a);
    const QList<BoneMatrix> middle = poseBones(*a, 2, 0.5f);
    EXPECT_NEAR(middle[0][0][0], -1, 1e-3);
    EXPECT_NEAR(middle[0][1][0], 0, 1e-3);
}

TEST(ModelPose, PosingAgainReusesItsStorageAndLeavesTheModelAlone)
{
    const auto m = readOrFail(writeMdl(animatedBox()));
    ASSERT_TRUE(m);
    const QList<float> shown = m->batches[0].vertices;
    QList<Batch> out;
    poseVertices(*m, poseBones(*m, 0, 2), out);  // "draw" at its end: 20 along x
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].texture, 0);
    ASSERT_EQ(out[0].vertices.size(), shown.size());
    for (qsizetype i = 0; i < shown.size(); i += 8) {
        EXPECT_NEAR(out[0].vertices[i], m->batches[0].vertices[i] + 20, 1e-3);
        EXPECT_EQ(out[0].vertices[i + 6], shown[i + 6]);  // texture coordinates kept
    }
    const float *storage = out[0].vertices.constData();
    poseVertices(*m, poseBones(*m, 1, 1), out);
    EXPECT_EQ(out[0].vertices.constData(), storage);
    EXPECT_NEAR(topOf(out), 43, 1e-3);
    // The model's own vertices are still its idle pose.
    EXPECT_EQ(m->batches[0].vertices, shown);
    EXPECT_NE(m->batches[0].vertices.constData(), storage);
}

TEST(ModelPose, IdleAndFireSequencesByName)
{
    const struct {
        QStringList names;
        int idle, fire;
    } cases[] = {
        {{"draw", "Idle1", "shoot"}, 1, 2},
        {{"reload", "FIRE2", "idle"}, 2, 1},
        {{"IDLE_long", "attack1"}, 0, 1},
        {{"deploy", "walk_idle", "holster"}, 0, 0},  // "idle" must begin the name
        {{"shoot_empty", "Attack"}, 0, 0},
        {{}, -1, -1},
    };
    for (const auto &c : cases) {
        Model m;
        for (const QString &n : c.names)
            m.sequences.append(Sequence{n});
        EXPECT_EQ(idleSequence(m), c.idle) << c.names.join(',').toStdString();
        EXPECT_EQ(fireSequence(m), c.fire) << c.names.join(',').toStdString();
    }
}

TEST(ModelPose, AnimationsFileBesideTheModel)
{
    const QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = tmp.path() + "/home/.wine/drive_c/Program Files/Game/vantor/models";
    const QString path = writeMdlFiles(folder, "v_box.mdl", animatedBoxWithAnimationsFile());
    ASSERT_TRUE(QFile::exists(folder + "/v_box01.mdl"));
    const ReadResult r = loadModelFile(path);
    ASSERT_TRUE(r.model) << r.error.toStdString();
    EXPECT_EQ(r.model->sequenceGroups, 2);
    EXPECT_EQ(r.model->sequences[1].group, 1);
    EXPECT_TRUE(r.model->sequences[1].available);
    EXPECT_TRUE(r.model->note.isEmpty()) << r.model->note.toStdString();
    expectBounds(*r.model, {-10, -6, -3}, {10, 6, 43});
    EXPECT_NEAR(poseBones(*r.model, 2, 1)[0][1][0], 1, 1e-3);  // "shoot" from the file

    // Found without regard to letter case.
    ASSERT_TRUE(QFile::rename(folder + "/v_box01.mdl", folder + "/V_BOX01.MDL"));
    const ReadResult anyCase = loadModelFile(path);
    ASSERT_TRUE(anyCase.model);
    EXPECT_TRUE(anyCase.model->sequences[1].available);

    // Missing: the model shows in its reference pose and says why.
    ASSERT_TRUE(QFile::remove(folder + "/V_BOX01.MDL"));
    const ReadResult missing = loadModelFile(path);
    ASSERT_TRUE(missing.model) << missing.error.toStdString();
    EXPECT_TRUE(missing.model->sequences[0].available);
    EXPECT_FALSE(missing.model->sequences[1].available);
    EXPECT_FALSE(missing.model->sequences[2].available);
    EXPECT_EQ(missing.model->shownSequence, 1);
    expectBounds(*missing.model, {-10, -6, -3}, {10, 6, 3});
    EXPECT_EQ(missing.model->note,
              "the animations file v_box01.mdl is missing: its sequences Idle1, shoot cannot be played");
    EXPECT_NEAR(poseBones(*missing.model, 1, 0)[1][2][3], 3, 1e-4);  // the reference pose
    EXPECT_NEAR(poseBones(*missing.model, 0, 2)[0][0][3], 20, 1e-3);  // "draw" still plays

    // A file of that name that holds no animations: the same, with its reason.
    QFile other(folder + "/v_box01.mdl");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(writeMdl(texturedBox()).model);
    other.close();
    const ReadResult wrong = loadModelFile(path);
    ASSERT_TRUE(wrong.model);
    EXPECT_FALSE(wrong.model->sequences[1].available);
    EXPECT_TRUE(wrong.model->note.contains("v_box01.mdl is not an animations file (it does not begin with IDSQ)"))
        << wrong.model->note.toStdString();
}

// Damage in the model's own animations fails the model in words; damage in an
// animations file leaves its sequences unavailable and says why in the note.
TEST(ModelPose, DamagedAnimationData)
{
    const MdlFiles good = writeMdl(animatedBox());
    ASSERT_TRUE(readOrFail(good));
    const qint32 size = qint32(good.model.size());
    const qint64 records = good.animation["draw.records"];
    const qint64 runs = good.animation["draw.runs"];
    const struct {
        const char *what;
        qint64 at;
        int bytes;  // 1, 2 or 4
        qint32 value;
        const char *reason;
    } model[] = {
        {"offset past the end", records, 2, 0xffff, "sequence 0 (draw), bone 0, runs outside the file"},
        {"run of no frames", runs + 1, 1, 0, "sequence 0 (draw), bone 0, has a run of no frames"},
        {"records past the end", good.fields["seq0.animindex"], 4, size - 10, "animation of sequence 0 (draw)"},
        {"records before the start", good.fields["seq0.animindex"], 4, -4, "animation of sequence 0 (draw)"},
        {"more frames than runs", good.fields["seq0.numframes"], 4, 1 << 30, "animation of sequence 0 (draw), bone 0"},
        {"no frames", good.fields["seq0.numframes"], 4, 0, "sequence 0 (draw) has 0 frames"},
        {"no blends", good.fields["seq1.numblends"], 4, 0, "sequence 1 (Idle1) has 0 blends"},
        {"no such group", good.fields["seq2.seqgroup"], 4, 3, "sequence 2 (shoot) is kept in sequence group 3 of 1"},
        {"sequence table", good.fields["header.numseq"], 4, 1 << 24, "sequence table"},
        {"group table", good.fields["header.seqgroupindex"], 4, size - 50, "sequence group table"},
    };
    for (const auto &c : model) {
        QByteArray bytes = good.model;
        if (c.bytes == 1)
            bytes[c.at] = char(c.value);
        else if (c.bytes == 2)
            qToLittleEndian<quint16>(quint16(c.value), bytes.data() + c.at);
        else
            qToLittleEndian<qint32>(c.value, bytes.data() + c.at);
        const ReadResult r = readModel(bytes);
        EXPECT_FALSE(r.model) << c.what;
        EXPECT_TRUE(r.error.contains("the model is damaged") && r.error.contains(c.reason))
            << c.what << ": " << r.error.toStdString();
    }

    const MdlFiles split = writeMdl(animatedBoxWithAnimationsFile());
    ASSERT_EQ(split.groups.size(), 1);
    const QByteArray &file = split.groups[0];
    QByteArray noFrames = file;
    noFrames[split.animation["Idle1.runs"] + 1] = 0;
    QByteArray farOffset = file;
    qToLittleEndian<quint16>(0xfff0, farOffset.data() + split.animation["shoot.records"] + 10);
    const struct {
        const char *what;
        QByteArray bytes;
        const char *reason;
    } group[] = {
        {"cut short", file.left(file.size() - 10), "v_box01.mdl is cut short: it has"},
        {"cut into its header", file.left(40), "v_box01.mdl is cut short: 40 bytes, less than its header"},
        {"run of no frames", noFrames, "v_box01.mdl is damaged: the animation of sequence 1 (Idle1), bone 0, has a run"},
        {"offset past the end", farOffset, "v_box01.mdl is damaged: the animation of sequence 2 (shoot), bone 0, runs"},
        {"a model, not animations", good.model, "v_box01.mdl is not an animations file"},
    };
    for (const auto &c : group) {
        const ReadResult r = readModel(split.model, nullptr, {{"v_box01.mdl", c.bytes, {}}});
        ASSERT_TRUE(r.model) << c.what << ": " << r.error.toStdString();
        EXPECT_TRUE(r.model->sequences[0].available) << c.what;
        EXPECT_FALSE(r.model->sequences[1].available) << c.what;
        EXPECT_TRUE(r.model->note.contains(c.reason)) << c.what << ": " << r.model->note.toStdString();
        expectBounds(*r.model, {-10, -6, -3}, {10, 6, 3});
    }
    // Without any animations file given, the name the model records for it is used.
    const ReadResult bare = readModel(split.model);
    ASSERT_TRUE(bare.model);
    EXPECT_TRUE(bare.model->note.startsWith("the animations file v_box01.mdl is missing")) << bare.model->note.toStdString();
    EXPECT_TRUE(readOrFail(split, groupsOf(split))->sequences[2].available);
}

TEST(ModelPose, CacheReadsAgainWhenTheAnimationsFileChanges)
{
    const QTemporaryDir tmp;
    const QString folder = tmp.path() + "/home/.wine/drive_c/Program Files/Game";
    const QString path = writeMdlFiles(folder, "v_box.mdl", animatedBoxWithAnimationsFile());
    ModelCache cache;
    const ReadResult first = cache.load(path);
    ASSERT_TRUE(first.model);
    EXPECT_EQ(cache.load(path).model, first.model);
    // The animations file cut short, then whole again: each change is read.
    const QByteArray whole = writeMdl(animatedBoxWithAnimationsFile()).groups[0];
    const auto rewrite = [&](const QByteArray &bytes) {
        QFile group(folder + "/v_box01.mdl");
        ASSERT_TRUE(group.open(QIODevice::WriteOnly | QIODevice::Truncate));
        group.write(bytes);
    };
    rewrite(whole.left(whole.size() - 8));
    const ReadResult cut = cache.load(path);
    ASSERT_TRUE(cut.model);
    EXPECT_NE(cut.model, first.model);
    EXPECT_FALSE(cut.model->sequences[1].available);
    EXPECT_TRUE(cut.model->note.contains("cut short")) << cut.model->note.toStdString();
    EXPECT_EQ(cache.load(path).model, cut.model);
    rewrite(whole);
    const ReadResult again = cache.load(path);
    ASSERT_TRUE(again.model);
    EXPECT_TRUE(again.model->sequences[1].available) << again.model->note.toStdString();
    // And when it goes away.
    ASSERT_TRUE(QFile::remove(folder + "/v_box01.mdl"));
    const ReadResult third = cache.load(path);
    ASSERT_TRUE(third.model);
    EXPECT_FALSE(third.model->sequences[1].available);
}

// Channels may share their runs: a thousand bones whose every channel walks the same
// long chain would take long to check, and are refused instead.
TEST(ModelPose, SharedRunsTooLongToCheckAreRefused)
{
    MdlShape shape = animatedBox();
    for (int b = 2; b < 1000; ++b)
        shape.bones.append({QStringLiteral("b%1").arg(b), -1, {0, 0, 0}, {0, 0, 0}});
    // Values in pairs: a run of one value covering two frames each, 3,000 runs.
    MdlSequence chain{QStringLiteral("chain"), 30, false, 0, 0, {QList<MdlFrame>()}};
    for (int f = 0; f < 6000; ++f)
        chain.frames[0].append({float(f / 2 % 2) * kPositionStep, 0, 0, 0, 0, 0});
    shape.sequences = {chain};
    const MdlFiles f = writeMdl(shape);
    ASSERT_TRUE(readOrFail(f));
    QByteArray shared = f.model;
    const qint64 records = f.animation["chain.records"];
    const qint64 runs = f.animation["chain.runs"];
    for (int b = 0; b < 1000; ++b)
        for (int j = 0; j < 6; ++j)
            qToLittleEndian<quint16>(quint16(runs - records - 12 * b), shared.data() + records + 12 * b + 2 * j);
    const ReadResult r = readModel(shared);
    EXPECT_FALSE(r.model);
    EXPECT_TRUE(r.error.contains("too long to be read")) << r.error.toStdString();
}
