#pragma once
// The demo's weapon models: real studio models (version 10) of a recognisable weapon
// per class, built from boxes and prisms with the tests' model writer and textured with
// small 8-bit textures in the colours of their set.
//
// Weapons lie along +x (the muzzle ahead), y to the left, z up. View models (v_) hold
// the weapon ahead of the eye at the origin with a forearm coming from behind, and have
// an "idle" sway and a short recoil ("fire", "shoot"); world (w_) and player (p_)
// models are the weapon alone.

#include "support/model_writer.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <array>

namespace kt::demo {

using Rgb = std::array<quint8, 3>;

// A set's colours: each a ramp from its dark to its light end.
struct Scheme {
    QString name;
    Rgb metalDark, metalLight;    // slides, barrels, receivers, blades
    Rgb gripDark, gripLight;      // grips and handles
    Rgb trimDark, trimLight;      // stocks, pumps, handguards, guards
    Rgb sleeveDark, sleeveLight;  // the view models' sleeve
    bool shortBarrel = false;     // a sawn-off shotgun
};

// "VTM Default": grey and black.
const Scheme &defaultScheme();

struct WeaponFiles {
    QByteArray model;
    QByteArray companion;  // the textures, when the model keeps them in its companion
};

// The model file `fileName` ("v_knife.mdl", "p_beretta_silencer.mdl", "w_berettaempty.mdl")
// in `scheme`'s colours. The main texture has `extraRows` more rows than its usual size,
// which changes the file's length and nothing a picture shows.
WeaponFiles weaponModel(const QString &fileName, const Scheme &scheme, bool texturesInCompanion, int extraRows = 0);

// Writes models so that no two of them have the same length (the program tells files
// apart by length): each is given as many extra texture rows as that takes.
class ModelFileWriter {
public:
    // Writes `root + rel` and, when `companionRel` is not empty, its companion
    // `root + companionRel` holding its textures. Returns the model's length.
    qint64 write(const QString &root, const QString &rel, const QString &companionRel, const Scheme &scheme,
                 qint64 mtime);

private:
    QSet<qint64> m_lengths;
};

}  // namespace kt::demo
