#pragma once
// Shared look of the windows: twips to pixels, the program's font and colours.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace kt::ui {

// Positions and sizes are laid out in twips, 15 to the pixel.
constexpr int tw(int twips) { return (twips + 7) / 15; }
inline QRect twRect(int left, int top, int width, int height) { return QRect(tw(left), tw(top), tw(width), tw(height)); }

// "MS Sans Serif" where it exists, else the system's sans serif; bold unless asked.
QFont kitFont(double pointSize = 8.25, bool bold = true);

// Moves `w` so that its outer frame (`outer` when given) stands in the middle of its
// screen's free area. A pinned window makes that its place.
void centreOnScreen(QWidget *w, QSize outer = QSize());

// Keeps a top-level window at the place the program gives it (centreOnScreen): the
// player cannot move it. A move by the window system while it is shown is undone at
// once; a window manager that keeps insisting is given in to after a few tries, so the
// two never fight.
void pinInPlace(QWidget *w);

// A window title that shows nothing. Qt gives an empty title the program's name on
// some platforms; a single blank stays blank.
inline QString blankWindowTitle() { return QStringLiteral(" "); }

inline QColor lightGrey() { return QColor(192, 192, 192); }

}  // namespace kt::ui
