#pragma once
// The model room: reading the game's studio model files into what a picture needs. It
// uses QtCore and the platform's file layer only, so it is fuzzed without a display;
// the render room draws what it reads.
//
// The game's studio model files (.mdl, version 10, beginning with "IDST"), read into
// what a still picture needs: the triangles of the reference pose grouped by texture,
// the textures as RGBA pixels, and the bounds. Every count and offset is checked
// against the file's size before it is used; anything else gives a reason in words.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <memory>

namespace kt::model {

// Texture flags of the format that matter for a still picture.
enum TextureFlag : quint32 {
    kChrome = 0x02,    // mapped from the surface's direction, not from its coordinates
    kAdditive = 0x20,  // added to what lies behind
    kMasked = 0x40,    // palette index 255 is see-through
};

struct Texture {
    QString name;
    int width = 0;
    int height = 0;
    quint32 flags = 0;
    QByteArray rgba;  // width * height * 4 bytes, rows top down, premultiplied by alpha
    QList<QByteArray> mips;  // the smaller levels, 1 to 1 x 1 (mipmaps.h)

    bool chrome() const { return flags & kChrome; }
    bool masked() const { return flags & kMasked; }
};

// Triangles drawn with one texture. Each vertex is eight floats: position (x y z),
// normal (x y z) and texture coordinates (s t, 0..1 across the texture). Every model of
// the format winds its front faces clockwise as seen from outside, in the order the
// strips and fans give (every second triangle of a strip turned round).
struct Batch {
    int texture = -1;  // index into Model::textures; -1 draws plain grey
    QList<float> vertices;
    int triangleCount() const { return int(vertices.size() / 24); }
};

using Vec3 = std::array<float, 3>;

struct Model {
    QString name;  // the name the file gives itself
    QList<Texture> textures;
    QList<Batch> batches;
    Vec3 minimum{0, 0, 0};  // bounds of the pose shown
    Vec3 maximum{0, 0, 0};
    // The box a picture frames: the body of the model without thin far-off parts
    // (framing.h).
    Vec3 frameMinimum{0, 0, 0};
    Vec3 frameMaximum{0, 0, 0};
    bool texturesFromCompanion = false;
    // Counts as read, for the picture's caption and for checks.
    int bones = 0;
    int bodyParts = 0;
    int models = 0;
    int meshes = 0;
    int triangles = 0;
    // A remark that does not stop the picture ("the textures file ... is missing").
    QString note;

    // Bytes the model holds in memory.
    qint64 memoryBytes() const;
};

struct ReadResult {
    std::shared_ptr<const Model> model;  // null on failure
    QString error;                       // why, in words, when there is no model
};

// Models with more triangles than this are refused (a strip command of a few bytes can
// name many triangles, and meshes can share commands).
inline constexpr int kMaxTriangles = 200000;

// Reads a model from its bytes. `textureFile` is the companion's bytes ("<name>t.mdl"),
// used when the model holds no textures itself; null or empty when there is none.
ReadResult readModel(const QByteArray &file, const QByteArray *textureFile = nullptr);

}  // namespace kt::model
