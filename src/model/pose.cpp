/*
 * Turns a model's stored channel values into one matrix per bone and moves the triangle corners by
 * those matrices. poseBones picks two neighbouring frames, channelValues decodes six numbers per
 * bone for each, and the blend becomes a local matrix that place joins to the parent's finished
 * one. referenceBones builds its matrices from the bones' base values alone and is the fallback
 * when a sequence cannot be posed. poseVertices works from positions and normals kept in bone
 * space, so one pose never builds on another.
 */
#include "model/pose.h"

#include "model/animation_runs.h"

#include <cmath>

namespace kt::model {

namespace {

struct Quaternion {
    float w, x, y, z;
};

// The rotation about x, then y, then z (radians), as a quaternion.
Quaternion fromAngles(float ax, float ay, float az)
{
    // A quaternion holds half the angle: 90 degrees about z alone gives w = z = 0.7071 and x = y =
    // 0.
    const float cx = std::cos(ax / 2), sx = std::sin(ax / 2);
    const float cy = std::cos(ay / 2), sy = std::sin(ay / 2);
    const float cz = std::cos(az / 2), sz = std::sin(az / 2);
    return {cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
            cx * cy * sz - sx * sy * cz};
}

// From `a` to `b` along the shortest way.
Quaternion slerp(Quaternion a, Quaternion b, float t)
{
    float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // q and -q are the same rotation. A negative dot product means that b lies the long way round,
    // so its sign is turned.
    if (d < 0) {
        b = {-b.w, -b.x, -b.y, -b.z};
        d = -d;
    }
    float wa = 1 - t, wb = t;
    // Nearly equal rotations keep the linear weights: sin(theta) would come close to 0 as a
    // divisor, and a d rounded above 1 would make acos return NaN. Example: for d = 0.7071 and t =
    // 0.5, both weights are 0.3827 / 0.7071 = 0.5412.
    if (d < 0.9995f) {
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    Quaternion q{wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
    const float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (len > 0)
        q = {q.w / len, q.x / len, q.y / len, q.z / len};
    return q;
}

BoneMatrix fromQuaternion(const Quaternion &q, float px, float py, float pz)
{
    // Needs a quaternion of length 1, which slerp provides; another length would scale the bone as
    // well. With w = z = 0.7071 the first row becomes 0, -1, 0, px.
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    BoneMatrix m;
    m[0] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), px};
    m[1] = {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), py};
    m[2] = {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), pz};
    return m;
}

// Rotation about x, then y, then z (R = Rz * Ry * Rx), then the position.
BoneMatrix fromAnglesAndPosition(const float v[6])
{
    const float cx = std::cos(v[3]), sx = std::sin(v[3]);
    const float cy = std::cos(v[4]), sy = std::sin(v[4]);
    const float cz = std::cos(v[5]), sz = std::sin(v[5]);
    BoneMatrix m;
    m[0] = {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx, v[0]};
    m[1] = {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx, v[1]};
    m[2] = {-sy, cy * sx, cy * cx, v[2]};
    return m;
}

BoneMatrix multiply(const BoneMatrix &a, const BoneMatrix &b)
{
    BoneMatrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Both matrices stand for 4 x 4 ones whose last row is 0 0 0 1, so a's translation
            // enters only in the fourth column. The result applies b first, then a.
            float v = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
            if (j == 3)
                v += a[i][3];
            r[i][j] = v;
        }
    }
    return r;
}

void place(QList<BoneMatrix> &world, const Model &model, int bone, const BoneMatrix &local)
{
    const int parent = model.skeleton[bone].parent;
    // The parent's matrix must be finished already, so callers go through the bones in rising
    // order. A bone without a lower-numbered parent is placed as a root.
    world[bone] = parent >= 0 && parent < bone ? multiply(world[parent], local) : local;
}

// The channel values of bone `bone` in frame `frame` of a sequence whose records begin
// at `records` in `data`.
void channelValues(const Bone &bone, const QByteArray &data, qint64 records, int boneIndex, int frame, float out[6])
{
    const uchar *bytes = reinterpret_cast<const uchar *>(data.constData());
    const uchar *record = bytes + records;
    for (int j = 0; j < 6; ++j) {
        // The base value stands alone when the channel has no data (offset 0). Otherwise the
        // stored number is scaled and added: 100 with a scale of 0.01 adds 1.
        out[j] = bone.value[j];
        const int offset = runs::channelOffset(record, boneIndex, j);
        if (offset == 0)
            continue;
        qint16 stored = 0;
        qint64 steps = 0, reach = 0;
        // The reader walked every channel to its last frame, so this cannot fail.
        if (runs::storedValue(bytes, data.size(), records + boneIndex * runs::kBoneRecordSize + offset, frame, stored,
                              steps, reach) == runs::Read::Ok)
            out[j] += stored * bone.scale[j];
    }
}

}  // namespace

QList<BoneMatrix> referenceBones(const Model &model)
{
    QList<BoneMatrix> world(model.skeleton.size());
    for (int i = 0; i < model.skeleton.size(); ++i)
        place(world, model, i, fromAnglesAndPosition(model.skeleton[i].value.data()));
    return world;
}

QList<BoneMatrix> poseBones(const Model &model, int sequence, float frame)
{
    if (sequence < 0 || sequence >= model.sequences.size())
        return referenceBones(model);
    const Sequence &seq = model.sequences[sequence];
    if (!seq.available || seq.group < 0 || seq.group >= model.animations.size() || seq.frames < 1)
        return referenceBones(model);
    const QByteArray &data = model.animations[seq.group];
    // Sequences whose group kept no bytes end here, before any record is read.
    if (!data.size() || seq.animationAt < 0 ||
        seq.animationAt + model.skeleton.size() * runs::kBoneRecordSize > data.size())
        return referenceBones(model);

    // The two frames to blend and how far between them.
    const int last = seq.frames - 1;
    float f = std::isfinite(frame) ? frame : 0.0f;
    int from = 0, to = 0;
    float t = 0;
    if (seq.loops) {
        // With 10 frames, 23.25 wraps to 3.25 (frames 3 and 4, t = 0.25), and -0.5 becomes 9.5
        // (frames 9 and 0, t = 0.5).
        f = std::fmod(f, float(seq.frames));
        if (f < 0)
            f += float(seq.frames);
        // Adding the length to a tiny negative f can round to exactly seq.frames. The clamp then
        // gives the last frame with t = 1, which blends fully into frame 0.
        from = qBound(0, int(f), last);
        t = qBound(0.0f, f - float(from), 1.0f);
        to = from < last ? from + 1 : 0;
    } else if (f >= float(last)) {
        from = to = last;
    } else if (f > 0) {
        from = int(f);
        t = f - float(from);
        to = from + 1;
    }
    // A looping sequence of one frame has nothing to blend with, whatever the fraction.
    if (from == to)
        t = 0;

    const int n = int(model.skeleton.size());
    QList<BoneMatrix> world(n);
    for (int i = 0; i < n; ++i) {
        const Bone &bone = model.skeleton[i];
        float a[6];
        channelValues(bone, data, seq.animationAt, i, from, a);
        if (t == 0) {
            place(world, model, i, fromAnglesAndPosition(a));
            continue;
        }
        float b[6];
        channelValues(bone, data, seq.animationAt, i, to, b);
        const Quaternion q = slerp(fromAngles(a[3], a[4], a[5]), fromAngles(b[3], b[4], b[5]), t);
        place(world, model, i,
              fromQuaternion(q, a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t));
    }
    return world;
}

void poseVertices(const Model &model, const QList<BoneMatrix> &bones, QList<Batch> &out)
{
    // Bone 0 stands in below for an index out of range, so at least one bone must exist.
    if (bones.size() != model.skeleton.size() || bones.isEmpty()) {
        out = model.batches;
        return;
    }
    const qsizetype boneCount = bones.size();
    if (out.size() != model.batches.size())
        out.resize(model.batches.size());
    for (qsizetype i = 0; i < model.batches.size(); ++i) {
        const Batch &src = model.batches[i];
        Batch &dst = out[i];
        const qsizetype corners = src.vertices.size() / 8;
        dst.texture = src.texture;
        dst.boneSpace = src.boneSpace;
        dst.cornerBones = src.cornerBones;
        if (src.boneSpace.size() != corners * 6 || src.cornerBones.size() != corners * 2) {
            dst.vertices = src.vertices;
            continue;
        }
        // The assignment shares the source's storage until data() below detaches it. On later
        // calls the sizes agree and that storage is written again.
        if (dst.vertices.size() != src.vertices.size())
            dst.vertices = src.vertices;  // made its own below, once
        float *v = dst.vertices.data();
        // Taken after data(), because `out` may be the model's own batches and detaching would
        // leave an earlier pointer on the old storage.
        const float *st = src.vertices.constData();
        const float *local = src.boneSpace.constData();
        const quint8 *on = src.cornerBones.constData();
        for (qsizetype c = 0; c < corners; ++c, v += 8, st += 8, local += 6, on += 2) {
            const BoneMatrix &m = bones[on[0] < boneCount ? on[0] : 0];
            const BoneMatrix &r = bones[on[1] < boneCount ? on[1] : 0];
            const float px = local[0], py = local[1], pz = local[2];
            const float nx = local[3], ny = local[4], nz = local[5];
            const float s = st[6], t = st[7];
            v[0] = m[0][0] * px + m[0][1] * py + m[0][2] * pz + m[0][3];
            v[1] = m[1][0] * px + m[1][1] * py + m[1][2] * pz + m[1][3];
            v[2] = m[2][0] * px + m[2][1] * py + m[2][2] * pz + m[2][3];
            // Normals take only the rotation; adding the translation would bend their direction.
            v[3] = r[0][0] * nx + r[0][1] * ny + r[0][2] * nz;
            v[4] = r[1][0] * nx + r[1][1] * ny + r[1][2] * nz;
            v[5] = r[2][0] * nx + r[2][1] * ny + r[2][2] * nz;
            v[6] = s;
            v[7] = t;
        }
    }
}

int idleSequence(const Model &model)
{
    for (int i = 0; i < model.sequences.size(); ++i)
        if (model.sequences[i].name.startsWith(QLatin1String("idle"), Qt::CaseInsensitive))
            return i;
    return model.sequences.isEmpty() ? -1 : 0;
}

int fireSequence(const Model &model)
{
    // The order of the sequences decides, not that of the words: "attack1" before "fire" gives
    // "attack1".
    for (int i = 0; i < model.sequences.size(); ++i) {
        const QString &name = model.sequences[i].name;
        for (const char *word : {"fire", "shoot", "attack"})
            if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
                return i;
    }
    return model.sequences.isEmpty() ? -1 : 0;
}

}  // namespace kt::model
