#pragma once
// Shared look of the windows: twips to pixels, the program's font and colours.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace kt::ui {

// Positions and sizes are laid out in twips, 15 to the pixel.
constexpr int tw(int twips) { return (twips + 7) / 15; }
inline QRect twRect(int left, int top, int width, int height) { return QRect(tw(left), tw(top), tw(width), tw(height)); }

// "MS Sans Serif" where it exists, else the system's sans serif; bold unless asked.
QFont kitFont(double pointSize = 8.25, bool bold = true);

// Moves `w` so that its outer frame (`outer` when given) stands in the middle of its
// screen's free area.
void centreOnScreen(QWidget *w, QSize outer = QSize());

inline QColor lightGrey() { return QColor(192, 192, 192); }

}  // namespace kt::ui
