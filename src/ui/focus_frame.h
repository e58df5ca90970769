#pragma once
// A focus that is seen at a glance: a frame two pixels wide in amber with a black edge,
// drawn round a control while it has the keyboard focus. Picture buttons and lists,
// whose own focus mark is a dotted pixel or nothing, carry it.

#include <QRect>

class QPainter;
class QWidget;

namespace kt::ui {

// Draws the frame just inside `r`.
void drawFocusFrame(QPainter &p, const QRect &r);

// Gives `w` the frame while it has the focus: a see-through layer over it, which the
// pointer passes through, paints it.
void showFocusClearly(QWidget *w);

// Whether `w` carries the frame (tests).
bool showsFocusClearly(const QWidget *w);

}  // namespace kt::ui
