// The picture store: every picture at its size, the lit tabs glowing.

#include "catalogue/catalogue.h"
#include "ui/look.h"
#include "ui/picture_store.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::ui;

namespace {

// QPixmap offers neither per-pixel reads nor comparison by content, so the checks below work on a
// QImage copy.
QImage imageOf(const QString &name) { return PictureStore::picture(name).toImage(); }

int orangePixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The bool adds 0 or 1. An opaque (255, 140, 0) counts; (255, 200, 0) fails on green,
            // and a pixel with alpha 100 or less is left out whatever its colour.
            n += c.alpha() > 100 && c.red() > 200 && c.green() > 90 && c.green() < 190 && c.blue() < 80;
        }
    return n;
}

TEST(PictureStore, HoldsEveryPictureAtItsSize)
{
    PictureStore store;
    EXPECT_EQ(store.objectName(), "container");
    EXPECT_EQ(store.windowTitle(), "Graphics Container Form (non visible)");
    EXPECT_EQ(PictureStore::names().size(), 45);
    const QSize tab(tw(1920), tw(1260)), headline(tw(5760), tw(480)), side(tw(2790), tw(7230));
    for (const WeaponClass &c : classes()) {
        EXPECT_EQ(PictureStore::picture("n_" + c.tabKey).size(), tab);
        EXPECT_EQ(PictureStore::picture("a_" + c.tabKey).size(), tab);
        EXPECT_EQ(PictureStore::picture("hl_" + c.tabKey).size(), headline);
        // With 50 orange pixels in the normal tab the lit one needs more than 400; the added 200
        // keeps the bar meaningful when the normal tab has none.
        EXPECT_EQ(PictureStore::picture("l33t_" + c.tabKey).size(), side);
        // The lit tab glows orange; the normal one has next to none.
        EXPECT_GT(orangePixels(imageOf("a_" + c.tabKey)), 4 * orangePixels(imageOf("n_" + c.tabKey)) + 200)
            << c.tabKey.toStdString();
        // Each class is compared with the next one only, and index 9 wraps round to 0, so the 10
        // must match the number of classes.
        EXPECT_NE(imageOf("n_" + c.tabKey), imageOf("n_" + classes()[(c.index + 1) % 10].tabKey));
    }
    for (const QString &name : PictureStore::names())
        EXPECT_FALSE(PictureStore::picture(name).isNull()) << name.toStdString();
    // An unknown key behind a known prefix and a wholly unknown name must both give a null pixmap.
    EXPECT_TRUE(PictureStore::picture("n_nothing").isNull());
    EXPECT_TRUE(PictureStore::picture("nothing").isNull());
    // The same picture object every time: the main window compares by it.
    EXPECT_EQ(PictureStore::picture("a_m4").cacheKey(), PictureStore::picture("a_m4").cacheKey());
}

}  // namespace
