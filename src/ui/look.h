#pragma once
// Shared look of the windows: twips to pixels, the program's font and colours.

#include <QColor>
#include <QFont>
#include <QRect>

namespace kt::ui {

// Positions and sizes are laid out in twips, 15 to the pixel.
constexpr int tw(int twips) { return (twips + 7) / 15; }
inline QRect twRect(int left, int top, int width, int height) { return QRect(tw(left), tw(top), tw(width), tw(height)); }

// "MS Sans Serif" where it exists, else the system's sans serif; bold unless asked.
QFont kitFont(double pointSize = 8.25, bool bold = true);

inline QColor lightGrey() { return QColor(192, 192, 192); }

}  // namespace kt::ui
