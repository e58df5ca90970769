#pragma once
// Windows laid out for a screen of a given size, on screens of any size and scale: a
// window that is larger than its screen's free area shows its form zoomed down to fit
// (fonts and pictures drawn afresh at that size), and where even that is too large,
// in a view that scrolls, so every control stays reachable.

#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

namespace kt::ui {

// The window frame the desktop adds, where the window system has not told it yet.
inline constexpr QSize kUsualWindowFrame{16, 48};

// A view of `form` (a widget laid out by hand, its controls placed in pixels) that
// fills the window it is put in and scrolls only where the window is smaller than the
// form's controls. Whatever takes the keyboard focus in the form is scrolled into sight.
QScrollArea *scrollingView(QWidget *form);

// The outer size of a window whose layout wants `outer` on a screen whose free area is
// `available`: `outer` where it fits, else the free area's size. Where only the height
// is short and the width has room, the window grows by `scrollBar` so that the
// vertical scroll bar does not take width from the form.
QSize outerSizeWithin(QSize outer, QSize available, int scrollBar);

// Shows `form` (as scrollingView takes it) at `zoom` times its layout size: every
// control's place and size and every font set on the form or a control, from what
// they were before the first zoom. A control put on the form later, placed as at zoom
// 1, is zoomed as it is first polished. Pictures are the caller's to paint afresh.
void zoomForm(QWidget *form, qreal zoom);

// The size `form` wants at zoom 1: where its controls reach.
QSize formExtent(const QWidget *form);

// A window with a frame of its own, at most as large as its screen's free area
// (leaving room for a usual frame), moved to stay within it.
void keepOnScreen(QWidget *window);

}  // namespace kt::ui
