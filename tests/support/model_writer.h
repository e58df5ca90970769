#pragma once
// A small writer of studio model files (version 10) for the tests: a model is described
// as bones, body parts, models, meshes of strip and fan commands, 8-bit textures and
// sequences of frames; the writer lays it out as the game's files do (animations in
// compressed runs, some in animations files of their own) and remembers where each
// count and offset field went, so tests can break them one by one.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <array>

namespace kt::test {

using V3 = std::array<float, 3>;

struct MdlCorner {
    int vertex = 0;
    int normal = 0;
    int s = 0;  // texels
    int t = 0;
};
struct MdlCommand {
    bool fan = false;
    QList<MdlCorner> corners;
};
struct MdlMesh {
    int skinRef = 0;
    QList<MdlCommand> commands;
};
struct MdlSubModel {
    QString name;
    QList<V3> vertices;
    QList<int> vertexBones;  // one per vertex; empty: all on bone 0
    QList<V3> normals;
    QList<int> normalBones;
    QList<MdlMesh> meshes;
};
struct MdlBodyPart {
    QString name;
    QList<MdlSubModel> models;
};
// Steps of the stored animation values: 1/32 of a unit for positions, 1/16384 of a half
// turn for angles (so a quarter turn is 8192 steps).
inline constexpr float kPositionStep = 1.0f / 32;
inline constexpr float kAngleStep = float(3.14159265358979323846 / 16384);

struct MdlBone {
    QString name;
    int parent = -1;
    V3 position{0, 0, 0};
    V3 angles{0, 0, 0};  // radians about x, y, z
    std::array<float, 6> scale{kPositionStep, kPositionStep, kPositionStep, kAngleStep, kAngleStep, kAngleStep};
};
// A bone in one frame: position x y z, then angles about x y z (radians).
using MdlFrame = std::array<float, 6>;
struct MdlSequence {
    QString name;
    float fps = 30;
    bool loops = false;
    int activity = 0;
    int group = 0;  // 0: in the model file; N: in its N-th animations file
    // Per bone, per frame. A bone without frames keeps its reference pose; a channel
    // that never leaves the bone's reference value is written as such (offset 0).
    // Repeated values are written as runs shorter than the frames they cover.
    QList<QList<MdlFrame>> frames;
    int frameCount() const { return frames.isEmpty() ? 1 : qMax(1, int(frames[0].size())); }
};
struct MdlTexture {
    QString name;
    quint32 flags = 0;
    int width = 0;
    int height = 0;
    QByteArray indices;   // width * height palette indices
    QByteArray palette;   // 768 bytes of RGB
};
struct MdlShape {
    QString name;
    QList<MdlBone> bones;
    QList<MdlBodyPart> parts;
    QList<MdlTexture> textures;
    QList<int> skins;  // one skin family: texture per skin reference
    bool texturesInCompanion = false;
    QList<MdlSequence> sequences;
};

struct MdlFiles {
    QByteArray model;
    QByteArray textures;  // the companion; empty unless texturesInCompanion
    QList<QByteArray> groups;  // the animations files: group 1 first
    // Offsets in `model` of its 32-bit count and offset fields, by name
    // ("header.numbones", "model0.vertindex", "mesh0.triindex", ...).
    QMap<QString, qint64> fields;
    // Where each section of `model` begins, by name ("bones", "meshes", "commands", ...).
    QMap<QString, qint64> sections;
    // Per sequence, where its animation lies in the file that holds it (the model or its
    // animations file): "<name>.records" (the bones' channel offsets) and "<name>.runs"
    // (the first run's header).
    QMap<QString, qint64> animation;
};

MdlFiles writeMdl(const MdlShape &shape);
// Writes the model (and its companion and animations files when it has them) into
// `folder` as `fileName` ("v_box.mdl": "v_boxt.mdl", "v_box01.mdl"); returns the
// model's path.
QString writeMdlFiles(const QString &folder, const QString &fileName, const MdlShape &shape);

// A texture of two colours: the left half `left`, the right half `right` (RGB).
MdlTexture twoColourTexture(const QString &name, int width, int height, std::array<quint8, 3> left,
                            std::array<quint8, 3> right, quint32 flags = 0);

// Fixtures: a box of 12 triangles in strips, textured red and green, on two bones.
MdlShape texturedBox();
// One mesh with a fan and a strip on one texture.
MdlShape fanAndStrip();
// Two body parts (a box and a flat square) with a texture each.
MdlShape twoBodyParts();
// A box whose textures live in the companion file.
MdlShape boxWithCompanionTextures();
// A box with a chrome texture and a masked one.
MdlShape chromeAndMasked();
// A grid of about `triangles` triangles in strips with two textures, for the benchmark.
MdlShape grid(int triangles);

// The textured box with three sequences, all in the model file:
//  0 "draw"   3 frames, not looping: the root moves along x: 0, 10, 20.
//  1 "Idle1"  4 frames, looping: the lid stands 40 units above its reference place
//             (its corners reach z = 43), and the root moves along x: 0, 4, 8, 12.
//  2 "shoot"  2 frames, not looping: the root turns about z from 0 to a quarter turn.
MdlShape animatedBox();
// The animated box whose "Idle1" and "shoot" are kept in its animations file (group 1).
MdlShape animatedBoxWithAnimationsFile();

}  // namespace kt::test
