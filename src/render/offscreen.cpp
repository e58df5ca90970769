#include "render/offscreen.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

namespace kt::render {

namespace {

// The program's one context for model pictures, made on first use and kept for the
// run (it is not deleted: it would outlive the platform's own connection at exit).
struct Canvas {
    QOpenGLContext *context = nullptr;
    QOffscreenSurface *surface = nullptr;
};

Canvas *canvas()
{
    static Canvas *c = [] {
        auto *made = new Canvas;
        auto *context = new QOpenGLContext;
        if (!context->create()) {
            delete context;
            return made;
        }
        made->surface = new QOffscreenSurface;
        made->surface->setFormat(context->format());
        made->surface->create();
        made->context = context;
        return made;
    }();
    return c;
}

bool makeCanvasCurrent()
{
    Canvas *c = canvas();
    return c->context && c->context->makeCurrent(c->surface);
}

}  // namespace

bool openGLAvailable()
{
    return canvas()->context != nullptr;
}

WorkerCanvas::WorkerCanvas()
{
    // Only the surface is made here; the context, whose first making loads the driver
    // (tens of milliseconds), is made by the worker when it first draws.
    if (!QOpenGLContext::supportsThreadedOpenGL())
        return;
    m_surface = new QOffscreenSurface;
    m_surface->setFormat(QSurfaceFormat::defaultFormat());
    m_surface->create();
}

WorkerCanvas::~WorkerCanvas()
{
    delete m_context;
    delete m_surface;
}

bool WorkerCanvas::makeCurrent()
{
    if (!m_surface)
        return false;
    if (!m_context && !m_tried) {
        m_tried = true;
        auto *context = new QOpenGLContext;
        context->setFormat(m_surface->format());
        if (context->create())
            m_context = context;
        else
            delete context;
    }
    return m_context && m_context->makeCurrent(m_surface);
}

void WorkerCanvas::finish()
{
    if (!m_context)
        return;
    m_context->doneCurrent();
    if (QCoreApplication *app = QCoreApplication::instance())
        m_context->moveToThread(app->thread());
}

OffscreenRenderer::OffscreenRenderer() = default;

OffscreenRenderer::OffscreenRenderer(WorkerCanvas *canvas) : m_canvas(canvas) {}

bool OffscreenRenderer::makeCurrent()
{
    return m_canvas ? m_canvas->makeCurrent() : makeCanvasCurrent();
}

OffscreenRenderer::~OffscreenRenderer()
{
    if (makeCurrent()) {
        m_renderer.release();
        m_fbo.reset();
    }
}

QImage OffscreenRenderer::picture(QSize size, const ViewAngles &view)
{
    // Drawn into the framebuffer, made or remade for the size; the picture is read back.
    if (size.isEmpty() || !makeCurrent())
        return {};
    if (!m_fbo || m_fbo->size() != size)
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
    m_fbo->bind();
    m_renderer.draw(size, view);
    QImage image = m_fbo->toImage();
    m_fbo->release();
    return image;
}

QImage renderModelImage(const std::shared_ptr<const model::Model> &model, QSize size, const ViewAngles &view)
{
    OffscreenRenderer renderer;
    renderer.setModel(model);
    return renderer.picture(size, view);
}

}  // namespace kt::render
