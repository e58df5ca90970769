/*
 * Turns an MdlShape description into the bytes of studio model files, and builds the shapes the
 * tests use. writeMdl() appends section after section to one growing buffer. Since a table is
 * written before the data it points to, its counts and offsets go in as zeros and are patched once
 * the position is known. On the way it notes in MdlFiles where fields and sections lie, so the
 * notes hold only as long as each field's position is taken just before it is written. Textures
 * may go to a companion buffer and animations to group buffers, each with its own header and
 * offsets counted from its own start. The fixtures at the end build on one another: a change to
 * texturedBox() reaches the two-part, companion, chrome and animated boxes.
 */
#include "support/model_writer.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace kt::test {

namespace {

// A growing little-endian buffer. The writing methods append at the end, so pos() is both the size
// and the offset of whatever comes next; put32() alone goes back, to fill in a placeholder.
class Out {
public:
    QByteArray bytes;
    qint64 pos() const { return bytes.size(); }
    void i32(qint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void i16(qint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    void f32(float f)
    {
        // The float's bits are copied unchanged into an integer, so that i32() gives them the same
        // byte order as every other 32-bit value.
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        i32(qint32(bits));
    }
    void name(const QString &s, int length)
    {
        // Cutting at length - 1 leaves at least one zero byte at the end, so a name that is too
        // long is shortened but still terminated, and the field keeps its fixed width.
        QByteArray b = s.toLatin1().left(length - 1);
        b.resize(length, '\0');
        bytes.append(b);
    }
    void zeros(int n) { bytes.append(QByteArray(n, '\0')); }
    void align4()
    {
        while (bytes.size() % 4)
            bytes.append('\0');
    }
    // Overwrites four bytes that must already be there: `at` is a position noted earlier, and the
    // buffer does not grow.
    void put32(qint64 at, qint32 v) { qToLittleEndian(v, bytes.data() + at); }
};

// Header field offsets.
constexpr int kNumBones = 140, kNumSeq = 164, kNumSeqGroups = 172, kNumTextures = 180, kNumSkinRef = 192,
              kNumBodyParts = 204;

// One channel's stored values as runs: values while they change, then repeats of the
// last (covered by the run without being written), at most 255 frames a run.
QList<qint16> runsOf(const QList<qint16> &v)
{
    // Each run is a header followed by its written values: the low byte counts the values, the
    // high byte the frames covered. So {1, 2, 2} gives 0x0302, 1, 2, and {5, 5, 5, 7} gives
    // 0x0301, 5, 0x0101, 7. No input gives no runs.
    QList<qint16> items;
    qsizetype i = 0;
    while (i < v.size()) {
        qsizetype valid = 1;
        // Stops before a value equal to the one before it, as the repeat loop below covers that
        // without storing it. Both loops stop at 255 because each count has one byte.
        while (i + valid < v.size() && valid < 255 && v[i + valid] != v[i + valid - 1])
            ++valid;
        qsizetype total = valid;
        while (i + total < v.size() && total < 255 && v[i + total] == v[i + valid - 1])
            ++total;
        // A total above 127 makes the signed item negative. Only its bits matter, and i16() writes
        // them as they are.
        items.append(qint16(quint16(valid) | quint16(total) << 8));
        for (qsizetype k = 0; k < valid; ++k)
            items.append(v[i + k]);
        // Moves on by the frames covered, not by the values written. As `valid` starts at 1, each
        // round covers at least one frame and the loop ends.
        i += total;
    }
    return items;
}

// A sequence's animation at the end of `o`: the bones' channel offsets, then the runs.
// Returns where the offsets begin.
qint64 writeAnimation(Out &o, const MdlShape &shape, const MdlSequence &seq, MdlFiles &files)
{
    // Positions here belong to `o`, which is the model or an animations file, so the caller has to
    // know which of them the returned offset refers to.
    const qint64 records = o.pos();
    // The keys are made from the sequence's name alone, so names must be unique within a shape for
    // a test to find each animation.
    files.animation[seq.name + QStringLiteral(".records")] = records;
    // Twelve bytes a bone: six 16-bit offsets, for x, y, z and the three angles. They start as
    // zero, which stands for a channel that keeps its reference value, so still bones and channels
    // can simply be skipped below.
    o.zeros(int(shape.bones.size()) * 12);
    const int frames = seq.frameCount();
    for (int b = 0; b < shape.bones.size(); ++b) {
        const MdlBone &bone = shape.bones[b];
        if (b >= seq.frames.size() || seq.frames[b].isEmpty())
            continue;
        // The expected number comes from bone 0's list, or is 1 when that is empty. Every other
        // bone with frames must match it, because the sequence record holds a single frame count
        // for all bones.
        if (seq.frames[b].size() != frames)
            qFatal("sequence %s: bone %d has %d frames, not %d", qPrintable(seq.name), b, int(seq.frames[b].size()),
                   frames);
        const float reference[6] = {bone.position[0], bone.position[1], bone.position[2],
                                    bone.angles[0],   bone.angles[1],   bone.angles[2]};
        for (int j = 0; j < 6; ++j) {
            QList<qint16> stored;
            bool moves = false;
            for (const MdlFrame &f : seq.frames[b]) {
                // Frames give absolute values, while the file stores steps away from the reference
                // pose. A lid at z = 43 with reference 3 and step 1/32 is stored as 40 * 32 =
                // 1280.
                const long v = std::lround((f[j] - reference[j]) / bone.scale[j]);
                // Values are clamped to 16 bits. At the default position step that cuts off
                // movement of about 1024 units or more from the reference.
                stored.append(qint16(qBound(-32768l, v, 32767l)));
                moves = moves || v != 0;
            }
            // Judged on the rounded steps, so movement of less than half a step counts as none.
            if (!moves)
                continue;
            // Counted from this bone's own record, not from the start of the file. The runs begin
            // after the whole block of records, so the offset is at least 12 and cannot be
            // mistaken for the zero of a still channel.
            const qint64 offset = o.pos() - (records + 12 * b);
            if (offset > 65535)
                qFatal("sequence %s: the runs of bone %d lie too far from its record", qPrintable(seq.name), b);
            // Kept for the first moving channel only. A sequence in which nothing moves has no
            // ".runs" entry.
            if (!files.animation.contains(seq.name + QStringLiteral(".runs")))
                files.animation[seq.name + QStringLiteral(".runs")] = o.pos();
            // The address is worked out afresh for each channel, since appending runs may have
            // moved the buffer.
            qToLittleEndian<quint16>(quint16(offset), o.bytes.data() + records + 12 * b + 2 * j);
            for (qint16 item : runsOf(stored))
                o.i16(item);
        }
    }
    o.align4();
    return records;
}

// The sequence and group tables at the end of `o`, the animations of group 0 after them,
// and each further group's animations file in `files.groups`.
void writeSequences(Out &o, const MdlShape &shape, MdlFiles &files)
{
    // Without sequences the header's sequence and group counts stay zero, and none of the sequence
    // keys are added to `files`.
    if (shape.sequences.isEmpty())
        return;
    // Group 0, the model file itself, is always there. The highest group number decides the count,
    // so a number skipped in between still gets a table entry and a file without animations.
    int groups = 1;
    for (const MdlSequence &seq : shape.sequences)
        groups = qMax(groups, seq.group + 1);
    files.sections[QStringLiteral("sequences")] = o.pos();
    o.put32(kNumSeq, qint32(shape.sequences.size()));
    o.put32(kNumSeq + 4, qint32(o.pos()));
    QList<qint64> animIndex;
    for (int i = 0; i < shape.sequences.size(); ++i) {
        const MdlSequence &seq = shape.sequences[i];
        const qint64 at = o.pos();
        const QString key = QStringLiteral("seq%1.").arg(i);
        o.name(seq.name, 32);
        o.f32(seq.fps);
        o.i32(seq.loops ? 1 : 0);
        o.i32(seq.activity);
        o.i32(1);  // activity weight
        o.zeros(8);  // events
        files.fields[key + "numframes"] = o.pos();
        o.i32(seq.frameCount());
        o.zeros(8);  // pivots
        o.i32(0);  // motion type
        o.i32(0);  // motion bone
        o.zeros(12 + 8);  // linear movement, automove indexes
        for (float v : {-20.0f, -20.0f, -20.0f, 20.0f, 20.0f, 20.0f})
            o.f32(v);  // bounds
        files.fields[key + "numblends"] = o.pos();
        o.i32(1);
        files.fields[key + "animindex"] = o.pos();
        // The animation's place is not known yet. The position of this field is kept, in sequence
        // order, and patched when the animation is written.
        animIndex.append(o.pos());
        o.i32(0);
        o.zeros(8 + 8 + 8);  // blend type, start, end
        o.i32(0);  // blend parent
        files.fields[key + "seqgroup"] = o.pos();
        o.i32(seq.group);
        o.zeros(16);  // nodes, next sequence
        // A sequence record has a fixed size and readers step through the table by it, so a field
        // added or dropped above has to be balanced here.
        if (o.pos() - at != 176)
            qFatal("a sequence record of %d bytes", int(o.pos() - at));
    }
    files.fields[QStringLiteral("header.numseq")] = kNumSeq;
    files.fields[QStringLiteral("header.seqindex")] = kNumSeq + 4;
    files.fields[QStringLiteral("header.numseqgroups")] = kNumSeqGroups;
    files.fields[QStringLiteral("header.seqgroupindex")] = kNumSeqGroups + 4;
    files.sections[QStringLiteral("sequence groups")] = o.pos();
    o.put32(kNumSeqGroups, groups);
    o.put32(kNumSeqGroups + 4, qint32(o.pos()));
    // The extension is dropped to put the group number before it: "v_box.mdl" with group 1 becomes
    // "models\v_box01.mdl".
    const QString base = shape.name.endsWith(QLatin1String(".mdl")) ? shape.name.chopped(4) : shape.name;
    for (int g = 0; g < groups; ++g) {
        o.name(g == 0 ? QStringLiteral("default") : QStringLiteral("group%1").arg(g), 32);
        o.name(g == 0 ? QString() : QStringLiteral("models\\%1%2.mdl").arg(base).arg(g, 2, 10, QLatin1Char('0')), 64);
        o.i32(0);  // cache
        o.i32(0);  // data
    }
    files.sections[QStringLiteral("animation")] = o.pos();
    for (int i = 0; i < shape.sequences.size(); ++i)
        if (shape.sequences[i].group == 0)
            o.put32(animIndex[i], qint32(writeAnimation(o, shape, shape.sequences[i], files)));
    // Each further group gets a buffer of its own with a 76-byte header. The animation goes into
    // `f`, but its offset is patched into the sequence record in `o`, where it counts from the
    // start of the group's file.
    for (int g = 1; g < groups; ++g) {
        Out f;
        f.i32(qFromLittleEndian<qint32>("IDSQ"));
        f.i32(10);
        f.name(QStringLiteral("%1%2.mdl").arg(base).arg(g, 2, 10, QLatin1Char('0')), 64);
        f.i32(0);  // length, set below
        for (int i = 0; i < shape.sequences.size(); ++i)
            if (shape.sequences[i].group == g)
                o.put32(animIndex[i], qint32(writeAnimation(f, shape, shape.sequences[i], files)));
        // The length field follows the two 4-byte values and the 64-byte name, at 72 in both kinds
        // of header. It is set last, when the buffer is complete.
        f.put32(72, qint32(f.pos()));
        files.groups.append(f.bytes);
    }
}

void header(Out &o, const QString &name)
{
    // Reading the four letters as little-endian and writing them back the same way puts them in
    // the file in this order on any machine.
    o.i32(qFromLittleEndian<qint32>("IDST"));
    o.i32(10);
    o.name(name, 64);
    o.i32(0);       // length, set at the end
    o.zeros(60);    // eye position, hull and bounding boxes
    o.i32(0);       // flags
    // These 26 values start at offset 140, where kNumBones points, and end the header at 244
    // bytes. The header field offsets above depend on every size in this function.
    o.zeros(26 * 4);  // counts and offsets, filled in later
}

// Textures, skins and pixels at the end of `o`; fills the header's fields.
void writeTextures(Out &o, const MdlShape &shape, MdlFiles *files)
{
    // Works on either buffer. `files` is null for the companion, because the recorded fields and
    // sections are offsets into the model only.
    const qint64 table = o.pos();
    QList<qint64> indexFields;
    for (int i = 0; i < shape.textures.size(); ++i) {
        const MdlTexture &t = shape.textures[i];
        if (files) {
            files->fields[QStringLiteral("texture%1.width").arg(i)] = o.pos() + 68;
            files->fields[QStringLiteral("texture%1.height").arg(i)] = o.pos() + 72;
            files->fields[QStringLiteral("texture%1.index").arg(i)] = o.pos() + 76;
        }
        o.name(t.name, 64);
        o.i32(qint32(t.flags));
        o.i32(t.width);
        o.i32(t.height);
        // The pixels come after the table and the skins, so the offset is left at zero and its
        // position kept for the loop below.
        indexFields.append(o.pos());
        o.i32(0);
    }
    const qint64 skins = o.pos();
    for (int s : shape.skins)
        o.i16(qint16(s));
    o.align4();
    const qint64 data = o.pos();
    if (files) {
        files->sections[QStringLiteral("textures")] = table;
        files->sections[QStringLiteral("skins")] = skins;
        files->sections[QStringLiteral("pixels")] = data;
    }
    for (int i = 0; i < shape.textures.size(); ++i) {
        o.put32(indexFields[i], qint32(o.pos()));
        // The palette follows the indices directly and has no offset of its own. `indices` must
        // therefore hold exactly width * height bytes for the palette to be found.
        o.bytes.append(shape.textures[i].indices);
        o.bytes.append(shape.textures[i].palette);
    }
    o.put32(kNumTextures, qint32(shape.textures.size()));
    o.put32(kNumTextures + 4, qint32(table));
    o.put32(kNumTextures + 8, qint32(data));
    o.put32(kNumSkinRef, qint32(shape.skins.size()));
    // One skin family, or none when there are no skin references.
    o.put32(kNumSkinRef + 4, shape.skins.isEmpty() ? 0 : 1);
    o.put32(kNumSkinRef + 8, qint32(skins));
}

}  // namespace

MdlFiles writeMdl(const MdlShape &shape)
{
    MdlFiles files;
    Out o;
    header(o, shape.name);
    // The letters tell the fields apart: "boneindex" begins with b and lies 4 bytes after the
    // count.
    for (const char *f : {"numbones", "boneindex"})
        files.fields[QStringLiteral("header.") + f] = kNumBones + (f[0] == 'b' ? 4 : 0);
    // The letter at position 7 is i in "textureindex" and d in "texturedataindex", which gives 4
    // and 8 bytes after the count.
    for (const char *f : {"numtextures", "textureindex", "texturedataindex"})
        files.fields[QStringLiteral("header.") + f] = kNumTextures + (f[0] == 'n' ? 0 : f[7] == 'i' ? 4 : 8);
    files.fields[QStringLiteral("header.numskinref")] = kNumSkinRef;
    // The number of families lies between the two at + 4 and is not recorded, hence + 8.
    files.fields[QStringLiteral("header.skinindex")] = kNumSkinRef + 8;
    files.fields[QStringLiteral("header.numbodyparts")] = kNumBodyParts;
    files.fields[QStringLiteral("header.bodypartindex")] = kNumBodyParts + 4;

    // Bones.
    files.sections[QStringLiteral("bones")] = o.pos();
    o.put32(kNumBones, qint32(shape.bones.size()));
    o.put32(kNumBones + 4, qint32(o.pos()));
    for (int i = 0; i < shape.bones.size(); ++i) {
        const MdlBone &b = shape.bones[i];
        o.name(b.name, 32);
        files.fields[QStringLiteral("bone%1.parent").arg(i)] = o.pos();
        o.i32(b.parent);
        o.i32(0);  // flags
        for (int k = 0; k < 6; ++k)
            o.i32(-1);  // no controllers
        for (float v : b.position)
            o.f32(v);
        for (float v : b.angles)
            o.f32(v);
        for (float v : b.scale)
            o.f32(v);
    }

    // Body parts, then every model, then every mesh.
    files.sections[QStringLiteral("bodyparts")] = o.pos();
    o.put32(kNumBodyParts, qint32(shape.parts.size()));
    o.put32(kNumBodyParts + 4, qint32(o.pos()));
    QList<qint64> partModelFields;
    for (int p = 0; p < shape.parts.size(); ++p) {
        o.name(shape.parts[p].name, 64);
        files.fields[QStringLiteral("part%1.nummodels").arg(p)] = o.pos();
        o.i32(qint32(shape.parts[p].models.size()));
        o.i32(1);  // base
        partModelFields.append(o.pos());
        files.fields[QStringLiteral("part%1.modelindex").arg(p)] = o.pos();
        o.i32(0);
    }
    files.sections[QStringLiteral("models")] = o.pos();
    // All parts' models in one row, with modelAt in step with it, so the later passes need no part
    // number. For twoBodyParts() the keys are model0 for the box and model1 and model2 for the two
    // handles. The pointers lead into `shape`, which stays unchanged throughout.
    QList<const MdlSubModel *> models;
    QList<qint64> modelAt;
    for (int p = 0; p < shape.parts.size(); ++p) {
        o.put32(partModelFields[p], qint32(o.pos()));
        for (const MdlSubModel &m : shape.parts[p].models) {
            const QString key = QStringLiteral("model%1.").arg(models.size());
            modelAt.append(o.pos());
            models.append(&m);
            o.name(m.name, 64);
            o.i32(0);       // type
            o.f32(10.0f);   // bounding radius
            // In file order, four bytes each from 72 on. The patches below rely on it: 72 and 76
            // for the meshes, 80, 84 and 88 for the vertices, 92, 96 and 100 for the normals. The
            // last two stay zero.
            const char *names[] = {"nummesh", "meshindex", "numverts", "vertinfoindex", "vertindex",
                                   "numnorms", "norminfoindex", "normindex", "numgroups", "groupindex"};
            for (const char *n : names) {
                files.fields[key + n] = o.pos();
                o.i32(0);
            }
        }
    }
    files.sections[QStringLiteral("meshes")] = o.pos();
    QList<QList<qint64>> meshAt;
    // Counts on across models, so a mesh key such as "mesh1." names the second mesh of the whole
    // file.
    int meshNumber = 0;
    for (int i = 0; i < models.size(); ++i) {
        o.put32(modelAt[i] + 72, qint32(models[i]->meshes.size()));
        o.put32(modelAt[i] + 76, qint32(o.pos()));
        meshAt.append(QList<qint64>());
        for (const MdlMesh &mesh : models[i]->meshes) {
            meshAt.last().append(o.pos());
            int tris = 0;
            // A strip or fan of n corners makes n - 2 triangles: six strips of four corners give
            // the box its 12. Fewer than three corners add none.
            for (const MdlCommand &c : mesh.commands)
                tris += qMax(0, int(c.corners.size()) - 2);
            const QString key = QStringLiteral("mesh%1.").arg(meshNumber++);
            o.i32(tris);
            files.fields[key + "triindex"] = o.pos();
            o.i32(0);
            files.fields[key + "skinref"] = o.pos();
            o.i32(mesh.skinRef);
            o.i32(0);
            o.i32(0);
        }
    }

    // Vertices and normals with their bones, per model.
    files.sections[QStringLiteral("vertices")] = o.pos();
    for (int i = 0; i < models.size(); ++i) {
        const MdlSubModel &m = *models[i];
        o.put32(modelAt[i] + 80, qint32(m.vertices.size()));
        o.put32(modelAt[i] + 84, qint32(o.pos()));
        // One byte per vertex. A list that is not empty needs an entry for each vertex, and
        // likewise for the normals below.
        for (int v = 0; v < m.vertices.size(); ++v)
            o.bytes.append(char(m.vertexBones.isEmpty() ? 0 : m.vertexBones[v]));
        // Bone numbers are single bytes, so their run may end anywhere; padding puts what follows
        // at a multiple of four.
        o.align4();
        o.put32(modelAt[i] + 92, qint32(m.normals.size()));
        o.put32(modelAt[i] + 96, qint32(o.pos()));
        for (int v = 0; v < m.normals.size(); ++v)
            o.bytes.append(char(m.normalBones.isEmpty() ? 0 : m.normalBones[v]));
        o.align4();
        o.put32(modelAt[i] + 88, qint32(o.pos()));
        for (const V3 &v : m.vertices)
            for (float c : v)
                o.f32(c);
        o.put32(modelAt[i] + 100, qint32(o.pos()));
        for (const V3 &v : m.normals)
            for (float c : v)
                o.f32(c);
    }

    // Triangle commands.
    files.sections[QStringLiteral("commands")] = o.pos();
    for (int i = 0; i < models.size(); ++i) {
        for (int k = 0; k < models[i]->meshes.size(); ++k) {
            o.put32(meshAt[i][k] + 4, qint32(o.pos()));
            for (const MdlCommand &c : models[i]->meshes[k].commands) {
                // The sign tells fans from strips: a fan of five corners begins with -5, a strip
                // of five with 5, and four 16-bit values per corner follow.
                o.i16(qint16(c.fan ? -c.corners.size() : c.corners.size()));
                for (const MdlCorner &corner : c.corners) {
                    o.i16(qint16(corner.vertex));
                    o.i16(qint16(corner.normal));
                    o.i16(qint16(corner.s));
                    o.i16(qint16(corner.t));
                }
            }
            // A zero count ends the mesh's list. A command without corners would be written as the
            // same zero, so each command needs at least one.
            o.i16(0);
        }
    }
    o.align4();

    if (shape.texturesInCompanion) {
        Out t;
        // The companion has a full header of its own in which only the texture and skin fields are
        // filled. Its name swaps the last four characters for "t.mdl", so the shape's name must
        // end in an extension of that length.
        header(t, shape.name.left(shape.name.size() - 4) + QStringLiteral("t.mdl"));
        writeTextures(t, shape, nullptr);
        t.put32(72, qint32(t.pos()));
        files.textures = t.bytes;
    } else {
        writeTextures(o, shape, &files);
    }
    // Has to come before the length is set, as it still appends to the model.
    writeSequences(o, shape, files);
    o.put32(72, qint32(o.pos()));
    files.model = o.bytes;
    return files;
}

QString writeMdlFiles(const QString &folder, const QString &fileName, const MdlShape &shape)
{
    const MdlFiles files = writeMdl(shape);
    // The result is not looked at here; if the folder could not be made, opening the first file
    // fails and stops the run.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(fileName);
    const auto put = [](const QString &p, const QByteArray &b) {
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(b) != b.size())
            qFatal("cannot write the model fixture %s", qPrintable(p));
    };
    put(path, files.model);
    // The file names on disk come from `fileName`, those inside the files from `shape.name`. The
    // two agree only when the caller passes the same name for both.
    if (shape.texturesInCompanion)
        put(path.left(path.size() - 4) + QStringLiteral("t.mdl"), files.textures);
    // groups[0] is group 1, so the numbers start at "01".
    for (int g = 0; g < files.groups.size(); ++g)
        put(path.left(path.size() - 4) + QStringLiteral("%1.mdl").arg(g + 1, 2, 10, QLatin1Char('0')), files.groups[g]);
    return path;
}

MdlTexture twoColourTexture(const QString &name, int width, int height, std::array<quint8, 3> left,
                            std::array<quint8, 3> right, quint32 flags)
{
    MdlTexture t;
    t.name = name;
    t.flags = flags;
    t.width = width;
    t.height = height;
    // 256 colours of three bytes, all black at first. Entry 1 (bytes 3 to 5) is the left colour
    // and entry 2 (bytes 6 to 8) the right one.
    t.palette = QByteArray(768, '\0');
    for (int c = 0; c < 3; ++c) {
        t.palette[3 + c] = char(left[c]);
        t.palette[6 + c] = char(right[c]);
        t.palette[765 + c] = char(0);  // 255: see-through when masked
    }
    // Row by row from the top. With an odd width the middle column takes the right colour, as
    // width / 2 rounds down.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            t.indices.append(char(x < width / 2 ? 1 : 2));
    return t;
}

namespace {

// A box from `lo` to `hi` as one mesh of six strips; corners of each face are given
// clockwise as seen from outside, as the game's models wind their front faces. Texture coordinates span `side` texels.
MdlSubModel box(const QString &name, V3 lo, V3 hi, int side, int upperBone, float upperLift)
{
    // The bits of a corner's number choose its place: bit 0 for x, bit 1 for y, bit 2 for z.
    // Corner 5 is thus high x, low y, high z. Upper corners are stored `upperLift` lower, to make
    // up for the height at which `upperBone` holds them.
    MdlSubModel m;
    m.name = name;
    for (int i = 0; i < 8; ++i) {
        const bool up = i & 4;
        m.vertices.append({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], up ? hi[2] - upperLift : lo[2]});
        m.vertexBones.append(up ? upperBone : 0);
    }
    m.normals = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    // Faces as clockwise corner lists, with their normal.
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    // Face f uses normal f, so the rows of `faces` and the list of normals must stay in the same
    // order.
    MdlMesh mesh;
    const int st[4][2] = {{0, 0}, {side - 1, 0}, {side - 1, side - 1}, {0, side - 1}};
    for (int f = 0; f < 6; ++f) {
        // A strip zigzags where a face list goes round, so the last two corners are swapped. Face
        // {0, 2, 6, 4} becomes the strip 0, 2, 4, 6, whose triangles 0 2 4 and 4 2 6 both keep the
        // clockwise order.
        MdlCommand c;
        for (int k : {0, 1, 3, 2})
            c.corners.append({faces[f][k], f, st[k][0], st[k][1]});
        mesh.commands.append(c);
    }
    m.meshes.append(mesh);
    return m;
}

}  // namespace

MdlShape texturedBox()
{
    MdlShape s;
    s.name = QStringLiteral("box.mdl");
    // The order matters: the box's upper corners name the lid as bone 1, and animatedBox() lists
    // its frames in this order.
    s.bones = {{QStringLiteral("root"), -1, {0, 0, 0}, {0, 0, 0}}, {QStringLiteral("lid"), 0, {0, 0, 3}, {0, 0, 0}}};
    // The upper corners hang on the lid bone, three units above their place in the file.
    s.parts = {{QStringLiteral("body"), {box(QStringLiteral("box"), {-10, -6, -3}, {10, 6, 3}, 16, 1, 3)}}};
    // In each half one channel is more than twice the others plus ten (220 against 2 * 20 + 10 =
    // 50), which is what census() asks for to count a pixel as red or green.
    s.textures = {twoColourTexture(QStringLiteral("paint.bmp"), 16, 16, {220, 20, 20}, {20, 200, 20})};
    s.skins = {0};
    return s;
}

MdlShape fanAndStrip()
{
    MdlShape s;
    s.name = QStringLiteral("fan.mdl");
    s.bones = {{QStringLiteral("root"), -1, {0, 0, 0}, {0, 0, 0}}};
    MdlSubModel m;
    m.name = QStringLiteral("shapes");
    // A fan around the origin in the plane z = 0 and a strip along x at z = 1.
    m.vertices = {{0, 0, 0}, {4, 0, 0}, {3, 3, 0}, {0, 4, 0}, {-3, 3, 0},
                  {0, 0, 1}, {0, 2, 1}, {2, 0, 1}, {2, 2, 1}, {4, 0, 1}};
    m.normals = {{0, 0, 1}};
    MdlMesh mesh;
    // Vertices 0 to 4 make the fan and 5 to 9 the strip, three triangles each. Every corner's s
    // and t repeat its vertex number.
    MdlCommand fan{true, {}};
    for (int v = 0; v < 5; ++v)
        fan.corners.append({v, 0, v, v});
    MdlCommand strip{false, {}};
    for (int v = 5; v < 10; ++v)
        strip.corners.append({v, 0, v, v});
    mesh.commands = {fan, strip};
    m.meshes = {mesh};
    s.parts = {{QStringLiteral("body"), {m}}};
    s.textures = {twoColourTexture(QStringLiteral("plain.bmp"), 8, 8, {200, 200, 200}, {100, 100, 100})};
    s.skins = {0};
    return s;
}

MdlShape twoBodyParts()
{
    MdlShape s = texturedBox();
    s.name = QStringLiteral("parts.mdl");
    MdlSubModel second = box(QStringLiteral("handle"), {-2, -2, 3}, {2, 2, 9}, 8, 0, 0);
    // Reference 1 leads through `skins` to the blue and yellow texture added below, so the texture
    // and its entry in `skins` must be added together.
    second.meshes[0].skinRef = 1;
    // The second part's second choice is never drawn in a still picture.
    MdlSubModel other = box(QStringLiteral("other handle"), {-50, -50, -50}, {50, 50, 50}, 8, 0, 0);
    s.parts.append({QStringLiteral("handle"), {second, other}});
    s.textures.append(twoColourTexture(QStringLiteral("handle.bmp"), 8, 8, {20, 20, 220}, {220, 220, 20}));
    s.skins = {0, 1};
    return s;
}

MdlShape boxWithCompanionTextures()
{
    MdlShape s = texturedBox();
    s.name = QStringLiteral("w_box.mdl");
    s.texturesInCompanion = true;
    return s;
}

MdlShape chromeAndMasked()
{
    // Texture 0 is the box's and texture 1 the handle's, so the box becomes chrome and the handle
    // masked.
    MdlShape s = twoBodyParts();
    s.name = QStringLiteral("chrome.mdl");
    s.textures[0].flags = 0x02;  // chrome
    s.textures[1].flags = 0x40;  // masked
    // The masked texture's right half is see-through.
    for (int i = 0; i < s.textures[1].indices.size(); ++i)
        if (s.textures[1].indices[i] == char(2))
            s.textures[1].indices[i] = char(255);
    return s;
}

MdlShape grid(int triangles)
{
    MdlShape s;
    s.name = QStringLiteral("grid.mdl");
    s.bones = {{QStringLiteral("root"), -1, {0, 0, 0}, {0, 0, 0}}};
    const int perRow = 100;  // corners per strip: 98 triangles
    // Each strip has 98 triangles and the count is rounded down: 10000 gives 102 rows and 9996
    // triangles. Anything below 196 gives a single row.
    const int rows = qMax(1, triangles / (perRow - 2));
    MdlSubModel m;
    m.name = QStringLiteral("grid");
    const int columns = perRow / 2;
    // One more line of vertices than rows, as neighbouring strips share a line. writeMdl() stores
    // vertex numbers in signed 16 bits: 654 rows end at vertex 32749, which still fits, while 655
    // rows go past 32767.
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c < columns; ++c)
            m.vertices.append({float(c), float(r), float(std::sin(c * 0.3) + std::cos(r * 0.2))});
    m.normals = {{0, 0, 1}};
    // Even rows go to `a` with the first texture, odd rows to `b` with the second. With a single
    // row `b` has no commands and is written as a mesh of no triangles.
    MdlMesh a, b;
    b.skinRef = 1;
    for (int r = 0; r < rows; ++r) {
        MdlCommand strip;
        for (int c = 0; c < columns; ++c) {
            // Clockwise as seen from above (+z), the side the normal faces.
            strip.corners.append({r * columns + c, 0, c % 64, (r + 1) % 64});
            strip.corners.append({(r + 1) * columns + c, 0, c % 64, r % 64});
        }
        (r % 2 ? b : a).commands.append(strip);
    }
    m.meshes = {a, b};
    s.parts = {{QStringLiteral("body"), {m}}};
    s.textures = {twoColourTexture(QStringLiteral("a.bmp"), 64, 64, {200, 50, 50}, {50, 200, 50}),
                  twoColourTexture(QStringLiteral("b.bmp"), 64, 64, {50, 50, 200}, {200, 200, 50})};
    s.skins = {0, 1};
    return s;
}

}  // namespace kt::test

namespace kt::test {

MdlShape animatedBox()
{
    MdlShape s = texturedBox();
    s.name = QStringLiteral("v_box.mdl");
    // Bone 0 is the root at the origin, bone 1 the lid three units above it.
    const auto root = [](float x, float turn) { return MdlFrame{x, 0, 0, 0, 0, turn}; };
    // Frames hold a bone's whole position, not its movement, so the lid's resting height of 3 is
    // part of the 43.
    const auto lid = [](float z) { return MdlFrame{0, 0, z, 0, 0, 0}; };
    MdlSequence draw{QStringLiteral("draw"), 15, false, 1, 0, {}};
    // Stored as 0, 320 and 640 steps in a single run. The empty second list leaves the lid in its
    // reference pose.
    draw.frames = {{root(0, 0), root(10, 0), root(20, 0)}, {}};
    MdlSequence idle{QStringLiteral("Idle1"), 10, true, 2, 0, {}};
    // The lid's four equal heights show the shortened runs: one header, 0x0401, and the single
    // value 1280 cover all four frames.
    idle.frames = {{root(0, 0), root(4, 0), root(8, 0), root(12, 0)}, {lid(43), lid(43), lid(43), lid(43)}};
    MdlSequence shoot{QStringLiteral("shoot"), 20, false, 3, 0, {}};
    const float quarter = float(3.14159265358979323846 / 2);
    // The quarter turn is stored as 8192 steps on the last channel, the angle about z.
    shoot.frames = {{root(0, 0), root(0, quarter)}, {}};
    s.sequences = {draw, idle, shoot};
    return s;
}

MdlShape animatedBoxWithAnimationsFile()
{
    MdlShape s = animatedBox();
    // Only "draw" keeps its animation in the model. writeMdl() puts the other two into one entry
    // of `groups`, and their offsets count from the start of that file.
    s.sequences[1].group = 1;
    s.sequences[2].group = 1;
    return s;
}

}  // namespace kt::test
