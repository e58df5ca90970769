#include "ui/model_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace kt::ui {

ModelView::ModelView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 160);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Drag to turn, wheel to zoom, double-click to reset"));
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
}

void ModelView::mousePressEvent(QMouseEvent *event)
{
    m_lastPos = event->position().toPoint();
}

void ModelView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = event->position().toPoint();
    const QPoint d = pos - m_lastPos;
    m_lastPos = pos;
    changeView(m_view.turnedBy(d.x(), d.y()));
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
