#pragma once
// The weapons' outlines the picture store paints: every weapon is drawn in a 200 x 80
// unit box, muzzle to the right, as one solid shape.

#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace kt::ui {

// Overlapping parts of `p` made one solid shape.
QPainterPath solid(QPainterPath p);

// The weapon of the tab `key` scaled into `box`, keeping its proportions.
QPainterPath weaponIn(const QString &key, const QRectF &box);

}  // namespace kt::ui
