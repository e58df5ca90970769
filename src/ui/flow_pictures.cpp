/*
 * Paints the exit picture and its button faces in code, so no image files are loaded here.
 * exitBackground layers sky, blast, rubble, figure, words and button band from back to front, so
 * the order of its calls decides what covers what. Shapes get their ragged look from Jitter, whose
 * fixed seeds make a repaint come out identical. PictureButton keeps just its text and state and
 * asks buttonFace for a fresh face on each paint; fitPixelSize supplies the letter size when none
 * is set.
 */
#include "flow_pictures.h"

#include "focus_frame.h"
#include "look.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace kt::ui::flow {

namespace {

// A fixed sequence of pseudo-random numbers, so the picture is the same every time.
class Jitter {
public:
    explicit Jitter(quint32 seed) : m_state(seed) {}
    double next()  // 0 .. 1
    {
        // The unsigned product wraps modulo 2^32, which is the generator's own modulus. The low 8
        // bits, the least random ones, are dropped and the other 24 divided by 2^24, so 0 can come
        // out but 1 cannot.
        m_state = m_state * 1664525u + 1013904223u;
        return double(m_state >> 8) / double(1u << 24);
    }

private:
    quint32 m_state;
};

// A ragged star: `points` spikes between an inner and an outer radius.
QPainterPath burst(QPointF centre, double inner, double outer, int points, quint32 seed, double squash = 0.8)
{
    Jitter j(seed);
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        // The jitter moves a corner by less than 0.6 of a step, so the angles keep rising and the
        // outline never doubles back. With 10 points a step is 18 degrees: corner 1 falls between
        // 18 and 28.8, corner 2 starts at 36.
        const double angle = (i + j.next() * 0.6) * M_PI / points;
        // Even corners are spike tips at 0.7 to 1.0 of the outer radius, odd ones are the notches
        // at 0.8 to 1.1 of the inner. Only the chosen branch draws a number, so a corner uses
        // exactly two.
        const double r = (i % 2 == 0) ? outer * (0.7 + 0.3 * j.next()) : inner * (0.8 + 0.3 * j.next());
        const QPointF p(centre.x() + r * qCos(angle), centre.y() + r * qSin(angle) * squash);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

void drawExplosion(QPainter &p, QPointF c, double scale)
{
    struct Layer {
        double inner, outer;
        int points;
        QColor edge, core;
    };
    // Largest and darkest first: a later, smaller and hotter layer is painted over the middle of
    // the one before.
    const Layer layers[] = {
        {150, 235, 13, QColor(90, 10, 0, 200), QColor(170, 30, 0)},
        {110, 180, 11, QColor(190, 40, 0), QColor(240, 110, 0)},
        {75, 125, 10, QColor(240, 120, 0), QColor(255, 190, 40)},
        {40, 75, 9, QColor(255, 200, 60), QColor(255, 250, 200)},
    };
    quint32 seed = 7;
    for (const Layer &l : layers) {
        QRadialGradient g(c, l.outer * scale);
        g.setColorAt(0.0, l.core);
        g.setColorAt(1.0, l.edge);
        // The sparks below rely on this too; they set a brush but no pen.
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // The seed goes up before use, giving 18, 29, 40 and 51, so the layers' spikes do not line
        // up.
        p.drawPath(burst(c, l.inner * scale, l.outer * scale, l.points, seed += 11));
    }
    // Flying sparks and debris.
    Jitter j(99);
    // The draws run angle, distance, size and then, for bright sparks only, the green value.
    // Adding or reordering a draw changes the sparks that follow. Distances scale with the
    // picture, 120 to 280 units, but spark radii stay at 1.5 to 4.5.
    for (int i = 0; i < 40; ++i) {
        const double angle = j.next() * 2 * M_PI;
        const double r = (120 + j.next() * 160) * scale;
        const QPointF at(c.x() + r * qCos(angle), c.y() + r * qSin(angle) * 0.8);
        const double size = 1.5 + j.next() * 3;
        p.setBrush(i % 3 == 0 ? QColor(40, 20, 10) : QColor(255, 180 + int(j.next() * 60), 60));
        p.drawEllipse(at, size, size);
    }
}

// A dark figure seen from the side, holding a shotgun raised towards the blast.
void drawFigure(QPainter &p, double x, double groundY, double s)
{
    // Figure units count upwards from the ground, while the painter's y runs down, hence the
    // minus. `x` is the figure's centre line and `s` the size of one unit.
    auto at = [&](double dx, double dy) { return QPointF(x + dx * s, groundY - dy * s); };
    const QColor body(14, 10, 10);
    const QColor rim(255, 120, 30, 190);

    QPainterPath figure;
    figure.setFillRule(Qt::WindingFill);
    // Legs, apart, in a firm stance.
    QPolygonF legs;
    legs << at(-34, 0) << at(-22, 0) << at(-4, 110) << at(10, 110) << at(30, 0) << at(44, 0) << at(24, 125)
         << at(-12, 125);
    figure.addPolygon(legs);
    // Torso and coat.
    QPolygonF torso;
    torso << at(-22, 112) << at(28, 112) << at(34, 196) << at(30, 232) << at(-22, 234) << at(-30, 198);
    figure.addPolygon(torso);
    // Head and neck.
    figure.addRect(QRectF(at(-6, 246), at(10, 228)));
    figure.addEllipse(at(2, 262), 15 * s, 18 * s);
    // Arms reaching forward to the gun.
    QPolygonF arms;
    arms << at(-10, 226) << at(18, 226) << at(70, 196) << at(84, 186) << at(80, 174) << at(60, 178)
         << at(10, 196);
    figure.addPolygon(arms);

    // The shotgun: stock at the shoulder, pump under the barrel, raised a little.
    p.save();
    // The origin moves to the shoulder before the turn, so the gun pivots there. From here y runs
    // down again, unlike in at(), and the negative angle lifts the muzzle.
    p.translate(at(12, 214));
    p.rotate(-14);
    QPainterPath gun;
    gun.addRoundedRect(QRectF(-26 * s, -6 * s, 40 * s, 14 * s), 3 * s, 3 * s);   // stock
    gun.addRect(QRectF(12 * s, -5 * s, 44 * s, 10 * s));                          // receiver
    gun.addRect(QRectF(54 * s, -4 * s, 120 * s, 5 * s));                          // barrel
    gun.addRect(QRectF(54 * s, 2 * s, 104 * s, 4 * s));                           // magazine tube
    gun.addRoundedRect(QRectF(78 * s, 0, 40 * s, 9 * s), 2 * s, 2 * s);           // pump
    gun.addRect(QRectF(28 * s, 5 * s, 6 * s, 12 * s));                            // trigger guard
    p.setPen(QPen(rim, 1.6 * s));
    p.setBrush(QColor(22, 18, 18));
    p.drawPath(gun);
    // Muzzle flash.
    p.setPen(Qt::NoPen);
    // The barrel ends at 54 + 120 = 174 units and its middle lies at -1.5, so the flash sits just
    // beyond the muzzle. Moving or lengthening the barrel means moving both flash centres.
    QRadialGradient flash(QPointF(178 * s, -1.5 * s), 22 * s);
    flash.setColorAt(0, QColor(255, 255, 220));
    flash.setColorAt(0.4, QColor(255, 200, 60, 220));
    flash.setColorAt(1, QColor(255, 120, 0, 0));
    p.setBrush(flash);
    p.drawPath(burst(QPointF(180 * s, -1.5 * s), 6 * s, 22 * s, 7, 3, 0.6));
    // Drops the gun's shift and turn; the figure's points are already in picture coordinates.
    p.restore();

    p.setPen(QPen(rim, 2.0 * s));
    p.setBrush(body);
    p.drawPath(figure.simplified());
}

// Text with a dark outline and a filled face.
void drawOutlinedText(QPainter &p, const QString &text, const QFont &font, const QRectF &box, const QBrush &face,
                      double outline)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF r = path.boundingRect();
    // Centred by the drawn shape of the letters, not by font metrics, so unused ascent or descent
    // does not push the words off centre.
    path.translate(box.center() - r.center());
    p.setPen(QPen(QColor(0, 0, 0, 230), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path.translated(2, 3));  // drop shadow
    // The pen straddles the letter edge and the face painted last hides its inner half, so about
    // half of `outline` stays visible: a width of 5 shows as 2.5.
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawPath(path);
}

QFont pictureFont(int pixels)
{
    QFont f = kitFont();
    // Sized in pixels so the letters follow the picture's size and not the screen's point scaling.
    // `pixels` must be above zero.
    f.setPixelSize(pixels);
    f.setBold(true);
    f.setItalic(true);
    return f;
}

}  // namespace

// Multiplies before dividing, since 400 / 477 alone is 0 in whole numbers. A height of 477 gives
// 400 and 954 gives 800.
int exitBandTop(int height) { return height * 400 / 477; }

QPixmap exitBackground(QSize size)
{
    QPixmap pm = sharpCanvas(size);
    const double w = size.width(), h = size.height();
    // The drawing is laid out for 601 by 477, where s is 1. The smaller ratio wins, so shapes keep
    // their proportions in a window of another shape, while the blast and the band are placed by
    // fractions of the real size.
    const double s = qMin(w / 601.0, h / 477.0);
    const int band = exitBandTop(size.height());
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    // A night sky lit red by the blast.
    QRadialGradient sky(QPointF(w * 0.64, h * 0.42), w * 0.8);
    sky.setColorAt(0, QColor(120, 30, 8));
    sky.setColorAt(0.5, QColor(45, 10, 6));
    sky.setColorAt(1, QColor(8, 4, 4));
    p.fillRect(QRectF(0, 0, w, band), sky);

    drawExplosion(p, QPointF(w * 0.64, h * 0.45), s);

    // Rubble along the ground line.
    QPainterPath ground;
    ground.moveTo(0, band);
    Jitter j(5);
    // Both sides of `size` must be above zero: the step 18 * s has to be positive for x to reach
    // w. The last step may stop short of the right edge, so the line after the loop adds that
    // corner.
    for (double x = 0; x <= w; x += 18 * s)
        ground.lineTo(x, band - (6 + j.next() * 16) * s);
    ground.lineTo(w, band);
    ground.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 12, 10));
    p.drawPath(ground);

    drawFigure(p, 95 * s, band - 4 * s, 1.1 * s);

    // The words.
    QLinearGradient gold(0, 14 * s, 0, 78 * s);
    gold.setColorAt(0, QColor(255, 250, 190));
    gold.setColorAt(0.5, QColor(255, 200, 40));
    gold.setColorAt(1, QColor(230, 90, 0));
    drawOutlinedText(p, QStringLiteral("CHANGES APPLIED!"), pictureFont(int(46 * s)), QRectF(0, 14 * s, w, 66 * s),
                     gold, 5 * s);
    drawOutlinedText(p, QStringLiteral("READY TO RUN VTM"), pictureFont(int(30 * s)),
                     QRectF(w * 0.3, 86 * s, w * 0.7, 44 * s), QColor(250, 250, 250), 4 * s);

    // The grey band that carries the buttons.
    p.setRenderHint(QPainter::Antialiasing, false);
    QLinearGradient grey(0, band, 0, h);
    grey.setColorAt(0, QColor(176, 176, 176));
    grey.setColorAt(1, QColor(140, 140, 140));
    p.fillRect(QRectF(0, band, w, h - band), grey);
    p.setPen(QColor(230, 230, 230));
    p.drawLine(0, band, int(w), band);
    p.setPen(QColor(60, 60, 60));
    p.drawLine(0, band - 1, int(w), band - 1);
    p.end();
    return pm;
}

int fitPixelSize(const QStringList &texts, QSize size)
{
    // The largest letters, up to nearly half the height, that leave a margin each side.
    QFont f = pictureFont(qMax(8, size.height() * 9 / 20));
    // Measures the widest text, so one size can serve a row of buttons. The mnemonic flag keeps
    // the "&" of an access key out of the width.
    auto widest = [&] {
        int w = 0;
        for (const QString &t : texts)
            w = qMax(w, QFontMetrics(f).boundingRect(QRect(), Qt::TextShowMnemonic, t).width());
        return w;
    };
    // Stops at 8 pixels even if the text is still too wide. A face 200 by 40 starts at 18 pixels
    // and shrinks until the widest text takes at most 168. An empty list keeps the starting size.
    while (f.pixelSize() > 8 && widest() > size.width() * 0.84)
        f.setPixelSize(f.pixelSize() - 1);
    return f.pixelSize();
}

QPixmap buttonFace(const QString &text, QSize size, bool pressed, bool hovered, int pixelSize)
{
    QPixmap pm = sharpCanvas(size);
    const QRectF r(0, 0, size.width(), size.height());
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, r.height());
    const int lift = hovered ? 14 : 0;
    g.setColorAt(0, pressed ? QColor(110, 110, 110) : QColor(168 + lift, 168 + lift, 168 + lift));
    g.setColorAt(1, pressed ? QColor(140, 140, 140) : QColor(112 + lift, 112 + lift, 112 + lift));
    p.fillRect(r, g);

    // A raised or sunken bevel, two pixels deep.
    const QColor light(235, 235, 235), dark(50, 50, 50), mid(90, 90, 90);
    // Last pixel column and row, not the width and height, so the far edges fall inside the
    // pixmap.
    const int W = size.width() - 1, H = size.height() - 1;
    p.setPen(pressed ? dark : light);
    p.drawLine(0, 0, W, 0);
    p.drawLine(0, 0, 0, H);
    p.setPen(pressed ? mid : QColor(205, 205, 205));
    p.drawLine(1, 1, W - 1, 1);
    p.drawLine(1, 1, 1, H - 1);
    // Drawn after the top and left edges, so the shared corners take the bottom and right colour.
    // Pressing swaps light and dark, which makes the face look sunken.
    p.setPen(pressed ? light : dark);
    p.drawLine(0, H, W, H);
    p.drawLine(W, 0, W, H);
    p.setPen(pressed ? QColor(205, 205, 205) : mid);
    p.drawLine(1, H - 1, W - 1, H - 1);
    p.drawLine(W - 1, 1, W - 1, H - 1);

    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A size of zero or less means fitting this text alone; faces that should match need the same
    // size passed in.
    p.setFont(pictureFont(pixelSize > 0 ? pixelSize : fitPixelSize({text}, size)));
    const QRectF textBox = r.translated(pressed ? 1 : 0, pressed ? 1 : 0);
    p.setPen(QColor(30, 30, 30, 200));
    p.drawText(textBox.translated(1.5, 1.5), Qt::AlignCenter | Qt::TextShowMnemonic, text);
    p.setPen(Qt::white);
    p.drawText(textBox, Qt::AlignCenter | Qt::TextShowMnemonic, text);
    p.end();
    return pm;
}

PictureButton::PictureButton(const QString &faceText, QWidget *parent) : QAbstractButton(parent)
{
    // The text is the face (its access key the button's shortcut); assistive tools read
    // it as the button's name.
    setText(faceText);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QString PictureButton::faceText() const
{
    QString shown;
    const QString t = text();
    for (int i = 0; i < t.size(); ++i) {
        // Steps over a "&" and takes the next character as it is: "&Run" gives "Run" and "A && B"
        // gives "A & B". A lone "&" at the end is dropped.
        if (t[i] == QLatin1Char('&') && ++i >= t.size())
            break;
        shown += t[i];
    }
    return shown;
}

QSize PictureButton::sizeHint() const { return QSize(tw(2600), tw(615)); }

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A disabled button never shows the hover shade, even with the pointer over it.
    p.drawPixmap(0, 0, buttonFace(text(), size(), isDown(), m_hover && isEnabled(), m_pixelSize));
    if (hasFocus())
        drawFocusFrame(p, rect().adjusted(2, 2, -2, -2));
}

void PictureButton::keyPressEvent(QKeyEvent *e)
{
    // Enter presses the focused button, as Space does.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Accepted and not passed on, so a dialog around the button does not also press its
        // default button.
        e->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void PictureButton::enterEvent(QEnterEvent *e)
{
    m_hover = true;
    // Only asks for a repaint; paintEvent then reads the new hover state.
    update();
    QAbstractButton::enterEvent(e);
}

void PictureButton::leaveEvent(QEvent *e)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

}  // namespace kt::ui::flow
