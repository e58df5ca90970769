/*
 * Plays a model's sequences in a widget and lets the mouse and keys turn, move and zoom it.
 * runClock restarts the elapsed time and sets a timer whose ticks call advance; that works out the
 * frame from the time, poses the triangles into m_posed and hands them to the renderer. A new pose
 * or view just marks the picture stale through changed. The drawing waits for picture, which runs
 * when the widget paints or a caller asks.
 */
#include "ui/model_view.h"

#include "model/pose.h"
#include "platform/memory.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace kt::ui {

ModelView::ModelView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 160);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Drag to turn, drag with the right or middle button to move, wheel to zoom, "
                              "double-click to reset.\nKeys: arrows turn, Shift+arrows move, + and - zoom, Home "
                              "resets."));
    // Qt no longer clears the background first, so paintEvent has to cover the whole widget: with
    // the picture, or with a plain fill when there is none.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &ModelView::advance);
}

ModelView::~ModelView() = default;

void ModelView::changed()
{
    m_dirty = true;
    update();
}

void ModelView::setModel(std::shared_ptr<const model::Model> model, std::shared_ptr<const model::ModelPixels> pixels)
{
    // Setting the model already shown changes nothing: its sequence plays on from where it is.
    if (model == m_renderer.model())
        return;
    m_renderer.setModel(std::move(model), std::move(pixels));
    m_freshModel = true;
    m_posed.clear();
    // The arguments have been moved from, so the model is read back from the renderer.
    const auto &m = m_renderer.model();
    // The model comes posed in its idle sequence's first frame already.
    m_sequence = m ? m->shownSequence : -1;
    m_once = false;
    m_frame = 0;
    runClock();
    changed();
}

void ModelView::playSequence(int sequence, bool once)
{
    const auto &m = m_renderer.model();
    if (!m || sequence < 0 || sequence >= m->sequences.size())
        return;
    m_sequence = sequence;
    m_once = once;
    m_frame = 0;
    // The clock must restart before advance, which reads it. Calling advance here shows the first
    // frame without waiting for a tick.
    runClock();
    advance();
    emit sequenceChanged(sequence);
}

bool ModelView::fire()
{
    const auto &m = m_renderer.model();
    const int fire = m ? model::fireSequence(*m) : -1;
    if (fire < 0)
        return false;
    playSequence(fire, true);
    return true;
}

void ModelView::runClock()
{
    // Restarted even when no timer follows. As showEvent comes through here too, a sequence begins
    // again at its first frame when the widget reappears.
    m_clock.start();
    const auto &m = m_renderer.model();
    const bool moving = m && m_sequence >= 0 && m_sequence < m->sequences.size() &&
                        m->sequences[m_sequence].available && m->sequences[m_sequence].frames > 1;
    if (!moving || !isVisible()) {
        m_tick.stop();
        return;
    }
    // A frame of the sequence at a time, at most sixty a second.
    const float fps = m->sequences[m_sequence].fps > 0 ? m->sequences[m_sequence].fps : 10.0f;
    // 30 frames a second give a tick every 33 ms; 100 would give 10, raised to 16, and 2 would
    // give 500, cut to 250. The bounds change how often the pose is refreshed, not the speed,
    // since advance goes by the clock.
    m_tick.start(qBound(16, int(1000.0f / fps), 250));
}

void ModelView::advance()
{
    const auto &m = m_renderer.model();
    if (!m || m_sequence < 0 || m_sequence >= m->sequences.size())
        return;
    const model::Sequence &q = m->sequences[m_sequence];
    const float fps = q.fps > 0 ? q.fps : 10.0f;
    // Taken from the time and not by counting ticks, so a late tick skips frames instead of
    // slowing the motion.
    float frame = float(m_clock.elapsed()) / 1000.0f * fps;
    const float last = float(qMax(1, q.frames) - 1);
    if (m_once && frame >= last) {
        // Played once: back to the idle loop after the last frame.
        m_frame = last;
        const int idle = model::idleSequence(*m);
        model::poseVertices(*m, model::poseBones(*m, m_sequence, last), m_posed);
        m_renderer.setPose(&m_posed);
        changed();
        // playSequence calls advance again, but with once false, so it does not come back to this
        // branch. Without another sequence to go to, this one carries on in a loop.
        if (idle >= 0 && idle != m_sequence)
            playSequence(idle, false);
        else
            m_once = false;
        return;
    }
    // With 10 frames, `last` is 9: frame 12 becomes 2 in a looping sequence, which wraps at 10,
    // and 3 in another, which wraps at 9. A single frame is left out because fmod by zero gives no
    // number.
    if (!m_once && last > 0)
        frame = std::fmod(frame, q.loops ? last + 1 : last);
    m_frame = frame;
    model::poseVertices(*m, model::poseBones(*m, m_sequence, frame), m_posed);
    m_renderer.setPose(&m_posed);
    changed();
}

void ModelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    runClock();
}

void ModelView::hideEvent(QHideEvent *event)
{
    m_tick.stop();
    QWidget::hideEvent(event);
}

void ModelView::setView(const render::ViewAngles &view)
{
    if (view == m_view)
        return;
    m_view = view;
    changed();
}

// The path for the player's own input. It emits viewChanged where setView does not, so a view that
// follows this one through setView sends nothing back.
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
    // In device pixels: 400 by 300 at a ratio of 1.5 is drawn as 600 by 450. Comparing sizes below
    // catches a resize or a change of ratio that nobody reported through changed.
    const QSize pixels = size() * devicePixelRatioF();
    if (m_dirty || m_picture.size() != pixels) {
        const bool newModel = m_freshModel;
        m_freshModel = false;
        m_picture = m_renderer.picture(pixels, m_view);
        // The new model's colours are with the driver and the last model's are gone:
        // megabytes the C library would keep.
        if (newModel)
            platform::returnFreeMemoryWhenQuiet();
        // Makes the picture cover the widget again when it is painted at its logical size.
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
    if (hasFocus()) {
        // The keys act here: a frame the width of two pixels in the highlight colour.
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        // The pen is two pixels wide and centred on the line, so the inset of one keeps the whole
        // frame inside the widget.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void ModelView::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void ModelView::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void ModelView::keyPressEvent(QKeyEvent *event)
{
    constexpr int kStep = 16;  // pixels of a drag that one key press stands for
    const bool move = event->modifiers() & Qt::ShiftModifier;
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -kStep;
        break;
    case Qt::Key_Right:
        dx = kStep;
        break;
    case Qt::Key_Up:
        dy = -kStep;
        break;
    case Qt::Key_Down:
        dy = kStep;
        break;
    case Qt::Key_Plus:
    // Plus often shares its key with the equals sign, so zooming in works without Shift. 120 is
    // what Qt reports for one notch of a common wheel.
    case Qt::Key_Equal:
        changeView(m_view.zoomedBy(120));
        return;
    case Qt::Key_Minus:
        changeView(m_view.zoomedBy(-120));
        return;
    case Qt::Key_Home:
        changeView(render::ViewAngles{});
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    changeView(move ? m_view.pannedBy(dx, dy, height()) : m_view.turnedBy(dx, dy));
}

void ModelView::mousePressEvent(QMouseEvent *event)
{
    m_lastPos = event->position().toPoint();
}

void ModelView::mouseMoveEvent(QMouseEvent *event)
{
    const bool turn = event->buttons() & Qt::LeftButton;
    const bool move = event->buttons() & (Qt::RightButton | Qt::MiddleButton);
    if (!turn && !move)
        return;
    const QPoint pos = event->position().toPoint();
    const QPoint d = pos - m_lastPos;
    m_lastPos = pos;
    // The left button wins when several are held. m_lastPos has moved on already, so each event
    // adds just its own step.
    changeView(turn ? m_view.turnedBy(d.x(), d.y()) : m_view.pannedBy(d.x(), d.y(), height()));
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
