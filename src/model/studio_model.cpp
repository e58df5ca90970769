/*
 * Reads a version 10 studio model from bytes in memory into a Model, and expands its paletted
 * textures to RGBA. readModel runs the steps in a fixed order: bones first, since vertices are
 * placed by them, then textures, whose sizes scale the texture coordinates, then body parts,
 * sequences and the idle pose. Reads go through Bytes, and damage is thrown as a Failure that
 * readModel turns into an error text. Damage in a separate animations file only leaves its
 * sequences unavailable and adds to the model's note.
 */
#include "model/studio_model.h"

#include "model/animation_runs.h"
#include "model/framing.h"
#include "model/mipmaps.h"
#include "model/pose.h"

#include <QHash>
#include <QMap>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kt::model {

namespace {

// Sizes of the file's records, in bytes.
constexpr qint64 kHeaderSize = 244;
constexpr qint64 kBoneSize = 112;
constexpr qint64 kBodyPartSize = 76;
constexpr qint64 kModelSize = 112;
constexpr qint64 kMeshSize = 20;
constexpr qint64 kTextureSize = 80;
constexpr qint64 kPaletteSize = 768;
constexpr qint64 kCommandVertexSize = 8;
// Keeps a texture to at most 4096 x 4096 = 16777216 pixels, which is 67108864 bytes once expanded
// to RGBA.
constexpr int kMaxTextureSide = 4096;
constexpr qint64 kSequenceSize = 176;
constexpr qint64 kSequenceGroupSize = 104;
constexpr qint64 kGroupHeaderSize = 76;  // an animations file's: id, version, name, length
// Runs passed over while checking a model's animations, at most: a few hundred thousand
// for a large real model; a file whose channels share one long chain of runs is refused
// before its checking takes long.
constexpr qint64 kMaxRunSteps = 1 << 24;

// Offsets of the header's fields.
namespace hdr {
// Byte offsets from the start of the file. The highest field read, at 208, ends at byte 212, so
// once checkStart has found the full header none of these reads can fail. A companion textures
// file is read with the same offsets.
constexpr qint64 version = 4, name = 8, length = 72;
constexpr qint64 numbones = 140, boneindex = 144;
constexpr qint64 numseq = 164, seqindex = 168, numseqgroups = 172, seqgroupindex = 176;
constexpr qint64 numtextures = 180, textureindex = 184;
constexpr qint64 numskinref = 192, numskinfamilies = 196, skinindex = 200;
constexpr qint64 numbodyparts = 204, bodypartindex = 208;
}  // namespace hdr

// Carries a message meant for display. It is caught in readModel, and in readSequences to put in
// front of the text which file the damage is in.
struct Failure {
    QString text;
};

// The file's bytes with checked little-endian reads. A read outside the file throws
// a Failure; callers check tables first so the message can name what is wrong.
class Bytes {
public:
    // Keeps only a pointer into the array, so the QByteArray must outlive this object and stay
    // unchanged.
    explicit Bytes(const QByteArray &b) : m_data(b.constData()), m_size(b.size()) {}
    qint64 size() const { return m_size; }
    bool has(qint64 offset, qint64 length) const
    {
        // Compares with the space that is left instead of adding offset and length, so large
        // values cannot overflow. In a file of 100 bytes, offset 90 allows a length of 10 but not
        // 11, and offset 100 allows only 0.
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }
    qint32 i32(qint64 at) const { return qFromLittleEndian<qint32>(at4(at, 4)); }
    qint16 i16(qint64 at) const { return qFromLittleEndian<qint16>(at4(at, 2)); }
    quint8 u8(qint64 at) const { return quint8(*at4(at, 1)); }
    float f32(qint64 at) const
    {
        // The bits are copied, not converted, so a damaged file can yield NaN or an infinity here;
        // callers that depend on a finite number test for it.
        const quint32 bits = qFromLittleEndian<quint32>(at4(at, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    const uchar *bytes(qint64 at, qint64 length) const { return reinterpret_cast<const uchar *>(at4(at, length)); }
    QString name(qint64 at, qint64 length) const
    {
        // A name ends at its first zero byte or, without one, at the end of its field, so a field
        // filled to the last byte is still read correctly.
        const char *p = at4(at, length);
        return QString::fromLatin1(p, qstrnlen(p, length));
    }

private:
    const char *at4(qint64 at, qint64 length) const
    {
        // The accessors above all pass through this check, so an offset taken from the file can be
        // used without testing it first; the cost is a less precise message.
        if (!has(at, length))
            throw Failure{QStringLiteral("the model is damaged: a read at offset %1 lies outside the file").arg(at)};
        return m_data + at;
    }
    const char *m_data;
    qint64 m_size;
};

[[noreturn]] void fail(const QString &text)
{
    throw Failure{text};
}

// A table of `count` records of `recordSize` bytes at `offset` must lie inside the file.
void checkTable(const Bytes &b, const QString &what, qint64 count, qint64 offset, qint64 recordSize)
{
    // Counts and offsets come from signed 32-bit fields, so a damaged file can make them negative.
    if (count < 0)
        fail(QStringLiteral("the model is damaged: the %1 has a negative count (%2)").arg(what).arg(count));
    // An empty table passes whatever its offset says, because nothing will be read from it.
    if (count == 0)
        return;
    // The product is formed in 64 bits: a 32-bit count times the largest record here, 176 bytes,
    // stays far from overflowing.
    if (!b.has(offset, count * recordSize))
        fail(QStringLiteral("the model is damaged: the %1 (%2 entries of %3 bytes at offset %4) lies outside the "
                            "file of %5 bytes")
                 .arg(what)
                 .arg(count)
                 .arg(recordSize)
                 .arg(offset)
                 .arg(b.size()));
}

void checkStart(const Bytes &b, const QString &which)
{
    // Eight bytes cover the mark and the version, the only fields read before the size of the
    // whole header is checked.
    if (b.size() < 8)
        fail(QStringLiteral("%1 is too short to be a model (%2 bytes)").arg(which).arg(b.size()));
    const QByteArray magic(reinterpret_cast<const char *>(b.bytes(0, 4)), 4);
    if (magic != "IDST") {
        // Known marks of other formats get a message of their own, so that the user learns what
        // the file is and not merely that it was refused.
        if (magic == "IDPO" || magic == "IDP2" || magic == "IDP3" || magic == "RAPO")
            fail(QStringLiteral("%1 is a model of another engine (it begins with %2, not IDST)")
                     .arg(which, QString::fromLatin1(magic)));
        if (magic == "IDSQ")
            fail(QStringLiteral("%1 holds only animations (it begins with IDSQ), not a model").arg(which));
        fail(QStringLiteral("%1 is not a studio model (it does not begin with IDST)").arg(which));
    }
    const qint32 version = b.i32(hdr::version);
    if (version != 10)
        fail(QStringLiteral("%1 is a studio model of version %2; only version 10 models of this game can be shown")
                 .arg(which)
                 .arg(version));
    // Tested after the version, so that a short file of another version is still reported as that
    // version.
    if (b.size() < kHeaderSize)
        fail(QStringLiteral("%1 is cut short: %2 bytes, less than the model's header of %3 bytes")
                 .arg(which)
                 .arg(b.size())
                 .arg(kHeaderSize));
    const qint32 length = b.i32(hdr::length);
    // Only a file shorter than its stated length is refused; extra bytes after that length are
    // accepted.
    if (length > b.size())
        fail(QStringLiteral("%1 is cut short: it has %2 bytes but says it has %3").arg(which).arg(b.size()).arg(length));
}

// A bone's place: rotation in the first three columns, translation in the fourth.
using Matrix = BoneMatrix;

// Applies rotation and translation, for positions; rotate below leaves the translation out, for
// normals.
Vec3 transformPoint(const Matrix &m, const Vec3 &p)
{
    return {m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2] + m[0][3],
            m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2] + m[1][3],
            m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2] + m[2][3]};
}

Vec3 rotate(const Matrix &m, const Vec3 &p)
{
    Vec3 r = {m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2], m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2],
              m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2]};
    const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // A vector of almost no length is returned as it is, to avoid dividing by about 0. With NaN
    // the comparison is false too, so NaN reaches the caller, which has to test for it.
    if (len > 1e-12f)
        for (float &c : r)
            c /= len;
    return r;
}

bool finite(const Vec3 &v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

Vec3 readVec(const Bytes &b, qint64 at)
{
    return {b.f32(at), b.f32(at + 4), b.f32(at + 8)};
}

// Fills out.skeleton and returns the bones' matrices in the reference pose, which readMeshes uses
// to place vertices and normals.
QList<Matrix> readBones(const Bytes &b, Model &out)
{
    const qint64 count = b.i32(hdr::numbones);
    const qint64 offset = b.i32(hdr::boneindex);
    checkTable(b, QStringLiteral("bone table"), count, offset, kBoneSize);
    // The table check has already limited the count to what the file can hold, so a damaged count
    // cannot ask for huge storage here.
    out.skeleton.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = offset + i * kBoneSize;
        const qint32 parent = b.i32(at + 32);
        // A parent must come before its child, with -1 for a root. This rules out cycles and lets
        // place finish the skeleton in one pass; bone 0 can therefore only be a root.
        if (parent < -1 || parent >= i)
            fail(QStringLiteral("the model is damaged: bone %1 names bone %2 as its parent").arg(i).arg(parent));
        Bone bone;
        bone.name = b.name(at, 32);
        bone.parent = parent;
        // Numbers 0 to 2 are the position and 3 to 5 the angles in radians, the order
        // fromAnglesAndPosition expects. The values fill bytes 64 to 87 of the record and the
        // scales bytes 88 to 111.
        for (int k = 0; k < 6; ++k) {
            bone.value[k] = b.f32(at + 64 + 4 * k);
            bone.scale[k] = b.f32(at + 88 + 4 * k);
            if (!std::isfinite(bone.value[k]))
                fail(QStringLiteral("the model is damaged: bone %1 has a position or angle that is not a number").arg(i));
            if (!std::isfinite(bone.scale[k]))
                fail(QStringLiteral("the model is damaged: bone %1 has an animation scale that is not a number").arg(i));
        }
        out.skeleton.append(std::move(bone));
    }
    out.bones = int(count);
    return referenceBones(out);
}

struct TextureSource {
    QList<int> skins;  // skin family 0: texture index per skin reference
    // When this is 0, readMeshes ignores skin numbers and gives its triangles texture -1.
    int textureCount = 0;
};

// `b` is either the model itself or its companion textures file; offsets count from the start of
// whichever was passed.
TextureSource readTextures(const Bytes &b, Model &out)
{
    TextureSource src;
    const qint64 count = b.i32(hdr::numtextures);
    const qint64 offset = b.i32(hdr::textureindex);
    checkTable(b, QStringLiteral("texture table"), count, offset, kTextureSize);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = offset + i * kTextureSize;
        Texture t;
        t.name = b.name(at, 64);
        t.flags = quint32(b.i32(at + 64));
        t.width = b.i32(at + 68);
        t.height = b.i32(at + 72);
        const qint64 data = b.i32(at + 76);
        if (t.width <= 0 || t.height <= 0 || t.width > kMaxTextureSide || t.height > kMaxTextureSide)
            fail(QStringLiteral("the model is damaged: texture %1 (%2) claims a size of %3 x %4 pixels")
                     .arg(i)
                     .arg(t.name)
                     .arg(t.width)
                     .arg(t.height));
        // One index byte per pixel, with the palette right behind. A 64 x 32 texture has 2048
        // indices and its palette at data + 2048, 2816 bytes in all.
        const qint64 pixels = qint64(t.width) * t.height;
        if (!b.has(data, pixels + kPaletteSize))
            fail(QStringLiteral("the model is damaged: the pixels of texture %1 (%2, %3 x %4 at offset %5) lie "
                                "outside the file of %6 bytes")
                     .arg(i)
                     .arg(t.name)
                     .arg(t.width)
                     .arg(t.height)
                     .arg(data)
                     .arg(b.size()));
        // Both arrays are copied out, so the model does not depend on the file's bytes after
        // reading.
        t.indices = QByteArray(reinterpret_cast<const char *>(b.bytes(data, pixels)), pixels);
        t.palette = QByteArray(reinterpret_cast<const char *>(b.bytes(data + pixels, kPaletteSize)), kPaletteSize);
        out.textures.append(std::move(t));
    }
    src.textureCount = int(count);

    const qint64 refs = b.i32(hdr::numskinref);
    const qint64 families = b.i32(hdr::numskinfamilies);
    const qint64 skinOffset = b.i32(hdr::skinindex);
    if (refs < 0 || families < 0)
        fail(QStringLiteral("the model is damaged: the skin table has a negative count (%1 x %2)").arg(families).arg(refs));
    // The table holds one row of 16-bit texture numbers per family. Only the first row is read, so
    // only that row has to lie inside the file.
    if (families > 0 && refs > 0) {
        checkTable(b, QStringLiteral("skin table"), refs, skinOffset, 2);
        for (qint64 r = 0; r < refs; ++r) {
            const int t = b.i16(skinOffset + 2 * r);
            // Checked once here, so that readMeshes can index the textures by a skin's entry
            // without another test.
            if (t < 0 || t >= count)
                fail(QStringLiteral("the model is damaged: skin %1 names texture %2 of %3").arg(r).arg(t).arg(count));
            src.skins.append(t);
        }
    }
    return src;
}

// Adds a triangle to its batch and keeps the bounds.
struct Builder {
    // The model being filled; the builder only refers to it, so the model must outlive it.
    Model &out;
    QHash<int, int> batchOf;  // texture -> batch index
    // False until the first corner has set the bounds.
    bool anyVertex = false;
    int triangles = 0;

    // Holds each corner twice: placed in the reference pose for drawing and bounds, and in bone
    // space so that poseVertices can place it again for any frame. Position and normal may hang on
    // different bones.
    struct Corner {
        Vec3 position, normal;  // in the reference pose
        float s, t;
        Vec3 localPosition, localNormal;  // in their bones' space
        quint8 vertexBone, normalBone;
    };

    void add(int texture, const Corner &a, const Corner &b, const Corner &c)
    {
        // Counted before anything is stored, so the limit also bounds the memory that strips and
        // fans can claim.
        if (++triangles > kMaxTriangles)
            fail(QStringLiteral("the model has more than %1 triangles; it is too large to be shown").arg(kMaxTriangles));
        auto it = batchOf.find(texture);
        if (it == batchOf.end()) {
            // The map keeps an index and not a pointer, because appending a batch may move the
            // others in memory.
            it = batchOf.insert(texture, int(out.batches.size()));
            Batch batch;
            batch.texture = texture;
            out.batches.append(batch);
        }
        Batch &batch = out.batches[*it];
        for (const Corner *k : {&a, &b, &c}) {
            // The three lists grow together: corner c starts at 8c in vertices, 6c in boneSpace
            // and 2c in cornerBones. poseVertices compares these sizes and leaves a batch unposed
            // when they disagree.
            batch.vertices.append({k->position[0], k->position[1], k->position[2], k->normal[0], k->normal[1],
                                   k->normal[2], k->s, k->t});
            batch.boneSpace.append({k->localPosition[0], k->localPosition[1], k->localPosition[2], k->localNormal[0],
                                    k->localNormal[1], k->localNormal[2]});
            batch.cornerBones.append({k->vertexBone, k->normalBone});
            // The bounds start from a real corner; starting from zeros would pull the origin into
            // the box of a model that lies away from it.
            if (!anyVertex) {
                out.minimum = out.maximum = k->position;
                anyVertex = true;
            }
            for (int i = 0; i < 3; ++i) {
                out.minimum[i] = std::min(out.minimum[i], k->position[i]);
                out.maximum[i] = std::max(out.maximum[i], k->position[i]);
            }
        }
    }
};

void readMeshes(const Bytes &b, const QList<Matrix> &bones, const TextureSource &tex, const QList<Texture> &textures,
                const QString &modelName, qint64 modelAt, Builder &build)
{
    // The offsets in this record count from the start of the file, not from the record.
    const qint64 meshCount = b.i32(modelAt + 72);
    const qint64 meshOffset = b.i32(modelAt + 76);
    const qint64 vertCount = b.i32(modelAt + 80);
    const qint64 vertInfo = b.i32(modelAt + 84);
    const qint64 vertOffset = b.i32(modelAt + 88);
    const qint64 normCount = b.i32(modelAt + 92);
    const qint64 normInfo = b.i32(modelAt + 96);
    const qint64 normOffset = b.i32(modelAt + 100);
    const QString of = QStringLiteral(" of model %1").arg(modelName);
    // These checks come before the lists below are sized, so the counts are limited by the file's
    // length. The bone tables hold one byte per entry, the vertices and normals three floats.
    checkTable(b, QStringLiteral("mesh table") + of, meshCount, meshOffset, kMeshSize);
    checkTable(b, QStringLiteral("vertex bone table") + of, vertCount, vertInfo, 1);
    checkTable(b, QStringLiteral("vertex table") + of, vertCount, vertOffset, 12);
    checkTable(b, QStringLiteral("normal bone table") + of, normCount, normInfo, 1);
    checkTable(b, QStringLiteral("normal table") + of, normCount, normOffset, 12);

    QList<Vec3> positions(vertCount), normals(normCount), localPositions(vertCount), localNormals(normCount);
    QList<quint8> vertexBones(vertCount), normalBones(normCount);
    for (qint64 i = 0; i < vertCount; ++i) {
        const int bone = b.u8(vertInfo + i);
        vertexBones[i] = quint8(bone);
        if (bone >= bones.size())
            fail(QStringLiteral("the model is damaged: vertex %1%2 hangs on bone %3 of %4")
                     .arg(i)
                     .arg(of)
                     .arg(bone)
                     .arg(bones.size()));
        localPositions[i] = readVec(b, vertOffset + 12 * i);
        // The vertex is stored in its bone's space. Finite inputs can still overflow in the
        // product, so the result is tested and not the stored numbers.
        positions[i] = transformPoint(bones[bone], localPositions[i]);
        if (!finite(positions[i]))
            fail(QStringLiteral("the model is damaged: vertex %1%2 is not a number").arg(i).arg(of));
    }
    for (qint64 i = 0; i < normCount; ++i) {
        const int bone = b.u8(normInfo + i);
        normalBones[i] = quint8(bone);
        if (bone >= bones.size())
            fail(QStringLiteral("the model is damaged: normal %1%2 hangs on bone %3 of %4")
                     .arg(i)
                     .arg(of)
                     .arg(bone)
                     .arg(bones.size()));
        const Vec3 n = readVec(b, normOffset + 12 * i);
        normals[i] = rotate(bones[bone], n);
        // An unusable normal is replaced by one along z, whereas an unusable vertex fails the
        // model.
        if (!finite(normals[i]))
            normals[i] = {0, 0, 1};
        // In the bone's space, of length 1, so that a posed normal is one as well.
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        localNormals[i] = std::isfinite(len) && len > 1e-12f ? Vec3{n[0] / len, n[1] / len, n[2] / len} : Vec3{0, 0, 1};
    }

    for (qint64 m = 0; m < meshCount; ++m) {
        const qint64 at = meshOffset + m * kMeshSize;
        // Start of the mesh's triangle commands, advanced by the loop below as it reads.
        qint64 pos = b.i32(at + 4);
        const qint32 skinRef = b.i32(at + 8);
        int texture = -1;
        // Without textures the skin number has nothing to refer to and is not checked.
        if (tex.textureCount > 0) {
            if (skinRef < 0 || skinRef >= tex.skins.size())
                fail(QStringLiteral("the model is damaged: mesh %1%2 uses skin %3 of %4")
                         .arg(m)
                         .arg(of)
                         .arg(skinRef)
                         .arg(tex.skins.size()));
            texture = tex.skins[skinRef];
        }
        // Texture coordinates are stored in whole pixels and scaled to the texture's size: 32 on a
        // texture 64 wide becomes 0.5. Without a texture both coordinates become 0.
        const float sw = texture >= 0 ? 1.0f / textures[texture].width : 0.0f;
        const float th = texture >= 0 ? 1.0f / textures[texture].height : 0.0f;
        // Kept outside the loop so that its storage serves one command after another.
        QList<Builder::Corner> corners;
        // Each command is a 16-bit count followed by that many corners of 8 bytes. A negative
        // count means a fan, a positive one a strip, and 0 ends the list. Every pass moves `pos`
        // forward, so a list without its closing 0 stops at the end of the file with a Failure.
        for (;;) {
            if (!b.has(pos, 2))
                fail(QStringLiteral("the model is damaged: the triangle commands of mesh %1%2 run outside the file "
                                    "(offset %3 of %4 bytes)")
                         .arg(m)
                         .arg(of)
                         .arg(pos)
                         .arg(b.size()));
            const int count = b.i16(pos);
            pos += 2;
            if (count == 0)
                break;
            const bool fan = count < 0;
            // `count` is already an int, so even -32768 has a positive counterpart.
            const qint64 n = std::abs(count);
            if (!b.has(pos, n * kCommandVertexSize))
                fail(QStringLiteral("the model is damaged: a triangle command of mesh %1%2 (%3 corners at offset %4) "
                                    "runs outside the file of %5 bytes")
                         .arg(m)
                         .arg(of)
                         .arg(n)
                         .arg(pos)
                         .arg(b.size()));
            corners.resize(n);
            for (qint64 k = 0; k < n; ++k, pos += kCommandVertexSize) {
                // Read as unsigned: an index above 32767 would otherwise come out negative and
                // slip past the upper limit tested below.
                const int v = quint16(b.i16(pos));
                const int nn = quint16(b.i16(pos + 2));
                if (v >= vertCount || nn >= normCount)
                    fail(QStringLiteral("the model is damaged: mesh %1%2 uses vertex %3 of %4 and normal %5 of %6")
                             .arg(m)
                             .arg(of)
                             .arg(v)
                             .arg(vertCount)
                             .arg(nn)
                             .arg(normCount));
                corners[k] = {positions[v],      normals[nn],      b.i16(pos + 4) * sw, b.i16(pos + 6) * th,
                              localPositions[v], localNormals[nn], vertexBones[v],      normalBones[nn]};
            }
            // Five corners give a fan 0-1-2, 0-2-3, 0-3-4 or a strip 0-1-2, 2-1-3, 2-3-4. Every
            // second triangle of a strip swaps its first two corners, so that all of them face the
            // same way. Fewer than three corners give no triangle.
            for (qint64 k = 0; k + 2 < n; ++k) {
                if (fan)
                    build.add(texture, corners[0], corners[k + 1], corners[k + 2]);
                else if (k % 2 == 0)
                    build.add(texture, corners[k], corners[k + 1], corners[k + 2]);
                else
                    build.add(texture, corners[k + 1], corners[k], corners[k + 2]);
            }
        }
    }
    build.out.meshes += int(meshCount);
}

void readBodyParts(const Bytes &b, const QList<Matrix> &bones, const TextureSource &tex, Model &out)
{
    const qint64 count = b.i32(hdr::numbodyparts);
    const qint64 offset = b.i32(hdr::bodypartindex);
    checkTable(b, QStringLiteral("body part table"), count, offset, kBodyPartSize);
    // One builder serves all body parts, so parts with the same texture share a batch, and the
    // triangle limit and the bounds cover the whole model.
    Builder build{out, {}, false, 0};
    for (qint64 p = 0; p < count; ++p) {
        const qint64 at = offset + p * kBodyPartSize;
        const QString partName = b.name(at, 64);
        const qint64 models = b.i32(at + 64);
        const qint64 modelOffset = b.i32(at + 72);
        checkTable(b, QStringLiteral("model table of body part %1").arg(partName), models, modelOffset, kModelSize);
        // Counts every choice of the body part, though only the first one is turned into triangles
        // below.
        out.models += int(models);
        // A still picture shows each body part's first choice, as the game does by default.
        if (models > 0)
            readMeshes(b, bones, tex, out.textures, b.name(modelOffset, 64), modelOffset, build);
    }
    out.bodyParts = int(count);
    out.triangles = build.triangles;
    // Inside this loop `b` is a batch and hides the file reader of the same name.
    for (Batch &b : out.batches) {
        b.vertices.squeeze();  // models stay in the cache: no room to grow
        b.boneSpace.squeeze();
        b.cornerBones.squeeze();
    }
}

QString sequenceName(const Sequence &s, qsizetype index)
{
    return QStringLiteral("sequence %1 (%2)").arg(index).arg(s.name);
}

// Walks every animated channel of `seq` to its last frame in `data`. Returns how far its
// bytes reach; a Failure says what is damaged (without saying in which file).
qint64 checkAnimation(const Bytes &data, const Sequence &seq, qsizetype index, int bones, qint64 &steps)
{
    const QString which = sequenceName(seq, index);
    const qint64 records = seq.animationAt;
    // Covers the fixed records, one per bone; the runs they point to are checked one by one below.
    if (!data.has(records, bones * runs::kBoneRecordSize))
        fail(QStringLiteral("the animation of %1 (%2 bones of %3 bytes at offset %4) lies outside the file of %5 bytes")
                 .arg(which)
                 .arg(bones)
                 .arg(runs::kBoneRecordSize)
                 .arg(records)
                 .arg(data.size()));
    // Starts at the end of the records and is passed to each lookup, so that the result marks the
    // end of the bytes keepAnimations has to copy.
    qint64 reach = records + bones * runs::kBoneRecordSize;
    if (bones == 0)
        return reach;
    const uchar *all = data.bytes(0, data.size());
    const uchar *record = all + records;
    for (int bone = 0; bone < bones; ++bone) {
        for (int channel = 0; channel < 6; ++channel) {
            // The offset counts from this bone's own record, not from the first one. At 0 the
            // channel is not animated and keeps its base value.
            const int offset = runs::channelOffset(record, bone, channel);
            if (offset == 0)
                continue;
            qint16 value;
            // Asking for the last frame covers the earlier ones as well, and poseBones never asks
            // for a frame beyond it.
            const runs::Read r = runs::storedValue(all, data.size(), records + bone * runs::kBoneRecordSize + offset,
                                                   seq.frames - 1, value, steps, reach);
            if (r == runs::Read::Outside)
                fail(QStringLiteral("the animation of %1, bone %2, runs outside the file of %3 bytes")
                         .arg(which)
                         .arg(bone)
                         .arg(data.size()));
            if (r == runs::Read::EmptyRun)
                fail(QStringLiteral("the animation of %1, bone %2, has a run of no frames").arg(which).arg(bone));
            // `steps` runs on over all channels and sequences of the model, so many moderate
            // chains are limited as well as one long one.
            if (steps > kMaxRunSteps)
                fail(QStringLiteral("the animations hold more than %1 runs; they are too long to be read")
                         .arg(kMaxRunSteps));
        }
    }
    return reach;
}

// The animations file's name as the model records it, without its folders.
QString recordedGroupName(const Bytes &b, qint64 groupAt)
{
    QString name = b.name(groupAt + 32, 64);
    // The recorded path may use either kind of slash: "models\abc01.mdl" gives "abc01.mdl".
    // Without a slash lastIndexOf returns -1 and the whole name is kept.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// Keeps the bytes of `data` that the sequences of `group` use, and makes their places
// count from there.
void keepAnimations(const Bytes &data, int group, const QList<qsizetype> &sequences, qint64 reach, Model &out)
{
    // The kept range runs from the earliest record to `reach`. With sequences at 5000 and 9000 and
    // a reach of 12000, 7000 bytes are copied and the places become 0 and 4000.
    qint64 start = reach;
    for (qsizetype i : sequences)
        start = std::min(start, out.sequences[i].animationAt);
    out.animations[group] = QByteArray(reinterpret_cast<const char *>(data.bytes(start, reach - start)), reach - start);
    for (qsizetype i : sequences) {
        // Only this start has to be moved: the offsets inside the records count from the bone's
        // record and stay right after the copy.
        out.sequences[i].animationAt -= start;
        out.sequences[i].available = true;
    }
}

void readSequences(const Bytes &b, const QList<GroupFile> &groupFiles, Model &out)
{
    const qint64 count = b.i32(hdr::numseq);
    const qint64 offset = b.i32(hdr::seqindex);
    const qint64 groups = b.i32(hdr::numseqgroups);
    const qint64 groupOffset = b.i32(hdr::seqgroupindex);
    checkTable(b, QStringLiteral("sequence table"), count, offset, kSequenceSize);
    // Leaves before the group table is looked at, and before members.lastKey(), which needs a map
    // that is not empty.
    if (count == 0)
        return;
    checkTable(b, QStringLiteral("sequence group table"), groups, groupOffset, kSequenceGroupSize);
    out.sequenceGroups = int(groups);
    // The map is sorted, so group 0, the model's own, comes first and lastKey is the highest group
    // in use.
    QMap<int, QList<qsizetype>> members;  // group -> its sequences
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = offset + i * kSequenceSize;
        Sequence s;
        s.name = b.name(at, 32);
        s.fps = b.f32(at + 32);
        // Only the lowest bit of the flags says whether the sequence loops.
        s.loops = b.i32(at + 36) & 1;
        s.activity = b.i32(at + 40);
        s.frames = b.i32(at + 56);
        s.minimum = readVec(b, at + 96);
        s.maximum = readVec(b, at + 108);
        // Read only to be checked; the animation walked and kept is the one that animationAt
        // names.
        const qint32 blends = b.i32(at + 120);
        // Counts from the start of the file that holds the group, which for groups above 0 is not
        // this one. keepAnimations later makes it count from the kept bytes.
        s.animationAt = b.i32(at + 124);
        s.group = b.i32(at + 156);
        const QString which = sequenceName(s, i);
        // At least one frame is needed, because frames - 1 is used as the last frame when checking
        // and when posing.
        if (s.frames < 1)
            fail(QStringLiteral("the model is damaged: %1 has %2 frames").arg(which).arg(s.frames));
        if (blends < 1)
            fail(QStringLiteral("the model is damaged: %1 has %2 blends").arg(which).arg(blends));
        if (!std::isfinite(s.fps))
            fail(QStringLiteral("the model is damaged: %1 has a speed that is not a number").arg(which));
        if (s.group < 0 || s.group >= groups)
            fail(QStringLiteral("the model is damaged: %1 is kept in sequence group %2 of %3")
                     .arg(which)
                     .arg(s.group)
                     .arg(groups));
        // Each pass appends exactly one sequence or fails, so i is also its place in
        // out.sequences.
        members[s.group].append(i);
        out.sequences.append(std::move(s));
    }
    // Sized so that a group's number can index it directly. With groups 0 and 2 in use there are
    // three entries, and entry 1 stays empty.
    out.animations.resize(members.lastKey() + 1);

    const int bones = int(out.skeleton.size());
    qint64 steps = 0;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        const int g = it.key();
        // Every sequence of the group is checked before keepAnimations changes anything, so a
        // Failure leaves the whole group unavailable and its places untouched.
        const auto check = [&](const Bytes &data) {
            qint64 reach = 0;
            for (qsizetype i : it.value())
                reach = std::max(reach, checkAnimation(data, out.sequences[i], i, bones, steps));
            keepAnimations(data, g, it.value(), reach, out);
        };
        if (g == 0) {
            // Damage in the model's own animations fails the model.
            try {
                // Group 0 lies in the model file itself, so the same reader is used.
                check(b);
            } catch (const Failure &f) {
                fail(QStringLiteral("the model is damaged: ") + f.text);
            }
            continue;
        }
        // Damage in an animations file leaves its sequences unavailable.
        const GroupFile *file = g - 1 < groupFiles.size() ? &groupFiles[g - 1] : nullptr;
        // Files are passed without an entry for group 0, so group 1 is groupFiles[0]. When the
        // list is too short, the name recorded in the model is used for the remark.
        const QString name = file ? file->name : recordedGroupName(b, groupOffset + g * kSequenceGroupSize);
        // A problem the caller already found is reported as it is, and the file's bytes are then
        // not looked at.
        QString problem = file ? file->problem : QStringLiteral("is missing");
        if (problem.isEmpty()) {
            const Bytes gb(file->bytes);
            try {
                // The messages here continue the sentence "the animations file ... ", which is why
                // they begin with a verb.
                if (gb.size() < kGroupHeaderSize)
                    fail(QStringLiteral("is cut short: %1 bytes, less than its header of %2 bytes")
                             .arg(gb.size())
                             .arg(kGroupHeaderSize));
                if (QByteArray(reinterpret_cast<const char *>(gb.bytes(0, 4)), 4) != "IDSQ")
                    fail(QStringLiteral("is not an animations file (it does not begin with IDSQ)"));
                const qint32 length = gb.i32(72);
                if (length > gb.size())
                    fail(QStringLiteral("is cut short: it has %1 bytes but says it has %2").arg(gb.size()).arg(length));
                // Only damage found while walking the channels gets the words "is damaged"; the
                // header's messages above already say what is wrong.
                try {
                    check(gb);
                } catch (const Failure &f) {
                    fail(QStringLiteral("is damaged: ") + f.text);
                }
            } catch (const Failure &f) {
                problem = f.text;
            }
        }
        if (!problem.isEmpty()) {
            QStringList names;
            // The remark lists every sequence of the group, since none of them can be played once
            // its file is refused.
            for (qsizetype i : it.value())
                names.append(out.sequences[i].name);
            const QString remark = QStringLiteral("the animations file %1 %2: %3 cannot be played")
                                       .arg(name, problem,
                                            names.size() == 1 ? QStringLiteral("its sequence %1").arg(names[0])
                                                              : QStringLiteral("its sequences %1")
                                                                    .arg(names.join(QStringLiteral(", "))));
            // Remarks on several files are joined into one note, separated by semicolons.
            out.note += (out.note.isEmpty() ? QString() : QStringLiteral("; ")) + remark;
        }
    }
}

// Poses the model by the first frame of its idle sequence when that can be read.
void showIdle(Model &m)
{
    // Set even when the sequence turns out to be unavailable; the batches and bounds then stay in
    // the reference pose.
    m.shownSequence = idleSequence(m);
    if (m.shownSequence < 0 || !m.sequences[m.shownSequence].available)
        return;
    // The batches are both source and target. This works because the new positions come from
    // boneSpace, which posing does not change.
    poseVertices(m, poseBones(m, m.shownSequence, 0), m.batches);
    // The bounds are measured again from the posed corners, because those the builder kept belong
    // to the reference pose.
    bool any = false;
    for (const Batch &batch : m.batches) {
        const float *v = batch.vertices.constData();
        for (qsizetype c = 0; c < batch.vertices.size(); c += 8) {
            const Vec3 p{v[c], v[c + 1], v[c + 2]};
            // Finite values and scales can still overflow when multiplied along a chain of bones,
            // so the result is tested again.
            if (!finite(p))
                fail(QStringLiteral("the model is damaged: the first frame of %1 moves a vertex beyond reach")
                         .arg(sequenceName(m.sequences[m.shownSequence], m.shownSequence)));
            if (!any) {
                m.minimum = m.maximum = p;
                any = true;
            }
            for (int i = 0; i < 3; ++i) {
                m.minimum[i] = std::min(m.minimum[i], p[i]);
                m.maximum[i] = std::max(m.maximum[i], p[i]);
            }
        }
    }
}

}  // namespace

TexturePixels texturePixels(const Texture &t)
{
    TexturePixels out;
    const qint64 pixels = qint64(t.width) * t.height;
    // Returns an empty result when the sizes do not fit the data, so the loop below can index
    // without further checks.
    if (pixels <= 0 || t.indices.size() < pixels || t.palette.size() < kPaletteSize)
        return out;
    const uchar *index = reinterpret_cast<const uchar *>(t.indices.constData());
    const uchar *palette = reinterpret_cast<const uchar *>(t.palette.constData());
    out.rgba.resize(pixels * 4);
    uchar *px = reinterpret_cast<uchar *>(out.rgba.data());
    const bool masked = t.masked();
    for (qint64 p = 0; p < pixels; ++p) {
        // Each palette entry has three bytes, so index 255 uses bytes 765 to 767, the last of the
        // 768.
        const uchar *c = palette + 3 * index[p];
        // In a masked texture the last palette entry marks the holes. They become black with alpha
        // 0; in other textures entry 255 is an ordinary colour.
        const bool seeThrough = masked && index[p] == 255;
        px[4 * p] = seeThrough ? 0 : c[0];
        px[4 * p + 1] = seeThrough ? 0 : c[1];
        px[4 * p + 2] = seeThrough ? 0 : c[2];
        px[4 * p + 3] = seeThrough ? 0 : 255;
    }
    // Made from the finished RGBA pixels, so the holes are already cleared when the smaller levels
    // are computed.
    out.mips = mipLevels(out.rgba, t.width, t.height);
    return out;
}

std::shared_ptr<const ModelPixels> modelPixels(const Model &model)
{
    auto out = std::make_shared<ModelPixels>();
    out->reserve(model.textures.size());
    // A texture that cannot be expanded still gets an entry, an empty one, so that a batch's
    // texture number finds its pixels at the same index.
    for (const Texture &t : model.textures)
        out->append(texturePixels(t));
    return out;
}

qint64 Model::memoryBytes() const
{
    // Adds up the sizes of the structures and of the larger arrays they own. The text of names and
    // of the note is not counted.
    qint64 n = sizeof(Model);
    for (const Texture &t : textures)
        n += sizeof(Texture) + t.indices.size() + t.palette.size();
    // Vertices and boneSpace hold floats and are multiplied by their size; cornerBones holds one
    // byte per entry.
    for (const Batch &b : batches)
        n += sizeof(Batch) + (b.vertices.size() + b.boneSpace.size()) * qint64(sizeof(float)) + b.cornerBones.size();
    n += skeleton.size() * qint64(sizeof(Bone)) + sequences.size() * qint64(sizeof(Sequence));
    for (const QByteArray &a : animations)
        n += sizeof(QByteArray) + a.size();
    return n;
}

ReadResult readModel(const QByteArray &file, const QByteArray *textureFile, const QList<GroupFile> &groups)
{
    ReadResult r;
    try {
        const Bytes b(file);
        checkStart(b, QStringLiteral("the file"));
        auto m = std::make_shared<Model>();
        m->name = b.name(hdr::name, 64);
        const QList<Matrix> bones = readBones(b, *m);
        TextureSource tex;
        // The model's own textures come first. The companion is used only when the model has none
        // and the companion is not empty; with neither, readTextures finds a count of 0 and the
        // triangles stay untextured.
        if (b.i32(hdr::numtextures) != 0 || !textureFile || textureFile->isEmpty()) {
            tex = readTextures(b, *m);
        } else {
            const Bytes t(*textureFile);
            // The companion must pass the same tests as the model, because its texture fields are
            // read from the same header.
            checkStart(t, QStringLiteral("the textures file"));
            tex = readTextures(t, *m);
            m->texturesFromCompanion = true;
        }
        // Needs the bones and textures read above. The bones always come from the model file, even
        // when the textures do not.
        readBodyParts(b, bones, tex, *m);
        readSequences(b, groups, *m);
        // Needs both the batches and the sequences, and replaces the reference pose in the batches
        // when the idle animation is available.
        showIdle(*m);
        // Comes after showIdle, so that the framing is measured on the pose that will be shown.
        framingBounds(m->batches, m->frameMinimum, m->frameMaximum);
        // Handed over only after every step has succeeded: on a Failure the half-filled model is
        // released and the result carries just the error.
        r.model = std::move(m);
    } catch (const Failure &f) {
        r.error = f.text;
    } catch (const std::bad_alloc &) {
        r.error = QStringLiteral("the model is too large to be held in memory");
    }
    return r;
}

}  // namespace kt::model
