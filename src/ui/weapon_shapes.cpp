/*
 * Builds weapon outlines from simple overlapping parts and fits them into a rectangle. weaponIn()
 * asks weaponShape() for the outline that belongs to a key, measures it and maps it into the
 * caller's box. Each weapon function collects rectangles, polygons and a trigger guard in one path
 * and passes it through solid(), which melts them together. Coordinates follow Qt, with y growing
 * downwards, so a larger y is lower on the weapon.
 */
#include "weapon_shapes.h"

#include <QHash>
#include <QPainterPathStroker>
#include <QTransform>

#include <initializer_list>

namespace kt::ui {

// Overlapping parts make one solid shape.
QPainterPath solid(QPainterPath p)
{
    // With the default odd-even rule, an area covered by two parts would count as outside and show
    // as a hole. The winding rule must be set before simplified(), which uses it to decide what is
    // inside.
    p.setFillRule(Qt::WindingFill);
    return p.simplified();
}

namespace {

// ---------------------------------------------------------------- weapon shapes
// Every weapon is drawn in a 200 x 80 unit box, muzzle to the right.

QPainterPath poly(std::initializer_list<QPointF> points)
{
    // List the corners clockwise as seen on screen, the direction in which Qt adds rectangles.
    // Under the winding rule in solid(), overlapping parts that run in opposite directions cancel
    // out and leave a hole.
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    p.closeSubpath();
    return p;
}

QPainterPath rect(double x, double y, double w, double h, double r = 0)
{
    QPainterPath p;
    if (r > 0)
        p.addRoundedRect(QRectF(x, y, w, h), r, r);
    else
        p.addRect(QRectF(x, y, w, h));
    return p;
}

// The lower half of an elliptical ring, 3 units thick, hanging from the line y. For (72, 43, 28,
// 12) the outer ellipse spans y 31 to 55 and the inner one 34 to 52; the clip keeps what lies
// below 43. The clip is one unit larger at the sides and below so that it cuts only along the top.
// The ring needs w above 6 and h above 3, or no opening is left.
QPainterPath triggerGuard(double x, double y, double w, double h)
{
    QPainterPath outer;
    outer.addEllipse(QRectF(x, y - h, w, 2 * h));
    QPainterPath inner;
    inner.addEllipse(QRectF(x + 3, y - h + 3, w - 6, 2 * h - 6));
    QPainterPath lower;
    lower.addRect(QRectF(x - 1, y, w + 2, h + 1));
    return outer.subtracted(inner).intersected(lower);
}

QPainterPath knife()
{
    QPainterPath p;
    p.addRoundedRect(QRectF(12, 35, 52, 13), 5, 5);                       // handle
    p.addPath(rect(8, 36, 6, 11, 2));                                      // pommel
    p.addPath(rect(63, 27, 6, 29, 2));                                     // guard
    p.addPath(poly({{69, 34}, {150, 34}, {186, 42}, {170, 46}, {69, 48}})); // clip-point blade
    return solid(p);
}

QPainterPath pistol(bool silencer = false)
{
    QPainterPath p;
    p.addPath(rect(38, 22, 118, 15, 2));                                   // slide
    p.addPath(rect(150, 25, 10, 9));                                       // muzzle
    p.addPath(rect(40, 20, 5, 3));                                         // rear sight
    p.addPath(rect(150, 19, 4, 3));                                        // front sight
    p.addPath(rect(60, 36, 92, 7));                                        // frame
    p.addPath(poly({{40, 36}, {74, 36}, {70, 78}, {42, 80}, {34, 46}}));   // grip
    p.addPath(triggerGuard(72, 43, 28, 12));
    // Starts at 158, two units inside the muzzle that ends at 160, so both merge into one outline.
    if (silencer)
        p.addPath(rect(158, 24, 36, 11, 3));
    return solid(p);
}

// `scale` changes the length of the barrel, rib and shroud only; the cylinder, frame and grip
// stay. At 1.0 the barrel ends at 92 + 96 = 188, and above 1.125 it would leave the 200 unit box.
QPainterPath revolver(double scale)
{
    QPainterPath p;
    p.addPath(rect(92, 22, 96 * scale, 11, 1));                            // barrel
    p.addPath(rect(92, 18, 96 * scale, 5));                                // rib
    p.addPath(rect(92, 33, 60 * scale, 6, 2));                             // ejector shroud
    p.addPath(rect(60, 18, 36, 26, 6));                                    // cylinder
    p.addPath(poly({{40, 16}, {62, 16}, {62, 46}, {48, 46}}));            // frame
    p.addPath(poly({{36, 14}, {44, 8}, {48, 16}}));                         // hammer
    p.addPath(poly({{40, 40}, {60, 42}, {54, 80}, {28, 80}, {30, 56}}));   // grip
    p.addPath(triggerGuard(58, 46, 22, 11));
    return solid(p);
}

QPainterPath handCannon()
{
    QPainterPath p;
    p.addPath(rect(88, 16, 82, 22, 3));                                    // heavy barrel
    p.addPath(rect(168, 14, 14, 26, 2));                                   // muzzle ring
    p.addPath(rect(56, 12, 40, 36, 8));                                    // drum
    p.addPath(poly({{34, 12}, {60, 12}, {60, 50}, {42, 50}}));            // frame
    p.addPath(poly({{34, 44}, {58, 46}, {52, 80}, {22, 80}, {26, 56}}));   // grip
    p.addPath(triggerGuard(56, 50, 24, 12));
    return solid(p);
}

QPainterPath smg()
{
    QPainterPath p;
    p.addPath(rect(40, 22, 110, 18, 3));                                   // receiver
    p.addPath(rect(148, 27, 32, 7));                                       // barrel
    p.addPath(rect(44, 17, 60, 6, 2));                                     // sight rail
    p.addPath(poly({{134, 40}, {146, 40}, {146, 64}, {136, 66}}));        // fore grip
    p.addPath(poly({{58, 40}, {76, 40}, {72, 72}, {54, 72}}));            // pistol grip
    p.addPath(poly({{92, 40}, {106, 40}, {118, 76}, {104, 78}}));         // curved magazine
    p.addPath(triggerGuard(74, 40, 20, 10));
    p.addPath(rect(26, 26, 16, 10, 3));                                    // end cap
    return solid(p);
}

// The barrel ends at y 32 and the tube starts at 33. The pump, from 31 to 43, bridges that
// one-unit gap; elsewhere it stays open and separates the two in the outline.
QPainterPath shotgun()
{
    QPainterPath p;
    p.addPath(poly({{0, 34}, {48, 26}, {48, 42}, {8, 60}, {0, 58}}));     // stock
    p.addPath(rect(46, 22, 42, 20, 3));                                    // receiver
    p.addPath(rect(86, 25, 110, 7));                                       // barrel
    p.addPath(rect(86, 33, 86, 5));                                        // magazine tube
    p.addPath(rect(104, 31, 40, 12, 4));                                   // pump
    p.addPath(triggerGuard(52, 42, 22, 10));
    return solid(p);
}

// The two variants differ in stock, receiver, barrel and magazine, and share the scope, pistol
// grip and trigger guard below. Both receivers therefore have to keep their top at y 24 and reach
// down to at least 42, where the shared parts attach.
QPainterPath sniper(bool heavy)
{
    QPainterPath p;
    if (heavy) {
        p.addPath(poly({{0, 30}, {52, 28}, {52, 44}, {26, 46}, {10, 60}, {0, 60}}));  // stock
        p.addPath(rect(50, 24, 70, 20, 3));                                            // receiver
        p.addPath(rect(118, 27, 62, 11));                                              // heavy barrel
        p.addPath(rect(178, 24, 18, 17, 2));                                           // muzzle brake
        p.addPath(poly({{150, 38}, {154, 38}, {168, 74}, {164, 76}}));                // bipod
        p.addPath(poly({{146, 38}, {150, 38}, {136, 74}, {132, 76}}));
        p.addPath(rect(82, 44, 14, 16));                                               // magazine
    } else {
        p.addPath(poly({{0, 28}, {54, 26}, {54, 44}, {40, 44}, {34, 58}, {2, 58}}));  // stock
        p.addPath(rect(52, 24, 70, 18, 3));                                            // receiver
        p.addPath(rect(120, 28, 76, 7));                                               // barrel
        p.addPath(rect(120, 26, 40, 13, 3));                                           // hand guard
        p.addPath(rect(84, 42, 16, 20, 2));                                            // magazine
    }
    p.addPath(rect(62, 8, 58, 10, 5));                                     // scope
    p.addPath(rect(56, 6, 12, 14, 4));
    p.addPath(rect(112, 5, 14, 16, 4));
    // Tie the scope, whose tube ends at y 18, to the receiver that starts at 24; without them it
    // would float as a separate piece.
    p.addPath(rect(74, 17, 6, 8));                                         // mounts
    p.addPath(rect(102, 17, 6, 8));
    p.addPath(poly({{56, 40}, {72, 40}, {66, 70}, {50, 68}}));            // pistol grip
    p.addPath(triggerGuard(66, 42, 18, 9));
    return solid(p);
}

QPainterPath carbine()
{
    QPainterPath p;
    p.addPath(poly({{0, 28}, {30, 28}, {30, 46}, {4, 54}, {0, 54}}));     // telescoping stock
    p.addPath(rect(28, 32, 24, 6));                                        // buffer tube
    p.addPath(rect(50, 24, 62, 18, 2));                                    // receiver
    p.addPath(rect(60, 14, 44, 6, 2));                                     // carry handle
    // These two posts carry the handle. The space between them, x 66 to 98 and y 20 to 24, is
    // covered by no part and remains a real hole.
    p.addPath(rect(62, 18, 4, 8));
    p.addPath(rect(98, 18, 4, 8));
    p.addPath(rect(110, 24, 46, 15, 4));                                   // hand guard
    p.addPath(rect(154, 29, 40, 5));                                       // barrel
    p.addPath(poly({{150, 14}, {156, 14}, {158, 29}, {150, 29}}));        // front sight post
    p.addPath(poly({{84, 42}, {100, 42}, {106, 76}, {90, 78}}));          // magazine
    p.addPath(poly({{56, 40}, {72, 40}, {66, 70}, {50, 68}}));            // pistol grip
    p.addPath(triggerGuard(68, 42, 16, 9));
    return solid(p);
}

// Keys are compared exactly, case included. A key not listed gets the carbine, so a misspelt one
// shows a wrong weapon instead of failing, and the outline is never empty.
QPainterPath weaponShape(const QString &key)
{
    if (key == QLatin1String("knife")) return knife();
    if (key == QLatin1String("beretta")) return pistol(true);
    if (key == QLatin1String("akimbo")) {
        // Scaling applies to the points first, then the shift. The pistol's x range of 34 to 160
        // becomes about 22 to 125 for the back gun and 68 to 171 for the front one.
        QTransform back = QTransform::fromTranslate(-6, -10).scale(0.82, 0.82);
        QTransform front = QTransform::fromTranslate(40, 14).scale(0.82, 0.82);
        QPainterPath p = back.map(pistol());
        p.addPath(front.map(pistol()));
        // Each pistol is already solid, but the pair needs another pass to merge where the guns
        // overlap.
        return solid(p);
    }
    if (key == QLatin1String("anaconda")) return revolver(1.0);
    if (key == QLatin1String("mp5")) return smg();
    if (key == QLatin1String("shotgun")) return shotgun();
    if (key == QLatin1String("hc")) return handCannon();
    if (key == QLatin1String("msg90")) return sniper(false);
    if (key == QLatin1String("50cal")) return sniper(true);
    return carbine();
}

}  // namespace

// The weapon scaled into `box`, keeping its proportions.
QPainterPath weaponIn(const QString &key, const QRectF &box)
{
    QPainterPath p = weaponShape(key);
    // The fit uses the outline's own bounds, not the 200 x 80 box, so moving all parts of a weapon
    // together changes nothing in the result.
    const QRectF b = p.boundingRect();
    // The smaller ratio makes both sides fit. The knife is 178 x 29; in a box of 89 x 29 the
    // ratios are 0.5 and 1, so it is drawn 89 x 14.5.
    const double s = std::min(box.width() / b.width(), box.height() / b.height());
    QTransform t;
    // Read from the last call to the first: the outline's centre moves to the origin, is scaled
    // there, then moves to the centre of the box.
    t.translate(box.center().x(), box.center().y());
    t.scale(s, s);
    t.translate(-b.center().x(), -b.center().y());
    return t.map(p);
}

}  // namespace kt::ui
