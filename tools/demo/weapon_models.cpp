#include "weapon_models.h"

#include "support/tree.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kt::demo {

using test::MdlBone;
using test::MdlCommand;
using test::MdlFrame;
using test::MdlMesh;
using test::MdlSequence;
using test::MdlShape;
using test::MdlSubModel;
using test::MdlTexture;
using test::V3;

const Scheme &defaultScheme()
{
    static const Scheme s{QStringLiteral("VTM Default"), {38, 38, 42},  {175, 175, 180}, {8, 8, 8},    {75, 75, 75},
                          {20, 20, 22},                  {110, 110, 112}, {28, 28, 28},   {120, 120, 120}};
    return s;
}

namespace {

constexpr float kPi = 3.14159265358979f;

V3 operator+(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 operator-(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 operator*(V3 a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// ---- Textures -------------------------------------------------------------------------

enum class Surface { Metal, Grip, Trim, Sleeve, Hand, Lens, Grille };

enum class Pattern { Brushed, Knurled, Grain, Weave, Smooth, Glass, Grille };

// A repeatable value in [0, 1) for a texel.
float noise(int x, int y, int seed)
{
    quint32 h = quint32(x) * 374761393u + quint32(y) * 668265263u + quint32(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xffff) / 65536.0f;
}

// Palette indices 0 to 254 run from `dark` to `light`; 255 is the see-through index of
// masked textures.
MdlTexture paint(const QString &name, int width, int height, Rgb dark, Rgb light, Pattern pattern, int seed)
{
    MdlTexture t;
    t.name = name;
    t.width = width;
    t.height = height;
    t.flags = pattern == Pattern::Grille ? 0x40 : 0;
    t.palette = QByteArray(768, '\0');
    for (int i = 0; i < 255; ++i)
        for (int c = 0; c < 3; ++c)
            t.palette[3 * i + c] = char(dark[c] + (int(light[c]) - int(dark[c])) * i / 254);
    t.palette[765] = 0;
    t.palette[766] = 0;
    t.palette[767] = char(255);
    t.indices.resize(qsizetype(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float v = 0.5f;
            const float n = noise(x, y, seed) - 0.5f;
            switch (pattern) {
            case Pattern::Brushed:
            case Pattern::Grille:
                v = 0.6f + 0.22f * (noise(0, y, seed) - 0.5f) + 0.1f * n + 0.1f * std::sin(y * 0.19f);
                break;
            case Pattern::Knurled:
                v = ((x + y) % 6 == 0 || (x - y + 6000) % 6 == 0) ? 0.12f : 0.55f + 0.15f * n;
                break;
            case Pattern::Grain:
                v = 0.5f + 0.28f * std::sin(y * 0.45f + 2.5f * std::sin(x * 0.07f)) + 0.12f * n;
                break;
            case Pattern::Weave:
                v = 0.5f + (((x / 2) + (y / 2)) % 2 ? 0.1f : -0.1f) + 0.2f * n;
                break;
            case Pattern::Smooth:
                v = 0.6f + 0.12f * (noise(x / 8, y / 8, seed) - 0.5f) + 0.05f * n;
                break;
            case Pattern::Glass:
                v = 0.2f + 0.7f * float(y) / float(height) + 0.05f * n;
                break;
            }
            int index = qBound(0, int(v * 254.0f), 254);
            if (pattern == Pattern::Grille) {
                // Round holes on an 8-texel grid.
                const int dx = x % 8 - 4, dy = y % 8 - 4;
                if (dx * dx + dy * dy <= 6)
                    index = 255;
            }
            t.indices[qsizetype(y) * width + x] = char(index);
        }
    }
    return t;
}

MdlTexture textureFor(Surface s, const Scheme &scheme, int extraRows)
{
    switch (s) {
    case Surface::Metal:
        return paint(QStringLiteral("metal.bmp"), 128, 128 + extraRows, scheme.metalDark, scheme.metalLight,
                     Pattern::Brushed, 1);
    case Surface::Grip:
        return paint(QStringLiteral("grip.bmp"), 64, 64, scheme.gripDark, scheme.gripLight, Pattern::Knurled, 2);
    case Surface::Trim:
        return paint(QStringLiteral("trim.bmp"), 128, 64, scheme.trimDark, scheme.trimLight, Pattern::Grain, 3);
    case Surface::Sleeve:
        return paint(QStringLiteral("sleeve.bmp"), 64, 64, scheme.sleeveDark, scheme.sleeveLight, Pattern::Weave, 4);
    case Surface::Hand:
        return paint(QStringLiteral("hand.bmp"), 64, 64, {110, 72, 52}, {240, 196, 166}, Pattern::Smooth, 5);
    case Surface::Lens:
        return paint(QStringLiteral("lens.bmp"), 64, 64, {6, 24, 34}, {70, 210, 190}, Pattern::Glass, 6);
    case Surface::Grille:
        return paint(QStringLiteral("grille.bmp"), 64, 64, scheme.metalDark, scheme.metalLight, Pattern::Grille, 7);
    }
    return {};
}

// ---- Geometry --------------------------------------------------------------------------

// Builds one model of convex solids. Corners are given in the weapon's own coordinates
// and moved by the current offset; each solid hangs on the current bone.
class Builder {
public:
    Builder(const Scheme &scheme, int extraRows) : m_scheme(scheme), m_extraRows(extraRows) {}

    // A bone whose reference place in the model is `at` (no bone is turned at rest).
    int addBone(const QString &name, int parent, V3 at)
    {
        MdlBone b;
        b.name = name;
        b.parent = parent;
        b.position = parent < 0 ? at : at - m_boneAt[parent];
        m_shape.bones.append(b);
        m_boneAt.append(at);
        return int(m_shape.bones.size() - 1);
    }
    V3 boneAt(int bone) const { return m_boneAt[bone]; }
    void useBone(int bone) { m_bone = bone; }
    void setOffset(V3 offset) { m_offset = offset; }
    V3 offset() const { return m_offset; }

    // A convex solid from its corners and its faces (corner lists going round each face
    // either way): each face is turned to wind clockwise as seen from outside, the way
    // the format's front faces wind, and drawn as a fan.
    void solid(const QList<V3> &corners, const QList<QList<int>> &faces, Surface surface)
    {
        MdlMesh &mesh = meshFor(surface);
        const int first = int(m_model.vertices.size());
        V3 centre{0, 0, 0};
        for (const V3 &c : corners)
            centre = centre + (c + m_offset) * (1.0f / float(corners.size()));
        for (const V3 &c : corners) {
            m_model.vertices.append(c + m_offset - m_boneAt[m_bone]);
            m_model.vertexBones.append(m_bone);
        }
        for (QList<int> face : faces) {
            V3 newell{0, 0, 0}, faceCentre{0, 0, 0};
            for (int i = 0; i < face.size(); ++i) {
                const V3 p = corners[face[i]] + m_offset, q = corners[face[(i + 1) % face.size()]] + m_offset;
                newell = newell + V3{(p[1] - q[1]) * (p[2] + q[2]), (p[2] - q[2]) * (p[0] + q[0]),
                                     (p[0] - q[0]) * (p[1] + q[1])};
                faceCentre = faceCentre + p * (1.0f / float(face.size()));
            }
            // Newell's normal follows the right hand: it points out of a face whose
            // corners go anticlockwise as seen from outside. Clockwise is wanted.
            if (dot(newell, faceCentre - centre) > 0) {
                std::reverse(face.begin(), face.end());
                newell = newell * -1.0f;
            }
            const float length = std::sqrt(dot(newell, newell));
            if (length < 1e-6f)
                throw std::logic_error("a face without area in " + m_shape.name.toStdString());
            const V3 outward = newell * (-1.0f / length);
            const int normal = int(m_model.normals.size());
            m_model.normals.append(outward);
            m_model.normalBones.append(m_bone);
            // Texture coordinates: the face laid flat on the plane its normal is
            // nearest to, 8 texels a unit; the textures repeat.
            int drop = 0;
            for (int a = 1; a < 3; ++a)
                if (std::fabs(outward[a]) > std::fabs(outward[drop]))
                    drop = a;
            const int u = drop == 0 ? 1 : 0, v = drop == 2 ? 1 : 2;
            MdlCommand fan;
            fan.fan = true;
            for (int k : face) {
                const V3 p = corners[k] + m_offset;
                fan.corners.append({first + k, normal, int(std::lround(p[u] * 8)), int(std::lround(-p[v] * 8))});
            }
            mesh.commands.append(fan);
        }
    }

    // A six-sided solid; corner i has its x, y and z end given by bits 1, 2 and 4.
    void hexa(const std::array<V3, 8> &c, Surface surface)
    {
        solid(QList<V3>(c.begin(), c.end()),
              {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}}, surface);
    }
    void box(V3 lo, V3 hi, Surface surface)
    {
        std::array<V3, 8> c;
        for (int i = 0; i < 8; ++i)
            c[i] = {i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]};
        hexa(c, surface);
    }
    // Upright: a top rectangle around `top` and a bottom one around `bottom`, `hx` and
    // `hy` from their centres (grips, magazines, legs, posts).
    void upright(V3 top, V3 bottom, float hx, float hy, Surface surface)
    {
        std::array<V3, 8> c;
        for (int i = 0; i < 8; ++i) {
            const V3 &at = i & 4 ? top : bottom;
            c[i] = {at[0] + (i & 1 ? hx : -hx), at[1] + (i & 2 ? hy : -hy), at[2]};
        }
        hexa(c, surface);
    }
    // Lengthwise: an end rectangle around `a` (half sizes ay, az) joined to one around
    // `b` (stocks, forearms).
    void lengthwise(V3 a, float ay, float az, V3 b, float by, float bz, Surface surface)
    {
        std::array<V3, 8> c;
        for (int i = 0; i < 8; ++i) {
            const V3 &at = i & 1 ? b : a;
            const float hy = i & 1 ? by : ay, hz = i & 1 ? bz : az;
            c[i] = {at[0], at[1] + (i & 2 ? hy : -hy), at[2] + (i & 4 ? hz : -hz)};
        }
        hexa(c, surface);
    }
    // A prism of `sides` sides along x from x0 (radius r0) to x1 (radius r1) around the
    // line through (y, z): barrels, cylinders, scopes.
    void prism(float x0, float x1, float y, float z, float r0, float r1, int sides, Surface surface)
    {
        QList<V3> c;
        for (int end = 0; end < 2; ++end)
            for (int i = 0; i < sides; ++i) {
                const float a = 2 * kPi * (float(i) + 0.5f) / float(sides);
                const float r = end ? r1 : r0;
                c.append({end ? x1 : x0, y + r * std::cos(a), z + r * std::sin(a)});
            }
        QList<QList<int>> faces;
        QList<int> near, far;
        for (int i = 0; i < sides; ++i) {
            faces.append({i, (i + 1) % sides, sides + (i + 1) % sides, sides + i});
            near.append(i);
            far.append(sides + i);
        }
        faces.append(near);
        faces.append(far);
        solid(c, faces, surface);
    }

    MdlShape finish(const QString &name, bool texturesInCompanion)
    {
        m_shape.name = name;
        m_shape.texturesInCompanion = texturesInCompanion;
        m_model.name = QStringLiteral("weapon");
        for (auto it = m_meshes.cbegin(); it != m_meshes.cend(); ++it)
            m_model.meshes.append(it.value());
        m_shape.parts = {{QStringLiteral("body"), {m_model}}};
        return m_shape;
    }
    MdlShape &shape() { return m_shape; }

private:
    MdlMesh &meshFor(Surface surface)
    {
        const int key = int(surface);
        if (!m_meshes.contains(key)) {
            MdlMesh mesh;
            mesh.skinRef = int(m_shape.skins.size());
            m_shape.skins.append(int(m_shape.textures.size()));
            m_shape.textures.append(textureFor(surface, m_scheme, m_extraRows));
            m_meshes.insert(key, mesh);
        }
        return m_meshes[key];
    }

    const Scheme &m_scheme;
    int m_extraRows;
    MdlShape m_shape;
    MdlSubModel m_model;
    QMap<int, MdlMesh> m_meshes;
    QList<V3> m_boneAt;
    int m_bone = 0;
    V3 m_offset{0, 0, 0};
};

// ---- Weapons ---------------------------------------------------------------------------
// Each in its own coordinates: the bore along +x about 0.7 above the top of the grip,
// the grip below x = 0. Each says where the hands hold it.

enum class Kind { Knife, Pistol, Revolver, Smg, Shotgun, HandCannon, Sniper, Heavy, Carbine };

struct Variant {
    bool silencer = false;     // p_*_silencer
    bool nightVision = false;  // p_*_nv: a lamp under the barrel
    bool emptyPistol = false;  // w_berettaempty: the slide held back
    bool shortBarrel = false;
};

struct Hold {
    V3 hand{0, 0, 0};     // the centre of the firing hand
    bool support = false;  // held with the other hand too
    V3 other{0, 0, 0};    // the centre of the supporting hand
    float muzzle = 0;     // x of the muzzle
};

// The bones a weapon's parts hang on: the frame, and the slide that runs back when it
// fires (the frame's bone where nothing moves).
struct Bones {
    int frame = 0;
    int slide = 0;
};

void grip(Builder &b, float topX, float topZ, float bottomZ, float lean, float halfLength, float halfWidth,
          Surface surface = Surface::Grip)
{
    b.upright({topX, 0, topZ}, {topX - lean, 0, bottomZ}, halfLength, halfWidth, surface);
}

void triggerGuard(Builder &b, float x0, float x1, float top, float bottom)
{
    b.box({x0, -0.18f, bottom}, {x1, 0.18f, bottom + 0.22f}, Surface::Metal);
    b.box({x1 - 0.22f, -0.18f, bottom}, {x1, 0.18f, top}, Surface::Metal);
    b.box({x0 + 0.5f, -0.08f, bottom + 0.3f}, {x0 + 0.72f, 0.08f, top}, Surface::Metal);  // the trigger
}

void suppressor(Builder &b, float x, float z, float radius)
{
    b.prism(x, x + 5.5f, 0, z, radius, radius, 10, Surface::Metal);
}

void lamp(Builder &b, float x, float z)
{
    b.box({x, -0.45f, z - 0.9f}, {x + 2.2f, 0.45f, z}, Surface::Grip);
    b.box({x + 2.2f, -0.35f, z - 0.8f}, {x + 2.35f, 0.35f, z - 0.1f}, Surface::Lens);
}

Hold knife(Builder &b, const Variant &)
{
    // The blade: thick along its back, thin at its edge, narrowing to a point.
    const float back = 0.14f, edge = 0.03f;
    b.hexa({V3{1.0f, -edge, -0.55f}, V3{7.5f, -edge, -0.45f}, V3{1.0f, edge, -0.55f}, V3{7.5f, edge, -0.45f},
            V3{1.0f, -back, 0.6f}, V3{7.5f, -back, 0.6f}, V3{1.0f, back, 0.6f}, V3{7.5f, back, 0.6f}},
           Surface::Metal);
    b.hexa({V3{7.5f, -edge, -0.45f}, V3{9.6f, -0.02f, 0.28f}, V3{7.5f, edge, -0.45f}, V3{9.6f, 0.02f, 0.28f},
            V3{7.5f, -back, 0.6f}, V3{9.6f, -0.03f, 0.4f}, V3{7.5f, back, 0.6f}, V3{9.6f, 0.03f, 0.4f}},
           Surface::Metal);
    b.box({0.6f, -0.42f, -1.0f}, {1.0f, 0.42f, 1.05f}, Surface::Trim);  // guard
    b.prism(-3.4f, 0.6f, 0, 0, 0.5f, 0.46f, 8, Surface::Grip);       // handle
    b.box({-3.9f, -0.55f, -0.6f}, {-3.4f, 0.55f, 0.6f}, Surface::Trim);  // pommel
    return {{-1.5f, 0, 0}, false, {}, 9.6f};
}

// A pistol `size` times the usual, its slide `length` long.
Hold pistol(Builder &b, const Variant &v, const Bones &bones, float size, float length, float slideHeight)
{
    const float s = size, L = length * size, back = v.emptyPistol ? 1.4f * s : 0;
    b.useBone(bones.slide);
    b.box({-1.0f * s - back, -0.6f * s, 0}, {L - back, 0.6f * s, slideHeight * s}, Surface::Metal);
    b.box({L - 0.7f * s - back, -0.08f * s, slideHeight * s}, {L - 0.4f * s - back, 0.08f * s, (slideHeight + 0.25f) * s},
          Surface::Metal);  // front sight
    b.box({-0.9f * s - back, -0.32f * s, slideHeight * s}, {-0.5f * s - back, 0.32f * s, (slideHeight + 0.3f) * s},
          Surface::Metal);  // rear sight
    b.useBone(bones.frame);
    const float bore = 0.55f * slideHeight * s;
    b.prism(L - 0.6f * s, L + 0.35f * s, 0, bore, 0.3f * s, 0.3f * s, 8, Surface::Metal);  // barrel
    b.box({-0.6f * s, -0.55f * s, -0.55f * s}, {L - 1.0f * s, 0.55f * s, 0}, Surface::Metal);  // frame
    b.box({-1.35f * s, -0.16f * s, 0.5f * s}, {-0.95f * s, 0.16f * s, 1.2f * s}, Surface::Metal);  // hammer
    triggerGuard(b, 1.3f * s, 3.2f * s, -0.55f * s, -1.5f * s);
    grip(b, 0.25f * s, -0.55f * s, -4.6f * s, 0.8f * s, 1.15f * s, 0.66f * s);
    if (v.silencer)
        suppressor(b, L + 0.35f * s, bore, 0.62f * s);
    if (v.nightVision)
        lamp(b, 3.4f * s, -0.55f * s);
    return {{-0.35f * s, 0, -2.6f * s}, false, {}, L + 0.35f * s};
}

Hold revolver(Builder &b, const Variant &v)
{
    b.box({-1.2f, -0.6f, -0.6f}, {0, 0.6f, 1.3f}, Surface::Metal);               // frame behind the cylinder
    b.prism(0, 2.4f, 0, 0.4f, 1.0f, 1.0f, 6, Surface::Metal);                  // cylinder
    b.box({0, -0.45f, 1.15f}, {2.6f, 0.45f, 1.55f}, Surface::Metal);           // top strap
    b.box({2.4f, -0.55f, -0.4f}, {3.0f, 0.55f, 1.55f}, Surface::Metal);        // frame before it
    b.prism(3.0f, 10.5f, 0, 0.8f, 0.45f, 0.42f, 8, Surface::Metal);           // long barrel
    b.box({3.0f, -0.22f, 1.1f}, {10.5f, 0.22f, 1.5f}, Surface::Metal);         // rib
    b.box({3.0f, -0.38f, -0.05f}, {10.3f, 0.38f, 0.7f}, Surface::Metal);       // ejector shroud
    b.box({10.0f, -0.08f, 1.5f}, {10.4f, 0.08f, 1.85f}, Surface::Metal);       // front sight
    b.box({-1.6f, -0.15f, 1.0f}, {-1.1f, 0.15f, 1.8f}, Surface::Metal);        // hammer
    triggerGuard(b, 0.2f, 2.0f, -0.6f, -1.6f);
    grip(b, -0.4f, -0.6f, -4.8f, 1.1f, 1.0f, 0.7f, Surface::Trim);
    if (v.nightVision)
        lamp(b, 4.0f, -0.05f);
    return {{-1.0f, 0, -2.7f}, false, {}, 10.5f};
}

Hold smg(Builder &b, const Variant &v)
{
    b.box({-2.0f, -0.7f, -0.3f}, {5.0f, 0.7f, 1.6f}, Surface::Metal);            // receiver
    b.prism(5.0f, 11.0f, 0, 0.9f, 0.3f, 0.3f, 8, Surface::Metal);               // barrel
    b.box({5.0f, -0.78f, -0.1f}, {9.5f, 0.78f, 1.75f}, Surface::Grille);        // vented handguard
    b.box({10.4f, -0.1f, 1.2f}, {10.8f, 0.1f, 2.2f}, Surface::Metal);           // front sight
    b.prism(-1.8f, -0.9f, 0, 1.9f, 0.35f, 0.35f, 8, Surface::Metal);            // rear sight drum
    b.upright({3.0f, 0, -0.3f}, {4.4f, 0, -5.0f}, 0.55f, 0.42f, Surface::Grip);  // curved magazine, top
    grip(b, 0.2f, -0.3f, -3.9f, 0.7f, 0.75f, 0.6f);
    triggerGuard(b, 0.9f, 2.6f, -0.3f, -1.4f);
    b.lengthwise({-2.0f, 0, 0.7f}, 0.4f, 0.45f, {-6.5f, 0, 0.2f}, 0.45f, 0.9f, Surface::Trim);  // stock
    if (v.silencer)
        suppressor(b, 11.0f, 0.9f, 0.7f);
    if (v.nightVision)
        lamp(b, 6.0f, -0.1f);
    return {{-0.2f, 0, -2.2f}, true, {7.3f, 0, -0.7f}, v.silencer ? 16.5f : 11.0f};
}

Hold shotgun(Builder &b, const Variant &v)
{
    const float end = v.shortBarrel ? 11.0f : 22.0f, tube = v.shortBarrel ? 10.0f : 17.5f;
    b.box({-2.0f, -0.75f, -0.9f}, {4.0f, 0.75f, 1.3f}, Surface::Metal);          // receiver
    b.prism(4.0f, end, 0, 0.75f, 0.45f, 0.45f, 8, Surface::Metal);               // barrel
    b.prism(4.0f, tube, 0, -0.25f, 0.4f, 0.4f, 8, Surface::Metal);               // magazine tube
    const float pump = v.shortBarrel ? 5.0f : 8.5f;
    b.prism(pump, pump + 4.0f, 0, -0.25f, 0.7f, 0.7f, 8, Surface::Trim);         // pump
    b.box({end - 0.5f, -0.1f, 1.2f}, {end - 0.2f, 0.1f, 1.45f}, Surface::Metal);  // bead sight
    triggerGuard(b, 0.4f, 2.4f, -0.9f, -1.9f);
    if (v.shortBarrel)
        grip(b, -1.2f, -0.6f, -4.2f, 1.4f, 0.9f, 0.7f, Surface::Trim);
    else
        b.lengthwise({-2.0f, 0, -0.1f}, 0.7f, 0.9f, {-14.0f, 0, -1.6f}, 0.8f, 2.0f, Surface::Trim);  // stock
    if (v.nightVision)
        lamp(b, pump + 4.5f, -0.6f);
    return {{-1.6f, 0, -1.6f}, true, {pump + 2.0f, 0, -1.4f}, end};
}

Hold sniper(Builder &b, const Variant &v, bool heavy)
{
    const float k = heavy ? 1.35f : 1.0f, end = heavy ? 34.0f : 26.0f;
    b.box({-3.0f * k, -0.8f * k, -0.6f * k}, {7.0f * k, 0.8f * k, 1.2f * k}, Surface::Metal);  // receiver
    b.prism(7.0f * k, end, 0, 0.6f * k, 0.45f * k, 0.35f * k, 8, Surface::Metal);            // long barrel
    if (heavy)
        b.box({end, -1.0f, -0.3f}, {end + 2.5f, 1.0f, 1.9f}, Surface::Metal);  // muzzle brake
    else
        b.box({7.0f, -0.9f, -0.9f}, {14.0f, 0.9f, 1.1f}, Surface::Trim);  // handguard
    // The scope on two mounts, its glass at both ends.
    const float sz = 2.9f * k;
    b.box({0.5f * k, -0.3f, 1.2f * k}, {1.2f * k, 0.3f, sz - 0.6f}, Surface::Metal);
    b.box({4.8f * k, -0.3f, 1.2f * k}, {5.5f * k, 0.3f, sz - 0.6f}, Surface::Metal);
    b.prism(-0.5f * k, 6.0f * k, 0, sz, 0.65f, 0.65f, 10, Surface::Grip);
    b.prism(6.0f * k, 8.2f * k, 0, sz, 0.65f, 1.1f, 10, Surface::Grip);
    b.prism(8.2f * k, 8.3f * k, 0, sz, 1.0f, 1.0f, 10, Surface::Lens);
    b.prism(-2.2f * k, -0.5f * k, 0, sz, 0.95f, 0.65f, 10, Surface::Grip);
    b.prism(-2.3f * k, -2.2f * k, 0, sz, 0.85f, 0.85f, 10, Surface::Lens);
    b.box({1.5f * k, -0.5f * k, -3.2f * k}, {3.6f * k, 0.5f * k, -0.6f * k}, Surface::Grip);  // magazine
    grip(b, -1.2f * k, -0.6f * k, -4.0f * k, 1.0f * k, 0.8f * k, 0.65f * k);
    triggerGuard(b, -0.5f * k, 1.3f * k, -0.6f * k, -1.6f * k);
    b.lengthwise({-3.0f * k, 0, 0.3f * k}, 0.75f * k, 0.9f * k, {-15.0f * k, 0, -0.9f * k}, 0.8f * k, 2.2f * k,
                 Surface::Trim);  // stock
    if (heavy) {
        // The bipod's legs, folded down.
        for (float side : {-1.0f, 1.0f})
            b.upright({20.0f, side * 0.5f, 0.0f}, {17.5f, side * 2.8f, -7.5f}, 0.2f, 0.2f, Surface::Metal);
    }
    if (v.silencer)
        suppressor(b, heavy ? end + 2.5f : end, 0.6f * k, 0.75f * k);
    if (v.nightVision)
        lamp(b, 9.0f * k, -0.6f * k);
    return {{-1.9f * k, 0, -2.2f * k}, true, {heavy ? 10.0f : 10.5f, 0, -1.8f * k}, end};
}

Hold carbine(Builder &b, const Variant &v)
{
    b.box({-3.0f, -0.7f, -0.6f}, {4.0f, 0.7f, 1.2f}, Surface::Metal);            // receiver
    b.box({-2.2f, -0.3f, 1.95f}, {2.8f, 0.3f, 2.3f}, Surface::Metal);            // carry handle
    b.box({-2.2f, -0.3f, 1.2f}, {-1.6f, 0.3f, 1.95f}, Surface::Metal);
    b.box({2.2f, -0.3f, 1.2f}, {2.8f, 0.3f, 1.95f}, Surface::Metal);
    b.prism(4.0f, 11.0f, 0, 0.4f, 0.8f, 0.8f, 8, Surface::Trim);                // handguard
    b.prism(11.0f, 17.0f, 0, 0.4f, 0.28f, 0.28f, 8, Surface::Metal);            // barrel
    b.upright({11.6f, 0, 2.3f}, {11.4f, 0, 0.4f}, 0.15f, 0.12f, Surface::Metal);  // front sight post
    b.upright({1.3f, 0, -0.6f}, {2.2f, 0, -5.2f}, 0.7f, 0.45f, Surface::Grip);   // magazine
    grip(b, -1.0f, -0.6f, -3.8f, 0.9f, 0.7f, 0.55f);
    triggerGuard(b, -0.4f, 1.2f, -0.6f, -1.5f);
    b.prism(-8.0f, -3.0f, 0, 0.4f, 0.45f, 0.45f, 8, Surface::Metal);            // buffer tube
    b.lengthwise({-6.5f, 0, 0.2f}, 0.6f, 1.0f, {-10.0f, 0, -0.3f}, 0.65f, 1.8f, Surface::Trim);  // stock
    if (v.silencer)
        suppressor(b, 17.0f, 0.4f, 0.65f);
    if (v.nightVision)
        lamp(b, 6.0f, -0.4f);
    return {{-1.7f, 0, -2.0f}, true, {7.5f, 0, -0.9f}, 17.0f};
}

Hold weapon(Builder &b, Kind kind, const Variant &v, const Bones &bones)
{
    b.useBone(bones.frame);
    switch (kind) {
    case Kind::Knife:
        return knife(b, v);
    case Kind::Pistol:
        return pistol(b, v, bones, 1.0f, 7.6f, 1.4f);
    case Kind::HandCannon:
        return pistol(b, v, bones, 1.3f, 8.4f, 1.7f);
    case Kind::Revolver:
        return revolver(b, v);
    case Kind::Smg:
        return smg(b, v);
    case Kind::Shotgun:
        return shotgun(b, v);
    case Kind::Sniper:
        return sniper(b, v, false);
    case Kind::Heavy:
        return sniper(b, v, true);
    case Kind::Carbine:
        return carbine(b, v);
    }
    return {};
}

// A hand round `at` and the forearm behind it, the elbow off to `side` (-1 right, 1 left).
void arm(Builder &b, V3 at, float side)
{
    b.box(at - V3{1.2f, 0.95f, 1.1f}, at + V3{1.2f, 0.95f, 1.1f}, Surface::Hand);
    b.lengthwise(at - V3{1.2f, 0, 0.3f}, 1.0f, 1.0f, at + V3{-15.0f, side * 3.5f, -8.0f}, 1.6f, 1.6f, Surface::Sleeve);
}

Kind kindOf(const QString &stem)
{
    if (stem.contains(QLatin1String("knife")))
        return Kind::Knife;
    if (stem.contains(QLatin1String("beretta")) || stem.contains(QLatin1String("akimbo")))
        return Kind::Pistol;
    if (stem.contains(QLatin1String("anaconda")) || stem.contains(QLatin1String("357")))
        return Kind::Revolver;
    if (stem.contains(QLatin1String("mp5")))
        return Kind::Smg;
    if (stem.contains(QLatin1String("ithaca")))
        return Kind::Shotgun;
    if (stem.contains(QLatin1String("cannon")))
        return Kind::HandCannon;
    if (stem.contains(QLatin1String("msg90")))
        return Kind::Sniper;
    if (stem.contains(QLatin1String("50cal")))
        return Kind::Heavy;
    if (stem.contains(QLatin1String("m4")))
        return Kind::Carbine;
    throw std::invalid_argument("no weapon for the model " + stem.toStdString());
}

// How far a view model kicks back (units), how far its muzzle rises (radians), and how
// far a slide runs back.
struct Recoil {
    float back, rise, slide;
};

Recoil recoilOf(Kind kind)
{
    switch (kind) {
    case Kind::Knife:
        return {-3.5f, -0.05f, 0};  // a stab: forwards
    case Kind::Pistol:
        return {1.0f, 0.2f, 1.2f};
    case Kind::HandCannon:
        return {1.6f, 0.35f, 1.5f};
    case Kind::Revolver:
        return {1.3f, 0.3f, 0};
    case Kind::Shotgun:
        return {2.2f, 0.25f, 0};
    case Kind::Heavy:
        return {2.6f, 0.2f, 0};
    default:
        return {0.9f, 0.1f, 0};
    }
}

// The view model's sequences: "idle", a slow sway that loops (12 frames at 10 per
// second), and a short recoil that returns to rest (8 frames at 30 per second).
void addSequences(MdlShape &shape, const QList<int> &hands, const QList<int> &slides, Kind kind)
{
    const Recoil r = recoilOf(kind);
    const auto at = [&](int bone, V3 move, float rise, float roll) {
        const V3 p = shape.bones[bone].position;
        return MdlFrame{p[0] + move[0], p[1] + move[1], p[2] + move[2], roll, -rise, 0};
    };
    MdlSequence idle{QStringLiteral("idle"), 10, true, 1, 0, {}};
    MdlSequence fire{kind == Kind::Shotgun ? QStringLiteral("shoot") : QStringLiteral("fire"), 30, false, 2, 0, {}};
    idle.frames.resize(shape.bones.size());
    fire.frames.resize(shape.bones.size());
    // The root stays where it is; its frames give the sequences their length.
    idle.frames[0] = QList<MdlFrame>(12, at(0, {0, 0, 0}, 0, 0));
    fire.frames[0] = QList<MdlFrame>(8, at(0, {0, 0, 0}, 0, 0));
    const float kick[8] = {0, 1.0f, 0.78f, 0.55f, 0.34f, 0.17f, 0.06f, 0};
    const float slide[8] = {0, 1.0f, 1.0f, 0.6f, 0.25f, 0, 0, 0};
    for (int h : hands) {
        for (int i = 0; i < 12; ++i) {
            const float a = 2 * kPi * float(i) / 12;
            idle.frames[h].append(at(h, {0, 0.15f * std::cos(a), 0.3f * std::sin(a)}, 0.02f * std::sin(a),
                                     0.015f * std::cos(a)));
        }
        for (int i = 0; i < 8; ++i)
            fire.frames[h].append(at(h, {-r.back * kick[i], 0, 0.25f * kick[i]}, r.rise * kick[i], 0));
    }
    if (r.slide > 0)
        for (int s : slides) {
            for (int i = 0; i < 12; ++i)
                idle.frames[s].append(at(s, {0, 0, 0}, 0, 0));
            for (int i = 0; i < 8; ++i)
                fire.frames[s].append(at(s, {-r.slide * slide[i], 0, 0}, 0, 0));
        }
    shape.sequences = {idle, fire};
}

}  // namespace

WeaponFiles weaponModel(const QString &fileName, const Scheme &scheme, bool texturesInCompanion, int extraRows)
{
    const QString name = fileName.toLower();
    const QString stem = name.chopped(4);
    const Kind kind = kindOf(stem);
    Variant v;
    v.silencer = stem.endsWith(QLatin1String("_silencer"));
    v.nightVision = stem.endsWith(QLatin1String("_nv"));
    v.emptyPistol = stem.contains(QLatin1String("empty"));
    v.shortBarrel = scheme.shortBarrel;

    // Models that keep their textures apart differ in length by tiny pins instead.
    Builder b(scheme, texturesInCompanion ? 0 : extraRows);
    if (name.startsWith(QLatin1String("v_"))) {
        const bool akimbo = stem.contains(QLatin1String("akimbo"));
        b.addBone(QStringLiteral("view"), -1, {0, 0, 0});
        QList<int> hands, slides;
        const QList<float> sides = akimbo ? QList<float>{-1.0f, 1.0f} : QList<float>{-1.0f};
        for (float side : sides) {
            // The weapon ahead of the eye, below it and to the side of its hand.
            const V3 place{kind == Kind::Knife ? 12.0f : 9.0f, side * (akimbo ? 6.0f : 4.5f), -6.5f};
            const QString which = akimbo ? (side < 0 ? QStringLiteral(" right") : QStringLiteral(" left")) : QString();
            const int hand = b.addBone(QStringLiteral("hand") + which, 0, place);
            const int slide = b.addBone(QStringLiteral("slide") + which, hand, place);
            hands.append(hand);
            slides.append(slide);
            b.setOffset(place);
            const Hold hold = weapon(b, kind, v, {hand, slide});
            b.useBone(hand);
            arm(b, hold.hand, side);
            if (hold.support)
                arm(b, hold.other, -side);
        }
        addSequences(b.shape(), hands, slides, kind);
    } else {
        b.addBone(QStringLiteral("weapon"), -1, {0, 0, 0});
        // The akimbo player model holds a pair.
        const QList<float> sides = stem.contains(QLatin1String("akimbo")) ? QList<float>{-2.2f, 2.2f} : QList<float>{0};
        Hold hold;
        for (float y : sides) {
            b.setOffset({0, y, 0});
            hold = weapon(b, kind, v, {0, 0});
        }
        if (texturesInCompanion) {
            // Tiny pins inside the grip.
            b.useBone(0);
            for (int i = 0; i < extraRows; ++i) {
                const V3 pin = hold.hand + V3{0.12f * float(i % 5) - 0.3f, 0, 0.12f * float(i / 5 % 5) - 0.3f};
                b.box(pin - V3{0.04f, 0.08f, 0.04f}, pin + V3{0.04f, 0.08f, 0.04f}, Surface::Metal);
            }
        }
    }
    const test::MdlFiles files = test::writeMdl(b.finish(name, texturesInCompanion));
    return {files.model, files.textures};
}

qint64 ModelFileWriter::write(const QString &root, const QString &rel, const QString &companionRel,
                              const Scheme &scheme, qint64 mtime)
{
    const QString fileName = QFileInfo(rel).fileName();
    for (int extra = 0; extra < 1000; ++extra) {
        const WeaponFiles files = weaponModel(fileName, scheme, !companionRel.isEmpty(), extra);
        if (m_lengths.contains(files.model.size()))
            continue;
        m_lengths.insert(files.model.size());
        tree::writeFile(root, rel, files.model, mtime);
        if (!companionRel.isEmpty())
            tree::writeFile(root, companionRel, files.companion, mtime);
        return files.model.size();
    }
    throw std::runtime_error("no length of its own for the model " + rel.toStdString());
}

}  // namespace kt::demo
