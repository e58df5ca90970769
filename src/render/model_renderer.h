#pragma once
// The render room draws studio models with OpenGL: the shaders, the model's buffers and
// textures, the scene, and the offscreen context and framebuffers that turn a drawing
// into a picture. It uses QtGui, QtOpenGL and the model room, never a widget: windows
// show what it draws, and it can draw where no window is.
//
// `ModelRenderer` draws one model into the current OpenGL context, textured, lit, back
// faces culled, framed on the model's body (model/framing.h); `OffscreenRenderer` (offscreen.h) draws
// into a framebuffer of the program's own context and hands the picture back.

#include "model/studio_model.h"

#include <QColor>
#include <QSize>

#include <memory>

namespace kt::render {

// How the model is turned, how near it is and where the picture's centre lies; the
// default is a three-quarter view of the model's body.
struct ViewAngles {
    float yaw = 30.0f;    // degrees about the upright axis
    float pitch = 15.0f;  // degrees, looking down on the model
    float zoom = 1.0f;    // 1 frames the model's body
    float panX = 0.0f;    // the model moved right, in framing radii
    float panY = 0.0f;    // the model moved up, in framing radii
    bool operator==(const ViewAngles &) const = default;

    // Turned by a drag of `dx`, `dy` pixels: across turns about the upright axis, up and
    // down tilts, short of looking straight down or up.
    ViewAngles turnedBy(int dx, int dy) const;
    // Nearer or farther by a wheel turn of `wheelDelta` (eighths of a degree), within
    // a quarter and eight times the framing distance.
    ViewAngles zoomedBy(int wheelDelta) const;
    // Moved by a drag of `dx`, `dy` pixels in a picture `height` pixels high: the model
    // follows the pointer. Never further than four radii from the centre.
    ViewAngles pannedBy(int dx, int dy, int height) const;
};

// The colour around the model.
inline const QColor kPreviewBackground(48, 52, 60);

class ModelRenderer {
public:
    ModelRenderer();
    ~ModelRenderer();
    ModelRenderer(const ModelRenderer &) = delete;
    ModelRenderer &operator=(const ModelRenderer &) = delete;

    // The model to draw; its buffers are made at the next draw. Null draws nothing.
    // `pixels` are its textures' colours made already (model::modelPixels, on a worker);
    // without them they are made at the next draw. They are let go once handed to the
    // driver.
    void setModel(std::shared_ptr<const model::Model> model, std::shared_ptr<const model::ModelPixels> pixels = {});
    const std::shared_ptr<const model::Model> &model() const { return m_model; }
    // The model's batches in another pose (model/pose.h: poseVertices), drawn from the
    // next draw on in place of the model's own; they must stay as they are until the
    // next call or the next setModel. Null goes back to the model's own pose.
    void setPose(const QList<model::Batch> *posed);
    // Draws into the bound framebuffer of the current context, `size` in pixels.
    void draw(QSize size, const ViewAngles &view);
    // Frees the buffers and textures; the context they were made in must be current.
    void release();

private:
    struct Gl;  // what lives in the context: functions, shaders, buffers, textures
    std::shared_ptr<const model::Model> m_model;
    std::shared_ptr<const model::ModelPixels> m_pixels;
    std::unique_ptr<Gl> m_gl;
};

}  // namespace kt::render
