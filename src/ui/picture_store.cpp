/*
 * Paints the program's pictures with QPainter and keeps each result, so a picture is drawn once
 * per name and zoom. A request enters through PictureStore::picture, which on a miss calls paint;
 * that one reads the name and hands over to the painter for its kind. Most painters lay out in
 * full-size pixels on a pixmap from canvas, which takes its pixel density from the shared
 * paintZoom; picture sets that variable just before painting and puts it back to 1.0 afterwards.
 * The cache, the tab caption font and the program icon are function statics filled on first use.
 * Nothing here is locked, and pixmaps belong to the GUI thread, so calls must come from there.
 */
#include "picture_store.h"

#include "catalogue/catalogue.h"
#include "look.h"
#include "weapon_shapes.h"

#include <QFontMetricsF>
#include <QHash>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QtMath>

namespace kt::ui {

namespace {

// ---------------------------------------------------------------- text and metal

// The dark outline round the letters.
constexpr double kOutlineWidth = 2.6;

// The size from kitFont is replaced by setPixelSize, which leaves only its face and style in
// effect. The cast cuts the fraction off rather than rounding, so a request for 27.9 gives 27
// pixels and the text never comes out larger than asked.
QFont boldItalic(double pixelSize)
{
    QFont f = kitFont(8.25, true);
    f.setItalic(true);
    f.setPixelSize(int(pixelSize));
    return f;
}

// The largest bold italic font up to `maxPixels` whose text fits `width`.
QFont fitted(const QString &text, double width, double maxPixels)
{
    // Steps down a pixel at a time and takes the first size that fits. The measure is the advance
    // width without the outline, so callers that need the outline inside a box must pass a width
    // with some room taken off.
    for (double px = maxPixels; px > 6; px -= 1) {
        QFont f = boldItalic(px);
        if (QFontMetricsF(f).horizontalAdvance(text) <= width)
            return f;
    }
    // The floor: the text comes back at 6 pixels even when that is still too wide, and a
    // `maxPixels` of 6 or less lands here at once.
    return boldItalic(6);
}

// Text with a dark outline so that white letters read on any ground.
void outlinedText(QPainter &p, const QRectF &box, const QString &text, const QFont &font, const QColor &fill,
                  Qt::Alignment align, const QColor &outline = QColor(20, 20, 20))
{
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text);
    double x = box.left();
    if (align & Qt::AlignHCenter)
        x = box.center().x() - w / 2;
    else if (align & Qt::AlignRight)
        x = box.right() - w;
    // A path is placed by its baseline, so the baseline is set off from the middle of the box.
    // With ascent 12 and descent 4 it lies 4 below the centre, and the letters then reach 8 above
    // and 8 below it.
    const double y = box.center().y() + (fm.ascent() - fm.descent()) / 2;
    QPainterPath path;
    path.addText(QPointF(x, y), font, text);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke must come before the fill. The pen is centred on the letter's edge, so half its
    // width, 1.3 pixels, falls inside the letter; the fill covers that half and keeps the strokes
    // of the letters at full thickness.
    p.strokePath(path, QPen(outline, kOutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, fill);
    p.restore();
}

// The gradient runs over `box`, not over the shape. Callers pass the shape's own bounding box, so
// even a flat, thin weapon gets the whole range from light top to dark underside.
void fillMetal(QPainter &p, const QPainterPath &shape, const QRectF &box)
{
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, QColor(92, 94, 100));
    g.setColorAt(0.45, QColor(46, 47, 52));
    g.setColorAt(1, QColor(22, 22, 26));
    p.fillPath(shape, g);
    p.strokePath(shape, QPen(QColor(10, 10, 12), 0.8));
}

const QColor kOrange(255, 140, 0);
// Half of the overlap of two neighbouring tabs. The caption box and the tab painter both take
// their margins from it, so plate and caption move together when it changes.
constexpr int kTabMargin = 12;
// The caption keeps this far inside the tab's margins, so that the captions of
// neighbouring tabs, whose margins meet, stand apart.
constexpr int kCaptionInset = 3;

// A steel plate with a bevel: ground of the picture buttons.
void steelPlate(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
    // The light edges are drawn first and the dark ones last, so dark wins in the corners they
    // share. The pen stays changed on return, since there is no save and restore here.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QPen(QColor(0, 0, 0, 120), 1));
    p.drawLine(r.bottomLeft() + QPointF(0, -0.5), r.bottomRight() + QPointF(0, -0.5));
    p.drawLine(r.topRight() + QPointF(-0.5, 0), r.bottomRight() + QPointF(-0.5, 0));
}

// A burst of fire: a spiky star over a radial glow, with smoke about it.
void explosion(QPainter &p, const QPointF &c, double radius, quint32 seed)
{
    // A linear congruential generator on 32-bit unsigned numbers, whose wrap-around is well
    // defined. The low 8 bits are dropped because they repeat after few steps; the other 24 give a
    // value from 0 up to but not including 1. Seed 7 becomes 1025555898, which gives about 0.239.
    // The same seed paints the same fire each time.
    auto rnd = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 9; ++i) {  // smoke
        // Each of the three variables draws one number, in this order. Another draw or a changed
        // order shifts the sequence and so alters every later puff and spike.
        const double a = rnd() * 2 * M_PI, d = radius * (0.7 + 0.5 * rnd()), r = radius * (0.25 + 0.25 * rnd());
        p.setBrush(QColor(40, 34, 32, 150));
        p.drawEllipse(c + QPointF(std::cos(a) * d, std::sin(a) * d * 0.8), r, r);
    }
    // The glow ends fully transparent at 1.3 times the radius, which is also the limit of the
    // longest spike below, so long spikes fade out instead of ending in a hard tip.
    QRadialGradient glow(c, radius * 1.3);
    glow.setColorAt(0, QColor(255, 255, 220));
    glow.setColorAt(0.25, QColor(255, 230, 90));
    glow.setColorAt(0.55, QColor(255, 120, 0, 230));
    glow.setColorAt(0.8, QColor(200, 30, 0, 120));
    glow.setColorAt(1, QColor(120, 0, 0, 0));
    QPolygonF star;
    const int spikes = 15;
    for (int i = 0; i < spikes * 2; ++i) {
        // Thirty points, 12 degrees apart. Even ones are tips at 0.9 to 1.3 of the radius, odd
        // ones notches at a fixed 0.55; only the tips draw a random number.
        const double a = i * M_PI / spikes;
        const double r = (i % 2 ? 0.55 : 0.9 + 0.4 * rnd()) * radius;
        star << c + QPointF(std::cos(a) * r, std::sin(a) * r);
    }
    p.setBrush(glow);
    p.drawPolygon(star);
    // This disc reaches past the notches at 0.55, so the middle of the burst is round and only the
    // tips stick out.
    p.drawEllipse(c, radius * 0.7, radius * 0.7);
    p.restore();
}

// ---------------------------------------------------------------- the pictures

// Width of `text` as drawn in `font`, outline included.
double inkWidth(const QString &text, const QFont &font)
{
    // Uses the bounds of the glyph outlines instead of the advance, because slanted letters can
    // lean out beyond their advance. The pen adds half its width on either side, one whole width
    // in all.
    QPainterPath path;
    path.addText(QPointF(0, 0), font, text);
    return path.boundingRect().width() + kOutlineWidth;
}

}  // namespace

QRectF tabCaptionBox()
{
    // The box keeps 15 pixels clear on the left and on the right and is 18 high, starting 20 above
    // the bottom edge, so 2 pixels stay free below it. It is worked out without a zoom, in the
    // same layout pixels as tabPicture uses.
    const QRectF r(0, 0, tw(1920), tw(1260));
    return QRectF(kTabMargin + kCaptionInset, r.bottom() - 20, r.width() - 2 * (kTabMargin + kCaptionInset), 18);
}

QFont tabCaptionFont()
{
    // One font for every tab: the largest size at which the longest caption fits its
    // box, in a narrower cut of the face where that allows a larger size.
    static const QFont font = [] {
        // Size counts before width: all three cuts are tried at 13 pixels before 12 is looked at,
        // so a 75 percent cut at 13 beats the normal cut at 12. Every class must fit, as one long
        // name decides for all. The result is kept for the whole run, so later changes to the
        // class names would not be noticed.
        const double room = tabCaptionBox().width();
        for (int px = 13; px > 6; --px) {
            for (int stretch : {100, 87, 75}) {
                QFont f = boldItalic(px);
                f.setStretch(stretch);
                bool all = true;
                for (const WeaponClass &c : classes())
                    all = all && inkWidth(c.tabName, f) <= room;
                if (all)
                    return f;
            }
        }
        // Reached when some caption is too wide even at 7 pixels in the narrowest cut; it may then
        // run out of the box.
        return boldItalic(6);
    }();
    return font;
}

namespace {

// The zoom of the picture being painted: its layout coordinates stay those of the
// full size, its pixels are as many as the screen shows at the zoomed size.
qreal paintZoom = 1.0;

// At a zoom the pixmap gets more or fewer pixels and a pixel ratio to match, so painters go on
// using full-size coordinates. A 100x50 canvas on a screen of ratio 2 at zoom 1.5 has 300x150
// pixels and ratio 3, which is still 100x50 to the painter.
QPixmap canvas(int width, int height)
{
    QPixmap pm = sharpCanvas(QSize(width, height));
    if (paintZoom == 1.0)
        return pm;
    const qreal ratio = pm.devicePixelRatio();
    QPixmap zoomed((QSizeF(width, height) * ratio * paintZoom).toSize());
    zoomed.setDevicePixelRatio(ratio * paintZoom);
    // A new QPixmap holds undefined pixels, so it must be cleared before pictures that leave parts
    // unpainted, such as the tab margins.
    zoomed.fill(Qt::transparent);
    return zoomed;
}

// Painted from back to front: dish, glow if lit, weapon, caption. The lit and the normal picture
// share one layout, so swapping them moves nothing but the glow and the caption's colour.
QPixmap tabPicture(const WeaponClass &c, bool lit)
{
    QPixmap pm = canvas(tw(1920), tw(1260));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), pm.deviceIndependentSize());
    // Neighbouring tabs overlap by up to 24 pixels: the picture keeps clear margins
    // (transparent, so the window's grey shows) and draws inside them.
    const QRectF inner = r.adjusted(kTabMargin, 0, -kTabMargin, 0);
    // A shallow dish under the weapon, lit from the top left.
    QRectF plate = inner.adjusted(0, 3, 0, -22);
    QLinearGradient dish(plate.topLeft(), plate.bottomLeft());
    dish.setColorAt(0, QColor(176, 176, 176));
    dish.setColorAt(1, QColor(206, 206, 206));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(dish);
    p.drawRoundedRect(plate, 6, 6);

    const QPainterPath gun = weaponIn(c.tabKey, plate.adjusted(7, 5, -7, -5));
    if (lit) {
        // From wide and faint to narrow and strong. The translucent strokes add up towards the
        // outline, which makes a soft halo; the widest reaches 8 pixels beyond the weapon, and the
        // metal then covers the inner halves.
        for (const auto &[width, alpha] : {std::pair{16.0, 40}, {11.0, 70}, {7.0, 110}, {3.5, 190}}) {
            QColor o = kOrange;
            o.setAlpha(alpha);
            p.strokePath(gun, QPen(o, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
    }
    fillMetal(p, gun, gun.boundingRect());
    outlinedText(p, tabCaptionBox(), c.tabName, tabCaptionFont(), lit ? kOrange : Qt::white, Qt::AlignHCenter);
    return pm;
}

QPixmap headlinePicture(const WeaponClass &c)
{
    QPixmap pm = canvas(tw(5760), tw(480));
    QPainter p(&pm);
    const QRectF r(QPointF(0, 0), pm.deviceIndependentSize());
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(150, 150, 154));
    g.setColorAt(1, QColor(104, 104, 110));
    p.fillRect(r, g);
    p.fillRect(QRectF(0, r.bottom() - 2, r.width(), 2), kOrange);
    p.setRenderHint(QPainter::Antialiasing);
    // The weapon's box takes the rightmost 70 pixels less a margin of 6. The text box below stops
    // 80 from the right and starts at 10, which is where the 90 taken off the fitted width comes
    // from; the three numbers change together.
    const QPainterPath gun = weaponIn(c.tabKey, QRectF(r.right() - 70, 3, 64, r.height() - 8));
    p.fillPath(gun, QColor(40, 40, 44, 170));
    outlinedText(p, r.adjusted(10, 0, -80, -2), c.headlineName, fitted(c.headlineName, r.width() - 90, 22),
                 Qt::white, Qt::AlignLeft);
    return pm;
}

// A figure holding the weapon, standing before an explosion.
QPixmap sidePicture(const WeaponClass &c, int index)
{
    QPixmap pm = canvas(tw(2790), tw(7230));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), pm.deviceIndependentSize());
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(12, 8, 10));
    sky.setColorAt(0.55, QColor(70, 18, 6));
    sky.setColorAt(1, QColor(24, 10, 6));
    p.fillRect(r, sky);
    const double cx = r.center().x();
    // The seeds depend on the class index, so each class has its own fire and keeps it from one
    // run to the next.
    explosion(p, QPointF(cx + 10, r.height() * 0.40), r.width() * 0.55, 7u + quint32(index) * 97u);
    explosion(p, QPointF(cx - 50, r.height() * 0.62), r.width() * 0.22, 131u + quint32(index) * 31u);

    // Ground.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(14, 10, 8));
    p.drawRect(QRectF(0, r.height() - 46, r.width(), 46));

    // The figure: one black silhouette with a rim of firelight.
    const double top = r.height() * 0.22, feet = r.height() - 36;
    // Body coordinates are fractions of the figure's height `h`, with x counted from the middle
    // and y from the top of the head. In a picture 500 high, top is 110, feet is 464 and h is 354,
    // so at(0, 0.5) lies 287 down. The feet line is 10 pixels below the edge of the ground, which
    // makes the figure stand in it rather than on it.
    const double h = feet - top;
    const auto at = [&](double x, double y) { return QPointF(cx + h * x, top + h * y); };
    // Limbs are thick strokes through their joints.
    const auto limb = [&](std::initializer_list<QPointF> joints, double width) {
        // Needs at least one joint, as the first is read without a check. The stroker turns the
        // line into a closed outline, so a limb can be added to the body like any other shape.
        QPainterPath line;
        auto it = joints.begin();
        line.moveTo(*it);
        for (++it; it != joints.end(); ++it)
            line.lineTo(*it);
        QPainterPathStroker stroker;
        stroker.setWidth(h * width);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        return stroker.createStroke(line);
    };
    QPainterPath body;
    body.addEllipse(at(0, 0.06), h * 0.05, h * 0.06);                                      // head
    body.addPath(limb({at(0, 0.10), at(0, 0.15)}, 0.05));                                  // neck
    QPainterPath torso(at(-0.12, 0.17));                                                   // shoulders to waist
    torso.quadTo(at(-0.12, 0.14), at(-0.06, 0.14));
    torso.lineTo(at(0.06, 0.14));
    torso.quadTo(at(0.12, 0.14), at(0.12, 0.17));
    torso.lineTo(at(0.085, 0.49));
    torso.lineTo(at(-0.085, 0.49));
    torso.closeSubpath();
    body.addPath(torso);
    body.addPath(limb({at(-0.045, 0.48), at(-0.075, 0.73), at(-0.10, 0.97)}, 0.075));      // legs
    body.addPath(limb({at(0.045, 0.48), at(0.08, 0.73), at(0.11, 0.97)}, 0.075));
    body.addPath(limb({at(-0.15, 0.99), at(-0.08, 0.99)}, 0.04));                          // boots
    body.addPath(limb({at(0.09, 0.99), at(0.16, 0.99)}, 0.04));
    body.addPath(limb({at(-0.10, 0.18), at(-0.14, 0.29), at(-0.03, 0.32)}, 0.05));         // arms to the weapon
    body.addPath(limb({at(0.10, 0.18), at(0.16, 0.26), at(0.12, 0.30)}, 0.05));
    // Found by exclusion: a tab key not named here counts as a long gun, and is drawn wide and
    // tilted.
    const bool longGun = c.tabKey != QLatin1String("knife") && c.tabKey != QLatin1String("beretta") &&
                         c.tabKey != QLatin1String("akimbo") && c.tabKey != QLatin1String("anaconda") &&
                         c.tabKey != QLatin1String("hc");
    const double gunWidth = longGun ? r.width() * 0.92 : r.width() * 0.5;
    QPainterPath gun = weaponIn(c.tabKey, QRectF(cx - gunWidth * 0.45, top + h * 0.24, gunWidth, h * 0.14));
    if (longGun) {
        // Turns the gun about the middle of its box: the box starts at 0.24 h and is 0.14 h high,
        // so the middle is at 0.31 h. QTransform applies the last call first, so points move to
        // the origin, turn, and move back. With y pointing down, -14 degrees lifts the right end.
        QTransform tilt;
        tilt.translate(cx, top + h * 0.31);
        tilt.rotate(-14);
        tilt.translate(-cx, -(top + h * 0.31));
        gun = tilt.map(gun);
    }
    // Until here the body is a pile of overlapping outlines. Painted like that, the rim would run
    // along every inner edge, and a path's default odd-even fill would leave holes where two parts
    // overlap.
    body = solid(body);
    // Rim first, black second, so that only the outer 1.5 pixels of the rim remain. The gun
    // follows the body and so lies over the hands.
    p.strokePath(body, QPen(QColor(255, 150, 40, 150), 3.0));
    p.fillPath(body, QColor(8, 8, 8));
    p.strokePath(gun, QPen(QColor(255, 170, 60, 200), 2.0));
    p.fillPath(gun, QColor(20, 20, 22));

    const QRectF caption(4, 8, r.width() - 8, 20);
    outlinedText(p, caption, c.tabName, fitted(c.tabName, caption.width(), 15), Qt::white, Qt::AlignHCenter);
    return pm;
}

QPixmap buttonPicture(int widthTw, int heightTw, const QString &text)
{
    // The picture is 6 pixels smaller each way than the given size, which leaves a border of the
    // button round it.
    QPixmap pm = canvas(tw(widthTw) - 6, tw(heightTw) - 6);
    QPainter p(&pm);
    const QRectF r(QPointF(0, 0), pm.deviceIndependentSize());
    steelPlate(p, r, QColor(120, 122, 130), QColor(44, 44, 50));
    // The stripe stops one pixel above the bottom edge, so the dark line of the steel plate stays
    // visible under it.
    p.fillRect(QRectF(0, r.bottom() - 3, r.width(), 2), kOrange);
    outlinedText(p, r.adjusted(2, 0, -2, -3), text, fitted(text, r.width() - 12, r.height() * 0.62), Qt::white,
                 Qt::AlignHCenter);
    return pm;
}

QPixmap speakerPicture()
{
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({{1, 6}, {4, 6}, {8, 2}, {8, 14}, {4, 10}, {1, 10}}));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree: from -60, spanning 120, gives a wave that
    // opens symmetrically about the horizontal to the right.
    p.drawArc(QRectF(6, 5, 5, 6), -60 * 16, 120 * 16);
    p.drawArc(QRectF(6, 2.5, 8.5, 11), -60 * 16, 120 * 16);
    return pm;
}

QPixmap splashPicture()
{
    QPixmap pm = canvas(tw(6030), tw(3840));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), pm.deviceIndependentSize());
    p.fillRect(r, Qt::black);
    explosion(p, QPointF(r.width() * 0.78, r.height() * 0.42), 95, 2024u);
    // Above its start a gradient keeps its first colour, here a transparent one, so filling the
    // whole picture tints only the lowest 30 percent.
    QLinearGradient floor(QPointF(0, r.height() * 0.7), QPointF(0, r.height()));
    floor.setColorAt(0, QColor(0, 0, 0, 0));
    floor.setColorAt(1, QColor(60, 14, 0, 200));
    p.fillRect(r, floor);

    const QPainterPath rifle = weaponIn(QStringLiteral("m4"), QRectF(18, 96, 250, 90));
    p.strokePath(rifle, QPen(QColor(255, 140, 0, 160), 3));
    fillMetal(p, rifle, rifle.boundingRect());

    // Both texts have fixed sizes and are neither fitted nor clipped to their boxes; a longer text
    // would run on to the right.
    outlinedText(p, QRectF(18, 14, r.width() - 36, 48), QStringLiteral("VTM KITRACK"), boldItalic(40), Qt::white,
                 Qt::AlignLeft, QColor(120, 40, 0));
    outlinedText(p, QRectF(22, 62, r.width() - 36, 20), QStringLiteral("weapon models and sounds for Vantorium"),
                 boldItalic(12), kOrange, Qt::AlignLeft, Qt::black);
    return pm;
}

QPixmap iconPicture(int size)
{
    // Icons come in whole pixel sizes; the window system picks among them.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is laid out on a 32x32 grid and scaled, pens included: at size 16 the 2.2
    // pen is 1.1 pixels wide. The zoom plays no part here.
    p.scale(size / 32.0, size / 32.0);
    QRadialGradient g(QPointF(16, 16), 16);
    g.setColorAt(0, QColor(255, 220, 90));
    g.setColorAt(0.45, kOrange);
    g.setColorAt(1, QColor(140, 20, 0));
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(g);
    p.drawEllipse(QPointF(16, 16), 14.5, 14.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 2.2));
    p.drawEllipse(QPointF(16, 16), 8, 8);
    p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(16, 2), QPointF(16, 11));
    p.drawLine(QPointF(16, 21), QPointF(16, 30));
    p.drawLine(QPointF(2, 16), QPointF(11, 16));
    p.drawLine(QPointF(21, 16), QPointF(30, 16));
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(16, 16), 1.6, 1.6);
    return pm;
}

QPixmap paint(const QString &name)
{
    // Splits at the first underscore: "hl_m4" gives kind "hl" and key "m4", and later underscores
    // stay in the key. A name without one gives -1 and goes on to the fixed names below. An
    // unknown key, kind or name ends in a null pixmap.
    const int us = name.indexOf(QLatin1Char('_'));
    if (us > 0) {
        const QString kind = name.left(us);
        const WeaponClass *c = classByTabKey(name.mid(us + 1));
        if (!c)
            return {};
        if (kind == QLatin1String("n"))
            return tabPicture(*c, false);
        if (kind == QLatin1String("a"))
            return tabPicture(*c, true);
        if (kind == QLatin1String("hl"))
            return headlinePicture(*c);
        if (kind == QLatin1String("l33t"))
            return sidePicture(*c, c->index);
        return {};
    }
    if (name == QLatin1String("apply"))
        return buttonPicture(2055, 735, QStringLiteral("APPLY!"));
    if (name == QLatin1String("close"))
        return buttonPicture(1575, 495, QStringLiteral("CLOSE"));
    if (name == QLatin1String("speaker"))
        return speakerPicture();
    if (name == QLatin1String("splash"))
        return splashPicture();
    if (name == QLatin1String("icon"))
        return iconPicture(32);
    return {};
}

}  // namespace

PictureStore::PictureStore(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("container"));
    setWindowTitle(QStringLiteral("Graphics Container Form (non visible)"));
}

QPixmap PictureStore::picture(const QString &name)
{
    return picture(name, 1.0);
}

QPixmap PictureStore::picture(const QString &name, qreal zoom)
{
    // Entries are never dropped, so each further zoom adds its own set of pictures. Null pixmaps
    // for unknown names are kept as well.
    static QHash<QString, QPixmap> cache;
    const QString key = zoom == 1.0 ? name : name + QLatin1Char('@') + QString::number(zoom, 'f', 4);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // canvas reads this during paint. A painter must not call picture itself: the inner call
        // would leave 1.0 behind for the rest of the outer one. Dividing the ratio by the zoom
        // afterwards makes a 100-pixel picture at zoom 1.5 report a width of 150. The icon is left
        // out because it is not painted on a canvas.
        paintZoom = zoom;
        QPixmap pm = paint(name);
        paintZoom = 1.0;
        // Painted in full-size coordinates; shown at the zoomed size, a pixel of the
        // picture to a pixel of the screen.
        if (zoom != 1.0 && !pm.isNull() && name != QLatin1String("icon"))
            pm.setDevicePixelRatio(pm.devicePixelRatio() / zoom);
        it = cache.insert(key, pm);
    }
    return *it;
}

// This list is kept by hand beside the names that paint knows; a new picture needs an entry in
// both.
QStringList PictureStore::names()
{
    QStringList out;
    for (const WeaponClass &c : classes())
        for (const char *kind : {"n_", "a_", "hl_", "l33t_"})
            out << QLatin1String(kind) + c.tabKey;
    out << QStringLiteral("apply") << QStringLiteral("speaker") << QStringLiteral("splash") << QStringLiteral("close")
        << QStringLiteral("icon");
    return out;
}

// The qualified name is needed: a plain iconPicture would find this member and call itself without
// end.
QPixmap PictureStore::iconPicture(int size) { return kt::ui::iconPicture(size); }

QIcon PictureStore::programIcon()
{
    // Every window asks for it as it is made: painted once.
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 32, 48, 64})
            i.addPixmap(iconPicture(size));
        return i;
    }();
    return icon;
}

}  // namespace kt::ui
