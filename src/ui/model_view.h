#pragma once
// A model in the Preview window: drag to turn, drag with the right or middle button to
// move, wheel to zoom, double-click to reset; with the focus, arrows turn, Shift+arrows
// move, + and - zoom, Home resets. The
// renderer (render/offscreen.h) draws it into a framebuffer of the program's own OpenGL
// context and the widget paints that picture: that works on every platform plugin, the
// offscreen one included, where a QOpenGLWidget cannot draw.

#include "model/studio_model.h"
#include "render/offscreen.h"

#include <QImage>
#include <QWidget>

#include <memory>

namespace kt::ui {

class ModelView : public QWidget {
    Q_OBJECT
public:
    explicit ModelView(QWidget *parent = nullptr);
    ~ModelView() override;

    void setModel(std::shared_ptr<const model::Model> model);
    const std::shared_ptr<const model::Model> &model() const { return m_renderer.model(); }
    render::ViewAngles view() const { return m_view; }
    // Turns the model without reporting it (for a view that follows another).
    void setView(const render::ViewAngles &view);
    // The picture as the widget shows it (drawn now if anything changed).
    QImage picture();

signals:
    // The player turned or zoomed the model.
    void viewChanged(const kt::render::ViewAngles &view);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void changeView(const render::ViewAngles &view);
    void changed();
    render::OffscreenRenderer m_renderer;
    render::ViewAngles m_view;
    QPoint m_lastPos;
    QImage m_picture;
    bool m_dirty = true;
};

}  // namespace kt::ui
