#pragma once
// Drawing a studio model with OpenGL: textured, lit, back faces culled, framed by the
// model's bounds. `ModelScene` holds a model's buffers and textures in the current
// context; `ModelView` is the widget (drag to turn, wheel to zoom, double-click to
// reset); `renderModelImage` draws into an offscreen framebuffer.

#include "model/studio_model.h"

#include <QColor>
#include <QImage>
#include <QOpenGLFunctions>
#include <QWidget>

#include <memory>
#include <vector>

class QOpenGLBuffer;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QOpenGLTexture;

namespace kt::ui {

// How the model is turned and how near it is; the default is a three-quarter view.
struct ViewAngles {
    float yaw = 30.0f;    // degrees about the upright axis
    float pitch = 15.0f;  // degrees, looking down on the model
    float zoom = 1.0f;    // 1 frames the whole model
    bool operator==(const ViewAngles &) const = default;
};

// The colour around the model.
inline const QColor kPreviewBackground(48, 52, 60);

// Whether this system can draw 3D pictures at all (asked once).
bool openGLAvailable();

class ModelScene : protected QOpenGLFunctions {
public:
    ModelScene();
    ~ModelScene();
    // The model to draw; its buffers are made at the next draw. Null draws nothing.
    void setModel(std::shared_ptr<const model::Model> model);
    const std::shared_ptr<const model::Model> &model() const { return m_model; }
    // Draws into the bound framebuffer of the current context, `size` in pixels.
    void draw(QSize size, const ViewAngles &view);
    // Frees the buffers and textures; the context they were made in must be current.
    void release();

private:
    struct Part;
    void upload();
    bool m_initialized = false;
    bool m_uploaded = false;
    std::shared_ptr<const model::Model> m_model;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::vector<std::unique_ptr<QOpenGLTexture>> m_textures;
    std::vector<Part> m_parts;
};

// The widget draws through an offscreen framebuffer of one OpenGL context the program
// shares, then paints the picture: that works on every platform plugin, the offscreen
// one included, where a QOpenGLWidget cannot draw.
class ModelView : public QWidget {
    Q_OBJECT
public:
    explicit ModelView(QWidget *parent = nullptr);
    ~ModelView() override;

    void setModel(std::shared_ptr<const model::Model> model);
    const std::shared_ptr<const model::Model> &model() const { return m_scene.model(); }
    ViewAngles view() const { return m_view; }
    // Turns the model without reporting it (for a view that follows another).
    void setView(const ViewAngles &view);
    // The picture as the widget shows it (drawn now if anything changed).
    QImage picture();

signals:
    // The player turned or zoomed the model.
    void viewChanged(const kt::ui::ViewAngles &view);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void changeView(const ViewAngles &view);
    void changed();
    ModelScene m_scene;
    ViewAngles m_view;
    QPoint m_lastPos;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;  // in the shared context
    QImage m_picture;
    bool m_dirty = true;
};

// Draws the model offscreen; a null image when OpenGL is not available.
QImage renderModelImage(const std::shared_ptr<const model::Model> &model, QSize size, const ViewAngles &view = {});

}  // namespace kt::ui
