#pragma once
// Posing a model read by readModel: the bones of any frame of its sequences, and its
// triangles moved by them. A sequence's frame may be fractional: the frame is then a
// blend of its neighbours (rotations along the shortest way, positions in a line).

#include "model/studio_model.h"

#include <QList>

#include <array>

namespace kt::model {

// A bone's place in the model: rotation in the first three columns, translation in
// the fourth.
using BoneMatrix = std::array<std::array<float, 4>, 3>;

// The bones of `frame` of `sequence`, parents applied. A looping sequence runs from
// its last frame back into frame 0; another holds its last frame (and its first
// before 0). A sequence that is out of range or not available gives the reference pose.
QList<BoneMatrix> poseBones(const Model &model, int sequence, float frame);

// The reference pose's bones.
QList<BoneMatrix> referenceBones(const Model &model);

// Fills `out` with the model's batches (same order, textures and layout) posed by
// `bones` (one per bone of the model; otherwise `out` gets the batches as read).
// Storage already in `out` of the right size is reused: posing again and again
// allocates nothing.
void poseVertices(const Model &model, const QList<BoneMatrix> &bones, QList<Batch> &out);

// The sequence shown at rest: the first whose name begins with "idle" (any letter
// case), else the first; -1 when the model has none.
int idleSequence(const Model &model);
// The first sequence whose name holds "fire", "shoot" or "attack" (any letter case),
// else the first; -1 when the model has none.
int fireSequence(const Model &model);

}  // namespace kt::model
