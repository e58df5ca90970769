/*
 * Scales a form of hand-placed controls and fits windows to the screen. The first zoom stores each
 * control's place, and fonts of its own, as dynamic properties; later zooms start from those, so
 * rounding does not add up. An event filter owned by the form brings in controls added afterwards,
 * using the zoom kept on the form. The remaining functions wrap a form in a scroll area and work
 * out window sizes that stay inside the free screen area.
 */
#include "screen_fit.h"

#include "look.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QFont>
#include <QLayout>
#include <QVariant>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

namespace kt::ui {

namespace {

// Where the controls of `form` reach, hidden ones included (the frames of the other
// weapon classes lie where the shown one does).
QSize extentOf(const QWidget *form)
{
    // Measured from the form's origin, so the left and top margins count. QRect's right() is left
    // + width - 1, hence the + 1: a control at x 10, 50 wide, gives 59 + 1 = 60. With no controls
    // the null rectangle's -1 gives 0.
    QRect all;
    for (const QObject *o : form->children())
        if (const auto *w = qobject_cast<const QWidget *>(o); w && !w->isWindow())
            all = all.united(w->geometry());
    return QSize(all.right() + 1, all.bottom() + 1).expandedTo(QSize(0, 0));
}

// What a control was before the first zoom.
constexpr const char *kBaseGeometry = "kitrack-base-geometry";
constexpr const char *kBaseFont = "kitrack-base-font";
constexpr const char *kBaseMinimum = "kitrack-base-minimum";
constexpr const char *kZoom = "kitrack-zoom";

constexpr int kUsualFrameX = kUsualWindowFrame.width(), kUsualFrameY = kUsualWindowFrame.height();

}  // namespace

QSize formExtent(const QWidget *form)
{
    // Once zoomed, the controls' current places no longer tell the extent at zoom 1, so the
    // recorded minimum answers instead.
    const QVariant base = form->property(kBaseMinimum);
    return base.isValid() ? base.toSize() : extentOf(form);
}

namespace {

QRect zoomed(const QRect &r, qreal zoom)
{
    // The edges are rounded, not the width, so controls that touch still touch. At zoom 1.5 a
    // control at x 1, 1 wide, gets left 2 and right edge 3, where its neighbour from x 2 begins; a
    // width rounded by itself would be 2 and overlap it.
    const int left = qRound(r.left() * zoom), top = qRound(r.top() * zoom);
    return QRect(left, top, qRound((r.left() + r.width()) * zoom) - left, qRound((r.top() + r.height()) * zoom) - top);
}

void zoomFont(QWidget *w, qreal zoom)
{
    if (!w->property(kBaseFont).isValid())
        w->setProperty(kBaseFont, w->font());
    // A font has its size in points or in pixels, and the unused one reads -1. Pixel sizes stay at
    // 1 or more because Qt refuses zero.
    QFont f = w->property(kBaseFont).value<QFont>();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * zoom);
    else if (f.pixelSize() > 0)
        f.setPixelSize(qMax(1, qRound(f.pixelSize() * zoom)));
    w->setFont(f);
}

// Controls placed by hand only: not windows, nor what a layout places.
bool placedByHand(const QWidget *w)
{
    // A layout would set the geometry again and undo the zoom.
    return !w->isWindow() && !(w->parentWidget() && w->parentWidget()->layout());
}

// One control from its place and font at zoom 1, recorded the first time it is seen.
void zoomControl(QWidget *w, qreal zoom)
{
    if (!w->property(kBaseGeometry).isValid()) {
        w->setProperty(kBaseGeometry, w->geometry());
        // Only a font set on the control itself is recorded; the others inherit the form's zoomed
        // font.
        if (w->testAttribute(Qt::WA_SetFont))
            w->setProperty(kBaseFont, w->font());
    }
    w->setGeometry(zoomed(w->property(kBaseGeometry).toRect(), zoom));
    if (w->property(kBaseFont).isValid())
        zoomFont(w, zoom);
    else if (w->testAttribute(Qt::WA_SetFont))
        w->setFont(QFont());  // inherited its font at first: inherits the zoomed one again
}

// A control put on a zoomed form later, placed at zoom 1 as every control is, joins
// the zoom when it is first polished (before it shows).
class LateControls : public QObject {
public:
    explicit LateControls(QWidget *form) : QObject(form), m_form(form) { setObjectName(kName); }
    static inline const QString kName = QStringLiteral("kitrack-late-controls");
    void watch(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Qt sends ChildPolished to the parent of the new control, so the filter has to sit on
        // each widget that may receive one. A missing base geometry marks a control not zoomed
        // yet.
        if (e->type() == QEvent::ChildPolished) {
            auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(e)->child());
            const qreal zoom = m_form->property(kZoom).toReal();
            if (w && placedByHand(w) && !w->property(kBaseGeometry).isValid() && zoom > 0 && zoom != 1.0 &&
                m_form->isAncestorOf(w)) {
                zoomControl(w, zoom);
                watch(w);
                // Its own controls were polished before it.
                for (QWidget *inner : w->findChildren<QWidget *>())
                    if (placedByHand(inner) && !inner->property(kBaseGeometry).isValid()) {
                        zoomControl(inner, zoom);
                        watch(inner);
                    }
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QWidget *m_form;
};

}  // namespace

void zoomForm(QWidget *form, qreal zoom)
{
    auto *late = form->findChild<LateControls *>(LateControls::kName, Qt::FindDirectChildrenOnly);
    if (!late)
        late = new LateControls(form);
    // Set before any control is touched, since the filter reads the zoom from here.
    form->setProperty(kZoom, zoom);
    // Recorded before the last line overwrites the minimum with the zoomed one: 640 x 480 at 1.25
    // becomes 800 x 600, and the next zoom starts from 640 x 480 again.
    if (!form->property(kBaseMinimum).isValid())
        form->setProperty(kBaseMinimum, form->minimumSize());
    zoomFont(form, zoom);
    late->watch(form);
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (!placedByHand(w))
            continue;
        zoomControl(w, zoom);
        late->watch(w);
    }
    form->setMinimumSize((QSizeF(form->property(kBaseMinimum).toSize()) * zoom).toSize());
}

QScrollArea *scrollingView(QWidget *form)
{
    auto *view = new QScrollArea;
    view->setObjectName(QStringLiteral("form_view"));
    view->setFrameShape(QFrame::NoFrame);
    view->setFocusPolicy(Qt::NoFocus);
    view->setWidgetResizable(true);
    view->setWidget(form);
    view->setBackgroundRole(QPalette::Window);
    // A resizable scroll area shrinks its widget down to the minimum size and scrolls only below
    // that, so the minimum must cover the controls.
    form->setMinimumSize(extentOf(form));
    QPointer<QScrollArea> guard(view);
    // Moving the focus by keyboard scrolls the focused control into view with 8 pixels around it.
    // Focus changes outside this form are ignored.
    QObject::connect(qApp, &QApplication::focusChanged, view, [guard](QWidget *, QWidget *now) {
        if (guard && now && guard->widget() && guard->widget()->isAncestorOf(now))
            guard->ensureWidgetVisible(now, 8, 8);
    });
    return view;
}

QSize outerSizeWithin(QSize outer, QSize available, int scrollBar)
{
    QSize size = outer.boundedTo(available);
    // A cut height brings a vertical scroll bar, which needs width of its own: 800 x 600 within
    // 1000 x 500 and a bar of 16 gives 816 x 500. When both sides are cut, neither is widened.
    if (size.height() < outer.height() && size.width() == outer.width())
        size.setWidth(qMin(available.width(), outer.width() + scrollBar));
    if (size.width() < outer.width() && size.height() == outer.height())
        size.setHeight(qMin(available.height(), outer.height() + scrollBar));
    return size;
}

void keepOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A widget's size excludes the window frame, so the frame's usual size is taken off the free
    // area here and added again for centring.
    const QSize room = screen->availableGeometry().size() - QSize(kUsualFrameX, kUsualFrameY);
    window->resize(window->size().boundedTo(room));
    centreOnScreen(window, window->size() + QSize(kUsualFrameX, kUsualFrameY));
}

}  // namespace kt::ui
