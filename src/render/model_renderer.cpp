/*
 * Draws a model into the current OpenGL context in two steps: the setters only record what to
 * show, and draw() brings the context up to date before it paints. The flags in Gl steer this:
 * `initialized` covers the shaders, `uploaded` the textures and buffers, `poseChanged` the vertex
 * positions. Batches, parts and pose batches correspond by index, and each vertex is eight floats
 * throughout. Thus setModel(), setPose() and a lost `uploaded` need no context, while draw() and
 * release() do.
 */
#include "render/model_renderer.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QtMath>

#include <cmath>
#include <vector>

namespace kt::render {

namespace {

// The three attributes are bound to locations 0, 1 and 2 in draw(), which feeds them from the
// vertex buffers. vEye is the position relative to the viewer, needed for the chrome reflection.
const char *kVertexShader = R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec2 uv;
uniform mat4 mvp;
uniform mat4 modelView;
uniform mat3 normalMatrix;
varying vec3 vNormal;
varying vec3 vEye;
varying vec2 vUv;
void main()
{
    vNormal = normalMatrix * normal;
    vEye = (modelView * vec4(position, 1.0)).xyz;
    vUv = uv;
    gl_Position = mvp * vec4(position, 1.0);
}
)";

// Chrome surfaces reflect: the texture is looked up by the direction from the eye
// mirrored in the surface, as a sphere map. Masked textures hold their colours
// premultiplied by alpha (see-through texels are all zero), so filtering and mipmaps
// never blend the see-through colour into the edges; what is less than half covered
// is dropped. The light comes from above left, behind the viewer.
const char *kFragmentShader = R"(
uniform sampler2D tex;
uniform bool textured;
uniform bool chrome;
uniform bool masked;
varying vec3 vNormal;
varying vec3 vEye;
varying vec2 vUv;
void main()
{
    vec3 n = normalize(vNormal);
    vec2 uv = vUv;
    if (chrome) {
        vec3 r = reflect(normalize(vEye), n);
        float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
        uv = vec2(r.x / m + 0.5, 0.5 - r.y / m);
    }
    vec4 c = textured ? texture2D(tex, uv) : vec4(0.72, 0.72, 0.72, 1.0);
    if (masked) {
        if (c.a < 0.5)
            discard;
        c = vec4(c.rgb / c.a, 1.0);
    }
    float diffuse = max(dot(n, normalize(vec3(-0.4, 0.6, 0.7))), 0.0);
    gl_FragColor = vec4(c.rgb * (0.4 + 0.7 * diffuse), c.a);
}
)";

}  // namespace

ViewAngles ViewAngles::turnedBy(int dx, int dy) const
{
    ViewAngles v = *this;
    // 0.6 degrees a pixel: a drag of 100 pixels turns by 60. fmod() keeps yaw between -360 and 360
    // so that it does not grow and lose precision.
    v.yaw = std::fmod(v.yaw + dx * 0.6f, 360.0f);
    // From pitch 15, a drag of 200 pixels down would give 135 and is held at 89.
    v.pitch = qBound(-89.0f, v.pitch + dy * 0.6f, 89.0f);
    return v;
}

ViewAngles ViewAngles::zoomedBy(int wheelDelta) const
{
    ViewAngles v = *this;
    // The factor is a power, so equal turns there and back cancel out, apart from the limits: a
    // delta of 120 multiplies the zoom by about 1.197 and -120 divides it by the same.
    v.zoom = qBound(0.25f, v.zoom * std::pow(1.0015f, float(wheelDelta)), 8.0f);
    return v;
}

ViewAngles ViewAngles::pannedBy(int dx, int dy, int height) const
{
    ViewAngles v = *this;
    // The picture's height spans about two framing radii at zoom 1.
    const float perPixel = 2.07f / (qMax(1, height) * qMax(0.05f, zoom));
    v.panX = qBound(-4.0f, v.panX + dx * perPixel, 4.0f);
    // Subtracted because pixel rows count downwards while panY counts upwards.
    v.panY = qBound(-4.0f, v.panY - dy * perPixel, 4.0f);
    return v;
}

namespace {

// One batch of the model: its vertices in a buffer, and how its texture is drawn.
struct Part {
    QOpenGLBuffer buffer{QOpenGLBuffer::VertexBuffer};
    // Index into Gl::textures; negative for a batch without a texture, which is drawn in plain
    // grey.
    int texture = -1;
    int vertexCount = 0;
    bool chrome = false;
    bool masked = false;
    bool additive = false;
};

}  // namespace

struct ModelRenderer::Gl : QOpenGLFunctions {
    bool initialized = false;
    bool uploaded = false;
    // Not owned: the caller's list is read at the next draw that finds poseChanged set, and again
    // after a new upload.
    const QList<model::Batch> *posed = nullptr;
    bool poseChanged = false;
    std::unique_ptr<QOpenGLShaderProgram> program;
    std::vector<std::unique_ptr<QOpenGLTexture>> textures;
    std::vector<Part> parts;

    void upload(const model::Model *model, const model::ModelPixels *pixels);
};

// Makes no OpenGL calls, so it needs no current context.
ModelRenderer::ModelRenderer() : m_gl(std::make_unique<Gl>()) {}

// Defined here because deleting m_gl needs the complete Gl type. It makes no context current; the
// owner does that and calls release() first, as OffscreenRenderer does.
ModelRenderer::~ModelRenderer() = default;

void ModelRenderer::setModel(std::shared_ptr<const model::Model> model, std::shared_ptr<const model::ModelPixels> pixels)
{
    // The same model again changes nothing: the pose stays and the `pixels` passed are ignored.
    if (model == m_model)
        return;
    m_model = std::move(model);
    m_pixels = std::move(pixels);
    m_gl->uploaded = false;
    // The old pose belongs to the previous model's batches and must not be written into the new
    // buffers.
    m_gl->posed = nullptr;
    m_gl->poseChanged = false;
}

void ModelRenderer::setPose(const QList<model::Batch> *posed)
{
    m_gl->posed = posed;
    // Set even for the same pointer, so a caller may refill its list in place and call again to
    // have it drawn.
    m_gl->poseChanged = true;
}

void ModelRenderer::release()
{
    for (Part &p : m_gl->parts)
        p.buffer.destroy();
    m_gl->parts.clear();
    m_gl->textures.clear();
    m_gl->program.reset();
    // Clearing both flags lets a later draw() build everything again. The colours given to
    // setModel() may be gone by then, in which case upload() makes them from the model.
    m_gl->initialized = false;
    m_gl->uploaded = false;
}

void ModelRenderer::Gl::upload(const model::Model *model, const model::ModelPixels *pixels)
{
    for (Part &p : parts)
        p.buffer.destroy();
    parts.clear();
    textures.clear();
    // Set before the null check, so that having no model counts as uploaded and is not tried again
    // at each draw.
    uploaded = true;
    if (!model)
        return;
    // Ready-made colours are used only if there is one entry for each texture; otherwise the index
    // would not match.
    const bool pixelsMade = pixels && pixels->size() == model->textures.size();
    for (qsizetype i = 0; i < model->textures.size(); ++i) {
        const model::Texture &t = model->textures[i];
        const model::TexturePixels made = pixelsMade ? (*pixels)[i] : model::texturePixels(t);
        // Four bytes a pixel: a 64 by 32 texture must have 8192. One of another size gets a null
        // entry, which keeps the later indices in step with the model and makes its parts grey.
        if (made.rgba.size() != qsizetype(t.width) * t.height * 4) {
            textures.push_back(nullptr);
            continue;
        }
        auto tex = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        tex->setSize(t.width, t.height);
        tex->setFormat(QOpenGLTexture::RGBA8_UNorm);
        // The smaller levels come made with the colours (on the worker that read the model).
        const bool levelsMade = !made.mips.isEmpty();
        // Level 0 is the full picture, so three ready-made smaller levels make four. Size, format
        // and level count must be set before allocateStorage(), which fixes them.
        tex->setMipLevels(levelsMade ? int(made.mips.size()) + 1 : tex->maximumMipLevels());
        // Otherwise setData() would generate the smaller levels itself and overwrite those handed
        // over.
        tex->setAutoMipMapGenerationEnabled(false);
        tex->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
        tex->setData(0, QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, made.rgba.constData());
        for (qsizetype level = 0; level < made.mips.size(); ++level)
            tex->setData(int(level) + 1, QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, made.mips[level].constData());
        if (!levelsMade)
            tex->generateMipMaps();
        tex->setMinMagFilters(QOpenGLTexture::LinearMipMapLinear, QOpenGLTexture::Linear);
        tex->setWrapMode(QOpenGLTexture::Repeat);
        textures.push_back(std::move(tex));
    }
    parts.reserve(model->batches.size());
    for (const model::Batch &b : model->batches) {
        Part &p = parts.emplace_back();
        p.texture = b.texture;
        p.vertexCount = int(b.vertices.size() / 8);
        if (b.texture >= 0) {
            const model::Texture &t = model->textures[b.texture];
            p.chrome = t.chrome();
            p.masked = t.masked();
            p.additive = t.flags & model::kAdditive;
        }
        p.buffer.create();
        // A model with sequences is expected to have its vertices rewritten by setPose(), which
        // the driver is told in advance.
        p.buffer.setUsagePattern(model->sequences.isEmpty() ? QOpenGLBuffer::StaticDraw : QOpenGLBuffer::DynamicDraw);
        p.buffer.bind();
        p.buffer.allocate(b.vertices.constData(), int(b.vertices.size() * sizeof(float)));
        p.buffer.release();
    }
}

void ModelRenderer::draw(QSize size, const ViewAngles &view)
{
    Gl &gl = *m_gl;
    if (!gl.initialized) {
        gl.initializeOpenGLFunctions();
        gl.program = std::make_unique<QOpenGLShaderProgram>();
        gl.program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
        gl.program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
        // Locations take effect at linking, so they are bound before link(); the numbers match the
        // attribute calls further down.
        gl.program->bindAttributeLocation("position", 0);
        gl.program->bindAttributeLocation("normal", 1);
        gl.program->bindAttributeLocation("uv", 2);
        gl.program->link();
        gl.initialized = true;
    }
    if (!gl.uploaded) {
        gl.upload(m_model.get(), m_pixels.get());
        m_pixels.reset();  // the driver holds the colours now
        // The upload filled the buffers with the model's own vertices, so a pose that is still set
        // has to be written over them.
        gl.poseChanged = gl.posed != nullptr;
    }
    if (gl.poseChanged && m_model) {
        // The same triangles in another place: the buffers keep their size.
        const QList<model::Batch> &batches = gl.posed ? *gl.posed : m_model->batches;
        for (size_t i = 0; i < gl.parts.size() && i < size_t(batches.size()); ++i) {
            const QList<float> &v = batches[qsizetype(i)].vertices;
            Part &p = gl.parts[i];
            // write() cannot enlarge a buffer, so a batch with another number of vertices is
            // passed over and keeps what it showed before.
            if (v.size() != qsizetype(p.vertexCount) * 8)
                continue;
            p.buffer.bind();
            p.buffer.write(0, v.constData(), int(v.size() * sizeof(float)));
            p.buffer.release();
        }
        gl.poseChanged = false;
    }

    // Clearing comes before the early return, so without a model the picture is plain background
    // instead of old contents.
    gl.glViewport(0, 0, size.width(), size.height());
    gl.glClearColor(kPreviewBackground.redF(), kPreviewBackground.greenF(), kPreviewBackground.blueF(), 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!m_model || gl.parts.empty() || !gl.program->isLinked() || size.isEmpty())
        return;

    // Framing: the body's centre at the origin, its whole bounding sphere in sight.
    const model::Vec3 &lo = m_model->frameMinimum, &hi = m_model->frameMaximum;
    const QVector3D centre((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
    // Half the box's diagonal: a box of 20 by 40 by 40 has diagonal 60 and radius 30. The lower
    // bound keeps a flat or empty box from giving a distance of 0.
    const float radius = qMax(1e-3f, QVector3D(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]).length() / 2);
    const float fov = 30.0f;
    const float aspect = float(size.width()) / float(size.height());
    // The narrower angle of view is `fov`; far enough that the sphere fits in it.
    const float halfTan = std::tan(qDegreesToRadians(fov / 2));
    // perspective() takes the vertical angle. In a picture half as wide as high it becomes about
    // 56.4 degrees, which leaves 30 across.
    const float vertical = aspect >= 1 ? fov : qRadiansToDegrees(2 * std::atan(halfTan / aspect));
    // The sine, not the tangent, makes the edges of the view touch the sphere: radius 30 gives a
    // distance of about 116, and 58 at zoom 2.
    const float distance = radius / std::sin(qDegreesToRadians(fov / 2)) / qMax(0.05f, view.zoom);
    QMatrix4x4 projection;
    // Thin parts left out of the framing may reach far: the depth range holds them.
    const model::Vec3 &allLo = m_model->minimum, &allHi = m_model->maximum;
    const float reach = qMax(radius, QVector3D(allHi[0] - allLo[0], allHi[1] - allLo[1], allHi[2] - allLo[2]).length());
    // With distance 116 and reach 60 the range is about 26 to 206. At zoom 2 the near value would
    // be negative, so a hundredth of the distance is used: the near plane must lie in front of the
    // eye.
    projection.perspective(vertical, aspect, qMax(distance - reach * 1.5f, distance * 0.01f), distance + reach * 1.5f);
    QMatrix4x4 modelView;
    // Each call multiplies on the right, so the last one acts on a vertex first: centre to the
    // origin, z turned up, yaw, pitch, then pan and distance. Panning after the turns moves the
    // model along the picture's axes whatever its angle.
    modelView.translate(view.panX * radius, view.panY * radius, -distance);
    modelView.rotate(view.pitch, 1, 0, 0);
    modelView.rotate(-view.yaw, 0, 1, 0);
    modelView.rotate(-90, 1, 0, 0);  // the game's z points up
    modelView.translate(-centre);

    QOpenGLShaderProgram &program = *gl.program;
    gl.glEnable(GL_DEPTH_TEST);
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_BACK);
    gl.glFrontFace(GL_CW);  // the format's front faces, for every model
    program.bind();
    program.setUniformValue("mvp", projection * modelView);
    program.setUniformValue("normalMatrix", modelView.normalMatrix());
    program.setUniformValue("modelView", modelView);
    program.setUniformValue("tex", 0);
    program.enableAttributeArray(0);
    program.enableAttributeArray(1);
    program.enableAttributeArray(2);
    // Solid surfaces first, then those added to what lies behind them.
    for (bool additivePass : {false, true}) {
        if (additivePass) {
            gl.glEnable(GL_BLEND);
            gl.glBlendFunc(GL_ONE, GL_ONE);
            // Additive parts are still hidden by solid ones but write no depth, so they do not
            // hide each other. As sums do not depend on order, they need no sorting.
            gl.glDepthMask(GL_FALSE);
        }
        for (Part &p : gl.parts) {
            if (p.additive != additivePass)
                continue;
            // False as well for a null entry left by upload(). The shader's grey has alpha 1, so a
            // masked part without its texture is not discarded.
            const bool textured = p.texture >= 0 && p.texture < int(gl.textures.size()) && gl.textures[p.texture];
            if (textured)
                gl.textures[p.texture]->bind(0);
            program.setUniformValue("textured", textured);
            program.setUniformValue("chrome", p.chrome);
            program.setUniformValue("masked", p.masked);
            p.buffer.bind();
            // Position, normal and texture coordinates lie at bytes 0, 12 and 24 of a 32 byte
            // vertex. The calls refer to the buffer bound at that moment, so bind() comes first.
            program.setAttributeBuffer(0, GL_FLOAT, 0, 3, 8 * sizeof(float));
            program.setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(float), 3, 8 * sizeof(float));
            program.setAttributeBuffer(2, GL_FLOAT, 6 * sizeof(float), 2, 8 * sizeof(float));
            gl.glDrawArrays(GL_TRIANGLES, 0, p.vertexCount);
            p.buffer.release();
        }
    }
    gl.glDisable(GL_BLEND);
    // glClear() obeys the depth mask, so leaving it off would keep the next draw from clearing the
    // depth buffer.
    gl.glDepthMask(GL_TRUE);
    program.disableAttributeArray(0);
    program.disableAttributeArray(1);
    program.disableAttributeArray(2);
    program.release();
}

}  // namespace kt::render
