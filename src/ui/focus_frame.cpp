/*
 * Marks the control that has the keyboard focus with a child widget laid over it, so the control's
 * own painting stays as it is. showFocusClearly creates the layer, which filters its parent's
 * events to follow its size and to repaint when the focus changes. The parent owns the layer, and
 * a later call finds it by its object name.
 */
#include "focus_frame.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace kt::ui {

void drawFocusFrame(QPainter &p, const QRect &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    // With a one-pixel pen drawRect reaches one pixel past the rectangle's width and height, hence
    // the -1. In a width of 100, black takes columns 0 and 99; amber, centred on 2 and 98, takes
    // 1-2 and 97-98.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(QPen(QColor(255, 196, 0), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRectF(r).adjusted(2, 2, -2, -2));
    p.restore();
}

namespace {

const char *const kLayerName = "focusframe";

class FocusLayer : public QWidget {
public:
    explicit FocusLayer(QWidget *over) : QWidget(over)
    {
        setObjectName(QLatin1String(kLayerName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(over->rect());
        over->installEventFilter(this);
        raise();
        show();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
            raise();
            update();
            break;
        // A child added later would otherwise be stacked over the layer and hide the frame.
        case QEvent::ChildAdded:
            raise();
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!parentWidget()->hasFocus())
            return;
        QPainter p(this);
        drawFocusFrame(p, rect());
    }
};

}  // namespace

void showFocusClearly(QWidget *w)
{
    if (!w || showsFocusClearly(w))
        return;
    new FocusLayer(w);
}

bool showsFocusClearly(const QWidget *w)
{
    return w && w->findChild<QWidget *>(QLatin1String(kLayerName), Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace kt::ui
