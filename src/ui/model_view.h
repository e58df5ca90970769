#pragma once
// A model in the Preview window: drag to turn, drag with the right or middle button to
// move, wheel to zoom, double-click to reset; with the focus, arrows turn, Shift+arrows
// move, + and - zoom, Home resets. The
// renderer (render/offscreen.h) draws it into a framebuffer of the program's own OpenGL
// context and the widget paints that picture: that works on every platform plugin, the
// offscreen one included, where a QOpenGLWidget cannot draw.

#include "model/studio_model.h"
#include "render/offscreen.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace kt::ui {

class ModelView : public QWidget {
    Q_OBJECT
public:
    explicit ModelView(QWidget *parent = nullptr);
    ~ModelView() override;

    // Shows the model playing its idle sequence in a loop (model/pose.h: idleSequence),
    // from the first frame, at the sequence's frames per second.
    // `pixels`: the textures' colours made already on a worker (model::modelPixels).
    void setModel(std::shared_ptr<const model::Model> model, std::shared_ptr<const model::ModelPixels> pixels = {});
    const std::shared_ptr<const model::Model> &model() const { return m_renderer.model(); }
    // Plays sequence `sequence` from its start: in a loop, or once and then the idle
    // sequence in a loop again. A sequence that cannot be played shows the reference pose.
    void playSequence(int sequence, bool once);
    // Plays the model's fire sequence once; false when the model has no sequences.
    bool fire();
    // The sequence playing (-1: none) and the frame last shown.
    int sequence() const { return m_sequence; }
    float frame() const { return m_frame; }
    render::ViewAngles view() const { return m_view; }
    // Turns the model without reporting it (for a view that follows another).
    void setView(const render::ViewAngles &view);
    // The picture as the widget shows it (drawn now if anything changed).
    QImage picture();

signals:
    // The player turned or zoomed the model.
    void viewChanged(const kt::render::ViewAngles &view);
    // Another sequence began to play.
    void sequenceChanged(int sequence);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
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
    void advance();
    void runClock();
    render::OffscreenRenderer m_renderer;
    // The sequence playing: which, once or in a loop, since when, the frame shown and
    // the model's triangles in that frame.
    int m_sequence = -1;
    bool m_once = false;
    float m_frame = 0;
    QElapsedTimer m_clock;
    QTimer m_tick;
    QList<model::Batch> m_posed;
    render::ViewAngles m_view;
    QPoint m_lastPos;
    QImage m_picture;
    bool m_dirty = true;
    bool m_freshModel = false;  // a model set since the last picture
};

}  // namespace kt::ui
