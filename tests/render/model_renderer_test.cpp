// Drawing models offscreen, checked by their pixels: the texture's colours show, the
// background lies around, turning changes the picture, back faces are not drawn.
#include "model/studio_model.h"
#include "render/offscreen.h"
#include "support/model_pictures.h"
#include "support/model_writer.h"

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::render;
using namespace kt::test;

namespace {

// A flat square facing up (+z), nothing else.
MdlShape square()
{
    MdlShape s = fanAndStrip();
    s.parts[0].models[0].meshes[0].commands.resize(1);
    s.parts[0].models[0].meshes[0].commands[0].corners = {{0, 0, 0, 0}, {1, 0, 7, 0}, {2, 0, 7, 7}, {3, 0, 0, 7}};
    s.parts[0].models[0].vertices = {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}};
    return s;
}

class ModelRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!openGLAvailable())
            GTEST_SKIP() << "no OpenGL on this display (scripts/setup installs Mesa and Xvfb)";
    }
};

}  // namespace

TEST_F(ModelRendererTest, TexturedBoxShowsItsColoursOnTheBackground)
{
    const QImage image = renderModelImage(modelOf(texturedBox()), QSize(160, 120));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(160, 120));
    const Census c = census(image);
    // The box fills the middle, the background lies around it.
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), kPreviewBackground.rgb());
    EXPECT_EQ(image.pixelColor(159, 119).rgb(), kPreviewBackground.rgb());
    EXPECT_GT(c.background, 160 * 120 / 5);
    EXPECT_NE(image.pixelColor(80, 60).rgb(), kPreviewBackground.rgb());
    // Both halves of the texture show, lit.
    EXPECT_GT(c.red, 300) << "red " << c.red << " green " << c.green << " other " << c.other;
    EXPECT_GT(c.green, 300) << "red " << c.red << " green " << c.green << " other " << c.other;
}

TEST_F(ModelRendererTest, TurningChangesThePicture)
{
    const auto box = modelOf(twoBodyParts());
    const QImage front = renderModelImage(box, QSize(120, 120), {30, 15, 1});
    const QImage turned = renderModelImage(box, QSize(120, 120), {120, 15, 1});
    const QImage again = renderModelImage(box, QSize(120, 120), {30, 15, 1});
    EXPECT_EQ(differingPixels(front, again), 0);
    EXPECT_GT(differingPixels(front, turned), 500);
    // The second body part's own texture (blue and yellow) shows too.
    EXPECT_GT(census(front).blue, 30);
    // Zoomed in, the model covers more of the picture.
    const QImage near = renderModelImage(box, QSize(120, 120), {30, 15, 2.5f});
    EXPECT_LT(census(near).background, census(front).background);
}

TEST_F(ModelRendererTest, BackFacesAreNotDrawn)
{
    const auto flat = modelOf(square());
    const QImage above = renderModelImage(flat, QSize(80, 80), {0, 80, 1});
    const QImage below = renderModelImage(flat, QSize(80, 80), {0, -80, 1});
    EXPECT_LT(census(above).background, 80 * 80 * 3 / 4);
    EXPECT_EQ(census(below).background, 80 * 80);
}

TEST_F(ModelRendererTest, ChromeMaskedAndUntexturedModelsDraw)
{
    // Chrome takes its colours from the surface's direction: the box still shows both.
    const Census chrome = census(renderModelImage(modelOf(chromeAndMasked()), QSize(120, 120)));
    EXPECT_GT(chrome.red + chrome.green, 200);
    // A model without textures is drawn in grey.
    MdlShape bare = texturedBox();
    bare.textures.clear();
    bare.skins.clear();
    const Census grey = census(renderModelImage(modelOf(bare), QSize(120, 120)));
    EXPECT_EQ(grey.red + grey.green + grey.blue, 0);
    EXPECT_GT(grey.other, 1000);
    // No model: background only.
    EXPECT_EQ(census(renderModelImage(nullptr, QSize(40, 40))).background, 40 * 40);
}

TEST_F(ModelRendererTest, OneRendererDrawsAgainAtAnotherSizeAndForAnotherModel)
{
    OffscreenRenderer renderer;
    renderer.setModel(modelOf(texturedBox()));
    EXPECT_EQ(renderer.picture(QSize(80, 60), {}).size(), QSize(80, 60));
    // A new size makes a new framebuffer; the picture is the one a fresh renderer draws.
    const QImage large = renderer.picture(QSize(160, 120), {});
    ASSERT_EQ(large.size(), QSize(160, 120));
    EXPECT_EQ(differingPixels(large, renderModelImage(modelOf(texturedBox()), QSize(160, 120))), 0);
    // Another model replaces the first one's buffers and textures.
    renderer.setModel(modelOf(twoBodyParts()));
    EXPECT_GT(census(renderer.picture(QSize(160, 120), {})).blue, 30);
    renderer.setModel(nullptr);
    EXPECT_EQ(census(renderer.picture(QSize(40, 40), {})).background, 40 * 40);
    EXPECT_TRUE(renderer.picture(QSize(), {}).isNull());
}
