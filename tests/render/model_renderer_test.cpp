// Drawing models offscreen and in the widget, checked by their pixels: the texture's
// colours show, the background lies around, turning changes the picture, back faces
// are not drawn.
#include "model/studio_model.h"
#include "support/model_writer.h"
#include "ui/model_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

std::shared_ptr<const model::Model> modelOf(const MdlShape &shape)
{
    const MdlFiles f = writeMdl(shape);
    const model::ReadResult r = model::readModel(f.model, f.textures.isEmpty() ? nullptr : &f.textures);
    EXPECT_TRUE(r.model) << r.error.toStdString();
    return r.model;
}

struct Census {
    int background = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    int other = 0;
};

Census census(const QImage &image)
{
    Census c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.rgb() == ui::kPreviewBackground.rgb())
                ++c.background;
            else if (p.red() > 2 * p.green() + 10 && p.red() > 2 * p.blue() + 10)
                ++c.red;
            else if (p.green() > 2 * p.red() + 10 && p.green() > 2 * p.blue() + 10)
                ++c.green;
            else if (p.blue() > 2 * p.red() + 10 && p.blue() > 2 * p.green() + 10)
                ++c.blue;
            else
                ++c.other;
        }
    }
    return c;
}

int differingPixels(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// A flat square facing up (+z), nothing else.
MdlShape square()
{
    MdlShape s = fanAndStrip();
    s.parts[0].models[0].meshes[0].commands.resize(1);
    s.parts[0].models[0].meshes[0].commands[0].corners = {{0, 0, 0, 0}, {1, 0, 7, 0}, {2, 0, 7, 7}, {3, 0, 0, 7}};
    s.parts[0].models[0].vertices = {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}};
    return s;
}

class ModelViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ui::openGLAvailable())
            GTEST_SKIP() << "no OpenGL on this display (scripts/setup installs Mesa and Xvfb)";
    }
};

}  // namespace

TEST_F(ModelViewTest, TexturedBoxShowsItsColoursOnTheBackground)
{
    const QImage image = ui::renderModelImage(modelOf(texturedBox()), QSize(160, 120));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(160, 120));
    const Census c = census(image);
    // The box fills the middle, the background lies around it.
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), ui::kPreviewBackground.rgb());
    EXPECT_EQ(image.pixelColor(159, 119).rgb(), ui::kPreviewBackground.rgb());
    EXPECT_GT(c.background, 160 * 120 / 5);
    EXPECT_NE(image.pixelColor(80, 60).rgb(), ui::kPreviewBackground.rgb());
    // Both halves of the texture show, lit.
    EXPECT_GT(c.red, 300) << "red " << c.red << " green " << c.green << " other " << c.other;
    EXPECT_GT(c.green, 300) << "red " << c.red << " green " << c.green << " other " << c.other;
}

TEST_F(ModelViewTest, TurningChangesThePicture)
{
    const auto box = modelOf(twoBodyParts());
    const QImage front = ui::renderModelImage(box, QSize(120, 120), {30, 15, 1});
    const QImage turned = ui::renderModelImage(box, QSize(120, 120), {120, 15, 1});
    const QImage again = ui::renderModelImage(box, QSize(120, 120), {30, 15, 1});
    EXPECT_EQ(differingPixels(front, again), 0);
    EXPECT_GT(differingPixels(front, turned), 500);
    // The second body part's own texture (blue and yellow) shows too.
    EXPECT_GT(census(front).blue, 30);
    // Zoomed in, the model covers more of the picture.
    const QImage near = ui::renderModelImage(box, QSize(120, 120), {30, 15, 2.5f});
    EXPECT_LT(census(near).background, census(front).background);
}

TEST_F(ModelViewTest, BackFacesAreNotDrawn)
{
    const auto flat = modelOf(square());
    const QImage above = ui::renderModelImage(flat, QSize(80, 80), {0, 80, 1});
    const QImage below = ui::renderModelImage(flat, QSize(80, 80), {0, -80, 1});
    EXPECT_LT(census(above).background, 80 * 80 * 3 / 4);
    EXPECT_EQ(census(below).background, 80 * 80);
}

TEST_F(ModelViewTest, ChromeMaskedAndUntexturedModelsDraw)
{
    // Chrome takes its colours from the surface's direction: the box still shows both.
    const Census chrome = census(ui::renderModelImage(modelOf(chromeAndMasked()), QSize(120, 120)));
    EXPECT_GT(chrome.red + chrome.green, 200);
    // A model without textures is drawn in grey.
    MdlShape bare = texturedBox();
    bare.textures.clear();
    bare.skins.clear();
    const Census grey = census(ui::renderModelImage(modelOf(bare), QSize(120, 120)));
    EXPECT_EQ(grey.red + grey.green + grey.blue, 0);
    EXPECT_GT(grey.other, 1000);
    // No model: background only.
    EXPECT_EQ(census(ui::renderModelImage(nullptr, QSize(40, 40))).background, 40 * 40);
}

TEST_F(ModelViewTest, WidgetTurnsOnDragZoomsOnWheelResetsOnDoubleClick)
{
    ui::ModelView view;
    view.resize(200, 200);
    view.setModel(modelOf(texturedBox()));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage before = view.picture();
    EXPECT_GT(census(before).red, 100);
    // What the widget paints is that picture.
    EXPECT_EQ(view.grab().toImage().convertToFormat(QImage::Format_RGB32), before.convertToFormat(QImage::Format_RGB32));
    QSignalSpy turned(&view, &ui::ModelView::viewChanged);

    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
    };
    send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    send(QEvent::MouseMove, {160, 110}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {160, 110}, Qt::NoButton);
    ASSERT_EQ(turned.count(), 1);
    EXPECT_NE(view.view().yaw, ui::ViewAngles{}.yaw);
    EXPECT_GT(differingPixels(before, view.picture()), 500);

    QWheelEvent wheel(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_GT(view.view().zoom, 1.0f);

    send(QEvent::MouseButtonDblClick, {100, 100}, Qt::LeftButton);
    EXPECT_EQ(view.view(), ui::ViewAngles{});
    EXPECT_EQ(differingPixels(before, view.picture()), 0);
}
