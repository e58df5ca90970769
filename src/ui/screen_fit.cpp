#include "screen_fit.h"

#include "look.h"

#include <QApplication>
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

// The window frame the desktop adds, where the window system has not told it yet.
constexpr int kUsualFrameX = 16, kUsualFrameY = 48;

}  // namespace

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
