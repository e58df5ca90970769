#pragma once
// Where a picture of a model should look: the box that holds the model's body, leaving
// out thin parts far from it (a laser beam, a muzzle flash sprite's card) that would
// shrink the weapon to a speck if the whole bounds were framed.

#include "model/studio_model.h"

namespace kt::model {

// The share of the corners left out at each end of each axis.
inline constexpr double kFramingTrim = 0.01;

// The box from the 1st to the 99th percentile of the batches' corner positions on each
// axis; the whole bounds for models of fewer than 200 corners, where every part counts.
// Both corners are zero when there is no triangle.
void framingBounds(const QList<Batch> &batches, Vec3 &minimum, Vec3 &maximum);

}  // namespace kt::model
