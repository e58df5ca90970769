#include "ui/model_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace kt::ui {

ModelView::ModelView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 160);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Drag to turn, drag with the right or middle button to move, wheel to zoom, "
                              "double-click to reset.\nKeys: arrows turn, Shift+arrows move, + and - zoom, Home "
                              "resets."));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ModelView::~ModelView() = default;

void ModelView::changed()
{
    m_dirty = true;
    update();
}

void ModelView::setModel(std::shared_ptr<const model::Model> model)
{
    if (model == m_renderer.model())
        return;
    m_renderer.setModel(std::move(model));
    changed();
}

void ModelView::setView(const render::ViewAngles &view)
{
    if (view == m_view)
        return;
    m_view = view;
    changed();
}

void ModelView::changeView(const render::ViewAngles &view)
{
    if (view == m_view)
        return;
    m_view = view;
    changed();
    emit viewChanged(m_view);
}

QImage ModelView::picture()
{
    const QSize pixels = size() * devicePixelRatioF();
    if (m_dirty || m_picture.size() != pixels) {
        m_picture = m_renderer.picture(pixels, m_view);
        m_picture.setDevicePixelRatio(devicePixelRatioF());
        m_dirty = false;
    }
    return m_picture;
}

void ModelView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QImage image = picture();
    if (image.isNull())
        p.fillRect(rect(), render::kPreviewBackground);
    else
        p.drawImage(QPoint(0, 0), image);
    if (hasFocus()) {
        // The keys act here: a frame the width of two pixels in the highlight colour.
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void ModelView::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void ModelView::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void ModelView::keyPressEvent(QKeyEvent *event)
{
    constexpr int kStep = 16;  // pixels of a drag that one key press stands for
    const bool move = event->modifiers() & Qt::ShiftModifier;
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -kStep;
        break;
    case Qt::Key_Right:
        dx = kStep;
        break;
    case Qt::Key_Up:
        dy = -kStep;
        break;
    case Qt::Key_Down:
        dy = kStep;
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        changeView(m_view.zoomedBy(120));
        return;
    case Qt::Key_Minus:
        changeView(m_view.zoomedBy(-120));
        return;
    case Qt::Key_Home:
        changeView(render::ViewAngles{});
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    changeView(move ? m_view.pannedBy(dx, dy, height()) : m_view.turnedBy(dx, dy));
}

void ModelView::mousePressEvent(QMouseEvent *event)
{
    m_lastPos = event->position().toPoint();
}

void ModelView::mouseMoveEvent(QMouseEvent *event)
{
    const bool turn = event->buttons() & Qt::LeftButton;
    const bool move = event->buttons() & (Qt::RightButton | Qt::MiddleButton);
    if (!turn && !move)
        return;
    const QPoint pos = event->position().toPoint();
    const QPoint d = pos - m_lastPos;
    m_lastPos = pos;
    changeView(turn ? m_view.turnedBy(d.x(), d.y()) : m_view.pannedBy(d.x(), d.y(), height()));
}

void ModelView::mouseDoubleClickEvent(QMouseEvent *)
{
    changeView(render::ViewAngles{});
}

void ModelView::wheelEvent(QWheelEvent *event)
{
    changeView(m_view.zoomedBy(event->angleDelta().y()));
}

}  // namespace kt::ui
