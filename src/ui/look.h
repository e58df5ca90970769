#pragma once
// Shared look of the windows: twips to pixels, the program's font and colours.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QDialog;
class QWidget;

namespace kt::ui {

// Positions and sizes are laid out in twips, 15 to the pixel.
constexpr int tw(int twips) { return (twips + 7) / 15; }
inline QRect twRect(int left, int top, int width, int height) { return QRect(tw(left), tw(top), tw(width), tw(height)); }

// "MS Sans Serif" where it exists, else the system's sans serif; bold unless asked.
QFont kitFont(double pointSize = 8.25, bool bold = true);

// Where a window of outer size `outer` goes on a screen whose free area is `available`:
// in the middle, but never beyond the free area; a window larger than the area keeps
// its top left corner (title bar and menu) inside it.
QRect placeWithin(const QRect &available, QSize outer);

// Where a small window of outer size `outer` goes so that it hides as little of the
// window `keepClear` as it can: just below it, else above, right or left (centred along
// that side), always within the free area; where no side has room, the place within the
// free area that covers least of it.
QRect placeBeside(const QRect &available, const QRect &keepClear, QSize outer);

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

// A transparent picture of `size` (layout pixels) with as many pixels as the sharpest
// screen shows there, so pictures painted on it stay sharp on high-density screens.
QPixmap sharpCanvas(QSize size);

inline QColor lightGrey() { return QColor(192, 192, 192); }

// The program's look for a window of its own: the light grey background and the bold
// font of the main window.
void adoptProgramLook(QWidget *w);

// A laid-out dialog at its natural size, but never larger than its screen's free area,
// placed on that area.
void fitDialogToScreen(QDialog *dialog);

// A tool tip that shows `text` as typed, markup and all.
QString plainToolTip(const QString &text);

// `text` cut at the right with an ellipsis to fit `width` pixels in `w`'s font; when it
// had to be cut, `w`'s tool tip shows the whole text, else `w` has none.
QString elideWithTip(QWidget *w, const QString &text, int width, Qt::TextElideMode mode = Qt::ElideRight);

}  // namespace kt::ui
