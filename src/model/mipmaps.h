#pragma once
// The smaller versions of a texture that a picture uses at a distance (mipmap levels),
// made on the worker that reads the model, so the window's thread only hands them to
// the drawing.

#include <QByteArray>
#include <QList>

namespace kt::model {

// Levels 1, 2, ... of an RGBA texture of `width` x `height` (level 0 itself is not
// included), down to 1 x 1: each level half the one before in each direction (never
// below one), each texel the mean of the two to four texels it covers. The colours are
// premultiplied by alpha, so see-through texels lend no colour to their neighbours.
QList<QByteArray> mipLevels(const QByteArray &rgba, int width, int height);

}  // namespace kt::model
