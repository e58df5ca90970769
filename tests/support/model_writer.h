#pragma once
// A small writer of studio model files (version 10) for the tests: a model is described
// as bones, body parts, models, meshes of strip and fan commands, and 8-bit textures;
// the writer lays it out as the game's files do and remembers where each count and
// offset field went, so tests can break them one by one.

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
struct MdlBone {
    QString name;
    int parent = -1;
    V3 position{0, 0, 0};
    V3 angles{0, 0, 0};  // radians about x, y, z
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
};

struct MdlFiles {
    QByteArray model;
    QByteArray textures;  // the companion; empty unless texturesInCompanion
    // Offsets in `model` of its 32-bit count and offset fields, by name
    // ("header.numbones", "model0.vertindex", "mesh0.triindex", ...).
    QMap<QString, qint64> fields;
    // Where each section of `model` begins, by name ("bones", "meshes", "commands", ...).
    QMap<QString, qint64> sections;
};

MdlFiles writeMdl(const MdlShape &shape);
// Writes the model (and its companion when it has one) into `folder` as `fileName`;
// returns the model's path.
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

}  // namespace kt::test
