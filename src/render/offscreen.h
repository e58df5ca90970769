#pragma once
// Model pictures drawn offscreen: one OpenGL context of the program's own, made on first
// use and kept for the run, with a framebuffer for each renderer. That works on every
// platform plugin, the offscreen one included, and needs no window.

#include "render/model_renderer.h"

#include <QImage>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace kt::render {

// Whether this system can draw 3D pictures at all (asked once).
bool openGLAvailable();

// A context of its own for a worker thread that draws pictures while the program's own
// context serves the windows. Made on the window's thread (the platform makes surfaces
// there); the context itself is made on the worker at its first `makeCurrent`, so the
// window's thread never waits for the driver to load. The worker gives the context
// back with `finish` before it ends; the canvas is deleted on the window's thread after
// the worker has ended.
class WorkerCanvas {
public:
    WorkerCanvas();
    ~WorkerCanvas();
    WorkerCanvas(const WorkerCanvas &) = delete;
    WorkerCanvas &operator=(const WorkerCanvas &) = delete;
    // On the worker: makes the context (the first time) and makes it current there;
    // false when this system cannot draw on a worker.
    bool makeCurrent();
    // On the worker, last: releases the context and gives it back to the window's thread.
    void finish();

private:
    QOpenGLContext *m_context = nullptr;
    QOffscreenSurface *m_surface = nullptr;
    bool m_tried = false;
};

// A model drawn into a framebuffer of the program's context (or of a worker's canvas), kept between pictures of the
// same size; the buffers, textures and framebuffer are freed with it.
class OffscreenRenderer {
public:
    OffscreenRenderer();
    // Draws with the worker's canvas instead of the program's context.
    explicit OffscreenRenderer(WorkerCanvas *canvas);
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
    bool makeCurrent();
    WorkerCanvas *m_canvas = nullptr;
    ModelRenderer m_renderer;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};

// Draws the model offscreen once; a null image when OpenGL is not available.
QImage renderModelImage(const std::shared_ptr<const model::Model> &model, QSize size, const ViewAngles &view = {});

}  // namespace kt::render
