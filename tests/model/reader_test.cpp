// The model reader over models written by the tests' own writer, and over broken
// variants of them: every count and offset out of range, truncation at every section.
#include "model/model_file.h"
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

ReadResult read(const MdlFiles &f)
{
    return readModel(f.model, f.textures.isEmpty() ? nullptr : &f.textures);
}

// The RGBA colour of texture pixel (x, y).
std::array<int, 4> pixel(const Texture &t, int x, int y)
{
    const QByteArray rgba = texturePixels(t).rgba;
    const uchar *p = reinterpret_cast<const uchar *>(rgba.constData()) + 4 * (y * t.width + x);
    return {p[0], p[1], p[2], p[3]};
}

void expectBounds(const Model &m, Vec3 lo, Vec3 hi)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(m.minimum[i], lo[i], 1e-4) << "axis " << i;
        EXPECT_NEAR(m.maximum[i], hi[i], 1e-4) << "axis " << i;
    }
}

}  // namespace

TEST(ModelReader, TexturedBoxInReferencePose)
{
    const ReadResult r = read(writeMdl(texturedBox()));
    ASSERT_TRUE(r.model) << r.error.toStdString();
    const Model &m = *r.model;
    EXPECT_EQ(m.name, "box.mdl");
    EXPECT_EQ(m.bones, 2);
    EXPECT_EQ(m.bodyParts, 1);
    EXPECT_EQ(m.meshes, 1);
    EXPECT_EQ(m.triangles, 12);
    // The lid bone lifts the upper corners back to the top of the box.
    expectBounds(m, {-10, -6, -3}, {10, 6, 3});
    ASSERT_EQ(m.textures.size(), 1);
    const Texture &t = m.textures[0];
    EXPECT_EQ(t.width, 16);
    EXPECT_EQ(t.indices.size(), 16 * 16);
    EXPECT_EQ(texturePixels(t).rgba.size(), 16 * 16 * 4);
    EXPECT_EQ(pixel(t, 0, 0), (std::array<int, 4>{220, 20, 20, 255}));
    EXPECT_EQ(pixel(t, 15, 15), (std::array<int, 4>{20, 200, 20, 255}));
    ASSERT_EQ(m.batches.size(), 1);
    EXPECT_EQ(m.batches[0].texture, 0);
    EXPECT_EQ(m.batches[0].triangleCount(), 12);
    // Texture coordinates are fractions of the texture: 15 texels of 16.
    float maxS = 0;
    for (qsizetype i = 6; i < m.batches[0].vertices.size(); i += 8)
        maxS = std::max(maxS, m.batches[0].vertices[i]);
    EXPECT_FLOAT_EQ(maxS, 15.0f / 16);
}

TEST(ModelReader, BoneRotationTurnsTheVertices)
{
    MdlShape s = texturedBox();
    s.bones[0].angles = {0, 0, float(M_PI / 2)};  // a quarter turn about z swaps x and y
    const ReadResult r = read(writeMdl(s));
    ASSERT_TRUE(r.model) << r.error.toStdString();
    expectBounds(*r.model, {-6, -10, -3}, {6, 10, 3});
}

TEST(ModelReader, FanAndStripMakeTheirTriangles)
{
    const ReadResult r = read(writeMdl(fanAndStrip()));
    ASSERT_TRUE(r.model) << r.error.toStdString();
    EXPECT_EQ(r.model->triangles, 6);
    ASSERT_FALSE(r.model->batches.isEmpty());
    const QList<float> &v = r.model->batches[0].vertices;
    ASSERT_EQ(v.size(), 6 * 3 * 8);
    const auto corner = [&](int tri, int k) {
        const qsizetype at = (tri * 3 + k) * 8;
        return Vec3{v[at], v[at + 1], v[at + 2]};
    };
    // The fan's triangles all start at its first corner.
    for (int tri = 0; tri < 3; ++tri)
        EXPECT_EQ(corner(tri, 0), (Vec3{0, 0, 0}));
    EXPECT_EQ(corner(2, 2), (Vec3{-3, 3, 0}));
    // The strip's second triangle swaps its first two corners to keep the winding.
    EXPECT_EQ(corner(4, 0), (Vec3{2, 0, 1}));
    EXPECT_EQ(corner(4, 1), (Vec3{0, 2, 1}));
    EXPECT_EQ(corner(4, 2), (Vec3{2, 2, 1}));
}

TEST(ModelReader, BodyPartsShowTheirFirstChoiceEachWithItsTexture)
{
    const ReadResult r = read(writeMdl(twoBodyParts()));
    ASSERT_TRUE(r.model) << r.error.toStdString();
    EXPECT_EQ(r.model->bodyParts, 2);
    EXPECT_EQ(r.model->models, 3);
    EXPECT_EQ(r.model->triangles, 24);
    ASSERT_EQ(r.model->batches.size(), 2);
    EXPECT_EQ(r.model->batches[1].texture, 1);
    // The second part's other choice (a much larger box) is not drawn.
    expectBounds(*r.model, {-10, -6, -3}, {10, 6, 9});
}

TEST(ModelReader, ChromeAndMaskedFlags)
{
    const ReadResult r = read(writeMdl(chromeAndMasked()));
    ASSERT_TRUE(r.model) << r.error.toStdString();
    ASSERT_FALSE(r.model->textures.isEmpty());
    EXPECT_TRUE(r.model->textures[0].chrome());
    EXPECT_FALSE(r.model->textures[0].masked());
    const Texture &masked = r.model->textures[1];
    EXPECT_TRUE(masked.masked());
    EXPECT_EQ(pixel(masked, 0, 0)[3], 255);
    EXPECT_EQ(pixel(masked, 7, 0), (std::array<int, 4>{0, 0, 0, 0}));  // index 255: see-through, no colour
}

TEST(ModelReader, TexturesFromTheCompanionFile)
{
    const QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = tmp.path() + "/home/.wine/drive_c/Program Files/Game/vantor/models";
    const QString path = writeMdlFiles(folder, "w_box.mdl", boxWithCompanionTextures());
    EXPECT_TRUE(QFile::exists(folder + "/w_boxt.mdl"));
    const ReadResult r = loadModelFile(path);
    ASSERT_TRUE(r.model) << r.error.toStdString();
    EXPECT_TRUE(r.model->texturesFromCompanion);
    ASSERT_EQ(r.model->textures.size(), 1);
    EXPECT_EQ(pixel(r.model->textures[0], 0, 0), (std::array<int, 4>{220, 20, 20, 255}));
    EXPECT_TRUE(r.model->note.isEmpty());

    // Found without regard to letter case, as the game does.
    ASSERT_TRUE(QFile::rename(folder + "/w_boxt.mdl", folder + "/w_boxT.mdl"));
    const ReadResult anyCase = loadModelFile(path);
    ASSERT_TRUE(anyCase.model) << anyCase.error.toStdString();
    EXPECT_EQ(anyCase.model->textures.size(), 1);

    // Without the companion the model still shows, untextured, and says why.
    ASSERT_TRUE(QFile::remove(folder + "/w_boxT.mdl"));
    const ReadResult bare = loadModelFile(path);
    ASSERT_TRUE(bare.model) << bare.error.toStdString();
    EXPECT_TRUE(bare.model->textures.isEmpty());
    ASSERT_FALSE(bare.model->batches.isEmpty());
    EXPECT_EQ(bare.model->batches[0].texture, -1);
    EXPECT_TRUE(bare.model->note.contains("w_boxt.mdl is missing")) << bare.model->note.toStdString();
}

TEST(ModelReader, MissingFileAndOtherFormatsAreSaidInWords)
{
    const QTemporaryDir tmp;
    const QString folder = tmp.path() + "/home/.wine/drive_c/Program Files/Game";
    QDir().mkpath(folder);
    EXPECT_TRUE(loadModelFile(folder + "/v_none.mdl").error.contains("v_none.mdl is missing"));

    const QByteArray box = writeMdl(texturedBox()).model;
    QByteArray v44 = box;
    qToLittleEndian<qint32>(44, v44.data() + 4);
    QByteArray alias = box;
    alias.replace(0, 4, "IDPO");
    QByteArray sequences = box;
    sequences.replace(0, 4, "IDSQ");
    const struct {
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {QByteArray(), "too short to be a model (0 bytes)"},
        {QByteArray("IDST"), "too short"},
        {v44, "version 44; only version 10"},
        {alias, "a model of another engine (it begins with IDPO"},
        {sequences, "only animations"},
        {QByteArray(300, 'x'), "not a studio model"},
        {box.left(200), "cut short: 200 bytes, less than the model's header"},
    };
    for (const auto &c : cases) {
        const ReadResult r = readModel(c.bytes);
        EXPECT_FALSE(r.model);
        EXPECT_TRUE(r.error.contains(c.reason)) << r.error.toStdString();
    }
}

// Every count and offset of the file pushed out of range: each read fails with a reason
// that names what is damaged; none crashes or reads outside the file (the sanitizer
// build checks the latter).
TEST(ModelReader, EveryCountAndOffsetOutOfRange)
{
    const MdlFiles good = writeMdl(twoBodyParts());
    ASSERT_TRUE(read(good).model);
    const qint32 size = qint32(good.model.size());
    const struct {
        const char *field;
        QList<qint32> values;
        const char *reason;
    } cases[] = {
        {"header.numbones", {-1, 1 << 30, size}, "bone table"},
        {"header.boneindex", {-1, size, size - 100, 1 << 30}, "bone table"},
        {"bone1.parent", {1, 2, 77, -2}, "as its parent"},
        {"header.numtextures", {-1, 1 << 30, 100}, "texture table"},
        {"header.textureindex", {-1, size, size - 10}, "texture table"},
        {"header.numskinref", {-1, 1 << 30}, "skin table"},
        {"header.skinindex", {-1, size}, "skin table"},
        {"header.numbodyparts", {-1, 1 << 30, 1000}, "body part table"},
        {"header.bodypartindex", {-1, size, size - 70}, "body part table"},
        {"part0.nummodels", {-1, 1 << 30, 1000}, "model table"},
        {"part1.modelindex", {-1, size, size - 100}, "model table"},
        {"model0.nummesh", {-1, 1 << 30, 10000}, "mesh table"},
        {"model0.meshindex", {-1, size, size - 10}, "mesh table"},
        {"model0.numverts", {-1, 1 << 30, size}, "vertex"},
        {"model0.vertinfoindex", {-1, size}, "vertex bone table"},
        {"model0.vertindex", {-1, size, size - 50}, "vertex table"},
        {"model0.numnorms", {-1, 1 << 30, size}, "normal"},
        {"model0.norminfoindex", {-1, size}, "normal bone table"},
        {"model0.normindex", {-1, size, size - 20}, "normal table"},
        {"model1.numverts", {0, 3}, "uses vertex"},
        {"model1.numnorms", {0, 2}, "normal"},
        {"mesh0.triindex", {-1, size, size - 1}, "triangle command"},
        {"mesh1.skinref", {-1, 2, 1 << 30}, "uses skin"},
        {"texture0.width", {-1, 0, 5000, 1 << 30}, "claims a size"},
        {"texture1.height", {-1, 0, 1 << 20}, "claims a size"},
        {"texture0.index", {-1, size, size - 800}, "pixels of texture 0"},
        {"texture1.index", {size - 100}, "pixels of texture 1"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(good.fields.contains(c.field)) << c.field;
        for (qint32 v : c.values) {
            QByteArray bytes = good.model;
            qToLittleEndian<qint32>(v, bytes.data() + good.fields[c.field]);
            const ReadResult r = readModel(bytes);
            EXPECT_FALSE(r.model) << c.field << " = " << v;
            EXPECT_TRUE(r.error.contains("damaged") && r.error.contains(c.reason))
                << c.field << " = " << v << ": " << r.error.toStdString();
        }
    }
}

TEST(ModelReader, BrokenTriangleCommandsAndNumbers)
{
    const MdlFiles good = writeMdl(texturedBox());
    const qint64 commands = good.sections["commands"];
    // A command naming a vertex past the model's eight.
    QByteArray vertex = good.model;
    qToLittleEndian<qint16>(8, vertex.data() + commands + 2);
    EXPECT_TRUE(readModel(vertex).error.contains("uses vertex 8 of 8"));
    // A command longer than the file.
    QByteArray longCommand = good.model;
    qToLittleEndian<qint16>(32767, longCommand.data() + commands);
    EXPECT_TRUE(readModel(longCommand).error.contains("runs outside the file"));
    // A bone angle that is not a number.
    QByteArray nan = good.model;
    qToLittleEndian<float>(std::nanf(""), nan.data() + good.sections["bones"] + 76);
    EXPECT_TRUE(readModel(nan).error.contains("not a number"));
    // A vertex hanging on a bone the model lacks.
    QByteArray bone = good.model;
    bone[qsizetype(qFromLittleEndian<qint32>(good.model.constData() + good.fields["model0.vertinfoindex"]))] = char(9);
    EXPECT_TRUE(readModel(bone).error.contains("hangs on bone 9 of 2"));
}

TEST(ModelReader, TooManyTrianglesAreRefused)
{
    // Body parts that all name the same model draw it again and again: far more
    // triangles than the file holds.
    const MdlFiles f = writeMdl(grid(4000));
    ASSERT_TRUE(read(f).model);
    QByteArray many = f.model;
    const qint64 partAt = f.sections["bodyparts"];
    QByteArray parts;
    for (int i = 0; i < 2000; ++i)
        parts.append(f.model.mid(partAt, 76));
    many.append(parts);
    qToLittleEndian<qint32>(2000, many.data() + f.fields["header.numbodyparts"]);
    qToLittleEndian<qint32>(qint32(f.model.size()), many.data() + f.fields["header.bodypartindex"]);
    const ReadResult huge = readModel(many);
    EXPECT_FALSE(huge.model);
    EXPECT_TRUE(huge.error.contains("more than 200000 triangles")) << huge.error.toStdString();
}

// A file cut at the start of every section, and a little into it: as it is (the header
// says the file is longer) and with the header's length mended so that each section's
// own check has to find the cut.
TEST(ModelReader, TruncationAtEverySection)
{
    const MdlFiles good = writeMdl(twoBodyParts());
    for (auto it = good.sections.begin(); it != good.sections.end(); ++it) {
        for (qint64 cut : {it.value(), it.value() + 1, it.value() + 7}) {
            if (cut >= good.model.size())
                continue;
            QByteArray bytes = good.model.left(cut);
            const ReadResult plain = readModel(bytes);
            EXPECT_FALSE(plain.model) << it.key().toStdString() << " cut at " << cut;
            EXPECT_TRUE(plain.error.contains("cut short")) << plain.error.toStdString();
            qToLittleEndian<qint32>(qint32(cut), bytes.data() + 72);
            const ReadResult mended = readModel(bytes);
            EXPECT_FALSE(mended.model) << it.key().toStdString() << " cut at " << cut;
            EXPECT_TRUE(mended.error.contains("damaged")) << it.key().toStdString() << ": " << mended.error.toStdString();
        }
    }
    // The companion cut short.
    const MdlFiles companion = writeMdl(boxWithCompanionTextures());
    const QByteArray cut = companion.textures.left(companion.textures.size() - 10);
    const ReadResult r = readModel(companion.model, &cut);
    EXPECT_TRUE(r.error.contains("the textures file is cut short")) << r.error.toStdString();
}

TEST(ModelReader, CacheReadsAgainWhenTheFileChanges)
{
    const QTemporaryDir tmp;
    const QString folder = tmp.path() + "/home/.wine/drive_c/Program Files/Game";
    const QString path = writeMdlFiles(folder, "v_box.mdl", texturedBox());
    const qint64 boxBytes = loadModelFile(path).model->memoryBytes();
    ModelCache cache(2 * boxBytes + boxBytes / 2);  // room for two boxes
    const ReadResult first = cache.load(path);
    ASSERT_TRUE(first.model);
    EXPECT_EQ(cache.load(path).model, first.model);  // the same model, not read again
    writeMdlFiles(folder, "v_box.mdl", fanAndStrip());  // a new length
    const ReadResult second = cache.load(path);
    ASSERT_TRUE(second.model);
    EXPECT_NE(second.model, first.model);
    EXPECT_EQ(second.model->triangles, 6);
    // The budget holds: of three boxes the oldest goes.
    cache.clear();
    for (const char *name : {"a.mdl", "b.mdl", "d.mdl"}) {
        writeMdlFiles(folder, name, texturedBox());
        cache.load(folder + "/" + name);
    }
    EXPECT_EQ(cache.size(), 2);
    EXPECT_LE(cache.bytes(), 2 * boxBytes + boxBytes / 2);
    // A model larger than the whole budget is kept alone, as the newest.
    MdlShape large = texturedBox();
    large.textures[0] = twoColourTexture("large.bmp", 256, 256, {220, 20, 20}, {20, 200, 20});
    writeMdlFiles(folder, "c.mdl", large);
    const ReadResult big = cache.load(folder + "/c.mdl");
    ASSERT_TRUE(big.model);
    EXPECT_GT(big.model->memoryBytes(), 2 * boxBytes + boxBytes / 2);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.load(folder + "/c.mdl").model, big.model);
}
