#include "ui/model_view.h"

#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace kt::ui {

namespace {

const char *kVertexShader = R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec2 uv;
uniform mat4 mvp;
uniform mat3 normalMatrix;
varying vec3 vNormal;
varying vec2 vUv;
void main()
{
    vNormal = normalMatrix * normal;
    vUv = uv;
    gl_Position = mvp * vec4(position, 1.0);
}
)";

// Chrome surfaces take their texture from the direction they face; masked ones let
// see-through texels through; the light comes from above left, behind the viewer.
const char *kFragmentShader = R"(
uniform sampler2D tex;
uniform bool textured;
uniform bool chrome;
uniform bool masked;
varying vec3 vNormal;
varying vec2 vUv;
void main()
{
    vec3 n = normalize(vNormal);
    vec2 uv = chrome ? vec2(n.x * 0.5 + 0.5, 0.5 - n.y * 0.5) : vUv;
    vec4 c = textured ? texture2D(tex, uv) : vec4(0.72, 0.72, 0.72, 1.0);
    if (masked && c.a < 0.5)
        discard;
    float diffuse = max(dot(n, normalize(vec3(-0.4, 0.6, 0.7))), 0.0);
    gl_FragColor = vec4(c.rgb * (0.4 + 0.7 * diffuse), c.a);
}
)";

}  // namespace

struct ModelScene::Part {
    QOpenGLBuffer buffer{QOpenGLBuffer::VertexBuffer};
    int texture = -1;
    int vertexCount = 0;
    bool chrome = false;
    bool masked = false;
    bool additive = false;
};

ModelScene::ModelScene() = default;

ModelScene::~ModelScene() = default;

void ModelScene::setModel(std::shared_ptr<const model::Model> model)
{
    if (model == m_model)
        return;
    m_model = std::move(model);
    m_uploaded = false;
}

void ModelScene::release()
{
    for (Part &p : m_parts)
        p.buffer.destroy();
    m_parts.clear();
    m_textures.clear();
    m_program.reset();
    m_initialized = false;
    m_uploaded = false;
}

void ModelScene::upload()
{
    for (Part &p : m_parts)
        p.buffer.destroy();
    m_parts.clear();
    m_textures.clear();
    m_uploaded = true;
    if (!m_model)
        return;
    for (const model::Texture &t : m_model->textures) {
        auto tex = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        tex->setSize(t.width, t.height);
        tex->setFormat(QOpenGLTexture::RGBA8_UNorm);
        tex->setMipLevels(tex->maximumMipLevels());
        tex->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
        tex->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, t.rgba.constData());
        tex->generateMipMaps();
        tex->setMinMagFilters(QOpenGLTexture::LinearMipMapLinear, QOpenGLTexture::Linear);
        tex->setWrapMode(QOpenGLTexture::Repeat);
        m_textures.push_back(std::move(tex));
    }
    m_parts.reserve(m_model->batches.size());
    for (const model::Batch &b : m_model->batches) {
        Part &p = m_parts.emplace_back();
        p.texture = b.texture;
        p.vertexCount = int(b.vertices.size() / 8);
        if (b.texture >= 0) {
            const model::Texture &t = m_model->textures[b.texture];
            p.chrome = t.chrome();
            p.masked = t.masked();
            p.additive = t.flags & model::kAdditive;
        }
        p.buffer.create();
        p.buffer.bind();
        p.buffer.allocate(b.vertices.constData(), int(b.vertices.size() * sizeof(float)));
        p.buffer.release();
    }
}

void ModelScene::draw(QSize size, const ViewAngles &view)
{
    if (!m_initialized) {
        initializeOpenGLFunctions();
        m_program = std::make_unique<QOpenGLShaderProgram>();
        m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
        m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
        m_program->bindAttributeLocation("position", 0);
        m_program->bindAttributeLocation("normal", 1);
        m_program->bindAttributeLocation("uv", 2);
        m_program->link();
        m_initialized = true;
    }
    if (!m_uploaded)
        upload();

    glViewport(0, 0, size.width(), size.height());
    glClearColor(kPreviewBackground.redF(), kPreviewBackground.greenF(), kPreviewBackground.blueF(), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!m_model || m_parts.empty() || !m_program->isLinked() || size.isEmpty())
        return;

    // Framing: the bounds' centre at the origin, the whole bounding sphere in sight.
    const model::Vec3 &lo = m_model->minimum, &hi = m_model->maximum;
    const QVector3D centre((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
    const float radius = qMax(1e-3f, QVector3D(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]).length() / 2);
    const float fov = 30.0f;
    const float aspect = float(size.width()) / float(size.height());
    // The narrower angle of view is `fov`; far enough that the sphere fits in it.
    const float halfTan = std::tan(qDegreesToRadians(fov / 2));
    const float vertical = aspect >= 1 ? fov : qRadiansToDegrees(2 * std::atan(halfTan / aspect));
    const float distance = radius / std::sin(qDegreesToRadians(fov / 2)) / qMax(0.05f, view.zoom);
    QMatrix4x4 projection;
    projection.perspective(vertical, aspect, qMax(distance - radius * 1.5f, distance * 0.01f), distance + radius * 1.5f);
    QMatrix4x4 modelView;
    modelView.translate(0, 0, -distance);
    modelView.rotate(view.pitch, 1, 0, 0);
    modelView.rotate(-view.yaw, 0, 1, 0);
    modelView.rotate(-90, 1, 0, 0);  // the game's z points up
    modelView.translate(-centre);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(m_model->clockwise ? GL_CW : GL_CCW);
    m_program->bind();
    m_program->setUniformValue("mvp", projection * modelView);
    m_program->setUniformValue("normalMatrix", modelView.normalMatrix());
    m_program->setUniformValue("tex", 0);
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);
    m_program->enableAttributeArray(2);
    // Solid surfaces first, then those added to what lies behind them.
    for (bool additivePass : {false, true}) {
        if (additivePass) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            glDepthMask(GL_FALSE);
        }
        for (Part &p : m_parts) {
            if (p.additive != additivePass)
                continue;
            const bool textured = p.texture >= 0 && p.texture < int(m_textures.size());
            if (textured)
                m_textures[p.texture]->bind(0);
            m_program->setUniformValue("textured", textured);
            m_program->setUniformValue("chrome", p.chrome);
            m_program->setUniformValue("masked", p.masked);
            p.buffer.bind();
            m_program->setAttributeBuffer(0, GL_FLOAT, 0, 3, 8 * sizeof(float));
            m_program->setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(float), 3, 8 * sizeof(float));
            m_program->setAttributeBuffer(2, GL_FLOAT, 6 * sizeof(float), 2, 8 * sizeof(float));
            glDrawArrays(GL_TRIANGLES, 0, p.vertexCount);
            p.buffer.release();
        }
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    m_program->disableAttributeArray(0);
    m_program->disableAttributeArray(1);
    m_program->disableAttributeArray(2);
    m_program->release();
}

// ---------------------------------------------------------------- drawing offscreen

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

// Draws into `fbo`, made or remade for the size; the picture is read back.
QImage drawScene(ModelScene &scene, std::unique_ptr<QOpenGLFramebufferObject> &fbo, QSize size, const ViewAngles &view)
{
    if (size.isEmpty() || !makeCanvasCurrent())
        return {};
    if (!fbo || fbo->size() != size)
        fbo = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo->bind();
    scene.draw(size, view);
    QImage image = fbo->toImage();
    fbo->release();
    return image;
}

}  // namespace

bool openGLAvailable()
{
    return canvas()->context != nullptr;
}

QImage renderModelImage(const std::shared_ptr<const model::Model> &model, QSize size, const ViewAngles &view)
{
    ModelScene scene;
    scene.setModel(model);
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    QImage image = drawScene(scene, fbo, size, view);
    if (makeCanvasCurrent()) {
        scene.release();
        fbo.reset();
    }
    return image;
}

// ---------------------------------------------------------------- the widget

ModelView::ModelView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 160);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Drag to turn, wheel to zoom, double-click to reset"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ModelView::~ModelView()
{
    if (makeCanvasCurrent()) {
        m_scene.release();
        m_fbo.reset();
    }
}

void ModelView::changed()
{
    m_dirty = true;
    update();
}

void ModelView::setModel(std::shared_ptr<const model::Model> model)
{
    if (model == m_scene.model())
        return;
    m_scene.setModel(std::move(model));
    changed();
}

void ModelView::setView(const ViewAngles &view)
{
    if (view == m_view)
        return;
    m_view = view;
    changed();
}

void ModelView::changeView(const ViewAngles &view)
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
        m_picture = drawScene(m_scene, m_fbo, pixels, m_view);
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
        p.fillRect(rect(), kPreviewBackground);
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
    ViewAngles v = m_view;
    v.yaw = std::fmod(v.yaw + d.x() * 0.6f, 360.0f);
    v.pitch = qBound(-89.0f, v.pitch + d.y() * 0.6f, 89.0f);
    changeView(v);
}

void ModelView::mouseDoubleClickEvent(QMouseEvent *)
{
    changeView(ViewAngles{});
}

void ModelView::wheelEvent(QWheelEvent *event)
{
    ViewAngles v = m_view;
    v.zoom = qBound(0.25f, v.zoom * std::pow(1.0015f, float(event->angleDelta().y())), 8.0f);
    changeView(v);
}

}  // namespace kt::ui
