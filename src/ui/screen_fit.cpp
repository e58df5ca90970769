#include "screen_fit.h"

#include "look.h"

#include <QApplication>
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

// The window frame the desktop adds, where the window system has not told it yet.
constexpr int kUsualFrameX = 16, kUsualFrameY = 48;

}  // namespace

QSize formExtent(const QWidget *form)
{
    const QVariant base = form->property(kBaseMinimum);
    return base.isValid() ? base.toSize() : extentOf(form);
}

void zoomForm(QWidget *form, qreal zoom)
{
    const auto scaled = [zoom](const QRect &r) {
        const int left = qRound(r.left() * zoom), top = qRound(r.top() * zoom);
        return QRect(left, top, qRound((r.left() + r.width()) * zoom) - left, qRound((r.top() + r.height()) * zoom) - top);
    };
    const auto zoomFont = [zoom](QWidget *w) {
        if (!w->property(kBaseFont).isValid())
            w->setProperty(kBaseFont, w->font());
        QFont f = w->property(kBaseFont).value<QFont>();
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * zoom);
        else if (f.pixelSize() > 0)
            f.setPixelSize(qMax(1, qRound(f.pixelSize() * zoom)));
        w->setFont(f);
    };
    if (!form->property(kBaseMinimum).isValid())
        form->setProperty(kBaseMinimum, form->minimumSize());
    zoomFont(form);
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // Controls placed by hand only: not windows, nor what a layout places.
        if (w->isWindow() || (w->parentWidget() && w->parentWidget()->layout()))
            continue;
        if (!w->property(kBaseGeometry).isValid()) {
            w->setProperty(kBaseGeometry, w->geometry());
            if (w->testAttribute(Qt::WA_SetFont))
                w->setProperty(kBaseFont, w->font());
        }
        w->setGeometry(scaled(w->property(kBaseGeometry).toRect()));
        if (w->property(kBaseFont).isValid())
            zoomFont(w);
        else if (w->testAttribute(Qt::WA_SetFont))
            w->setFont(QFont());  // inherited its font at first: inherits the zoomed one again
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
    form->setMinimumSize(extentOf(form));
    QPointer<QScrollArea> guard(view);
    QObject::connect(qApp, &QApplication::focusChanged, view, [guard](QWidget *, QWidget *now) {
        if (guard && now && guard->widget() && guard->widget()->isAncestorOf(now))
            guard->ensureWidgetVisible(now, 8, 8);
    });
    return view;
}

QSize outerSizeWithin(QSize outer, QSize available, int scrollBar)
{
    QSize size = outer.boundedTo(available);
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
    const QSize room = screen->availableGeometry().size() - QSize(kUsualFrameX, kUsualFrameY);
    window->resize(window->size().boundedTo(room));
    centreOnScreen(window, window->size() + QSize(kUsualFrameX, kUsualFrameY));
}

}  // namespace kt::ui
