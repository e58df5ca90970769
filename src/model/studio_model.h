#pragma once
// The model room: reading the game's studio model files into what a picture needs. It
// uses QtCore and the platform's file layer only, so it is fuzzed without a display;
// the render room draws what it reads.
//
// The game's studio model files (.mdl, version 10, beginning with "IDST"), read into
// what a picture needs: the triangles grouped by texture, posed by the first frame of
// the model's idle sequence (the reference pose when it has none), the textures as RGBA
// pixels, the bounds, and the skeleton and animations that pose it again (pose.h).
// Every count and offset is checked against the file's size before it is used;
// anything else gives a reason in words.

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

// A texture as the file keeps it: a palette index a texel. Colours are made from it only
// when a picture needs them (texturePixels), so a model held in the cache or by a
// picture takes a quarter of the memory.
struct Texture {
    QString name;
    int width = 0;
    int height = 0;
    quint32 flags = 0;
    QByteArray indices;  // width * height palette indices, rows top down
    QByteArray palette;  // 256 colours of red, green and blue

    bool chrome() const { return flags & kChrome; }
    bool masked() const { return flags & kMasked; }
};

// A texture's colours for drawing: RGBA, premultiplied by alpha (a masked texture's
// see-through texels, the palette's last index, are zero in every channel, so no
// filter blends their colour into what is shown), and its smaller levels down to 1 x 1
// (mipmaps.h).
struct TexturePixels {
    QByteArray rgba;  // width * height * 4 bytes, rows top down
    QList<QByteArray> mips;
};
TexturePixels texturePixels(const Texture &texture);
using ModelPixels = QList<TexturePixels>;

// Triangles drawn with one texture. Each vertex is eight floats: position (x y z),
// normal (x y z) and texture coordinates (s t, 0..1 across the texture), posed. Every
// model of the format winds its front faces clockwise as seen from outside, in the
// order the strips and fans give (every second triangle of a strip turned round).
// Beside them, what posing a corner again needs: its position and normal in its
// bone's space (six floats a corner) and the bones they hang on (two a corner: the
// vertex's bone, then the normal's).
struct Batch {
    int texture = -1;  // index into Model::textures; -1 draws plain grey
    QList<float> vertices;
    QList<float> boneSpace;
    QList<quint8> cornerBones;
    int triangleCount() const { return int(vertices.size() / 24); }
};

using Vec3 = std::array<float, 3>;

// A bone as the file gives it: its parent (-1 for a root; parents come before their
// children), its reference pose (position x y z, then angles about x y z in radians)
// and the scale of each channel's stored animation values.
struct Bone {
    QString name;
    int parent = -1;
    std::array<float, 6> value{};
    std::array<float, 6> scale{};
};

// A sequence of frames (an animation) of the model.
struct Sequence {
    QString name;
    float fps = 0;
    int activity = 0;
    int frames = 0;  // at least 1
    bool loops = false;
    Vec3 minimum{0, 0, 0};  // the bounds the file gives for the whole sequence
    Vec3 maximum{0, 0, 0};
    int group = 0;  // 0: kept in the model file; N: in the model's N-th animations file
    // Its animation data could be read (false when its animations file is missing or
    // damaged: it is then shown in the reference pose).
    bool available = false;
    // Where its per-bone channel records begin in Model::animations[group].
    qint64 animationAt = 0;
};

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
    QList<Bone> skeleton;
    QList<Sequence> sequences;
    int shownSequence = -1;  // the idle sequence whose first frame is shown; -1: none
    int sequenceGroups = 0;  // as the file says, the model file itself included
    // Per sequence group, the bytes of its file that hold the animation data (checked
    // when read); empty for a group none of whose sequences is available.
    QList<QByteArray> animations;
    // A remark that does not stop the picture ("the textures file ... is missing").
    QString note;

    // Bytes the model holds in memory.
    qint64 memoryBytes() const;
};

// Every texture's colours, in the model's order: what the worker that reads a model
// makes for the picture that shows it.
std::shared_ptr<const ModelPixels> modelPixels(const Model &model);

struct ReadResult {
    std::shared_ptr<const Model> model;  // null on failure
    QString error;                       // why, in words, when there is no model
};

// Models with more triangles than this are refused (a strip command of a few bytes can
// name many triangles, and meshes can share commands).
inline constexpr int kMaxTriangles = 200000;

// An animations file of a sequence group ("<name>01.mdl" for group 1) as it was found.
struct GroupFile {
    QString name;     // its file name, for remarks
    QByteArray bytes;
    QString problem;  // why there are no bytes ("is missing"); empty when it was read
};

// Reads a model from its bytes. `textureFile` is the companion's bytes ("<name>t.mdl"),
// used when the model holds no textures itself; null or empty when there is none.
// `groups[N - 1]` is the animations file of sequence group N; a group without one, or
// whose file is damaged, leaves its sequences unavailable and says so in the note.
ReadResult readModel(const QByteArray &file, const QByteArray *textureFile = nullptr,
                     const QList<GroupFile> &groups = {});

}  // namespace kt::model
