#pragma once
// Model pictures drawn offscreen: one OpenGL context of the program's own, made on first
// use and kept for the run, with a framebuffer for each renderer. That works on every
// platform plugin, the offscreen one included, and needs no window.

#include "render/model_renderer.h"

#include <QImage>

#include <memory>

class QOpenGLFramebufferObject;

namespace kt::render {

// Whether this system can draw 3D pictures at all (asked once).
bool openGLAvailable();

// A model drawn into a framebuffer of the program's context, kept between pictures of the
// same size; the buffers, textures and framebuffer are freed with it.
class OffscreenRenderer {
public:
    OffscreenRenderer();
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer &) = delete;
    OffscreenRenderer &operator=(const OffscreenRenderer &) = delete;

    void setModel(std::shared_ptr<const model::Model> model, std::shared_ptr<const model::ModelPixels> pixels = {})
    {
        m_renderer.setModel(std::move(model), std::move(pixels));
    }
    const std::shared_ptr<const model::Model> &model() const { return m_renderer.model(); }
    void setPose(const QList<model::Batch> *posed) { m_renderer.setPose(posed); }
    // Draws the model now and reads the picture back; a null image for an empty size or
    // when OpenGL is not available.
    QImage picture(QSize size, const ViewAngles &view);

private:
    ModelRenderer m_renderer;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};

// Draws the model offscreen once; a null image when OpenGL is not available.
QImage renderModelImage(const std::shared_ptr<const model::Model> &model, QSize size, const ViewAngles &view = {});

}  // namespace kt::render
