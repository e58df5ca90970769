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

// A flat square facing up (+z) at height `z`, wound clockwise as seen from above (as the
// game's models wind their front faces), nothing else.
MdlShape square(float z = 0)
{
    MdlShape s = fanAndStrip();
    s.parts[0].models[0].meshes[0].commands.resize(1);
    // One fan.
    s.parts[0].models[0].meshes[0].commands[0].corners = {{0, 0, 0, 0}, {1, 0, 0, 7}, {2, 0, 7, 7}, {3, 0, 7, 0}};
    s.parts[0].models[0].vertices = {{-4, -4, z}, {-4, 4, z}, {4, 4, z}, {4, -4, z}};
    return s;
}

// A weapon's body (a grid of about 2,000 triangles, 49 units long), alone or with a
// laser beam: a thin strip 120 units long reaching out in front of it.
MdlShape body(bool beam)
{
    MdlShape s = grid(2000);
    if (!beam)
        return s;
    MdlSubModel &m = s.parts[0].models[0];
    const int first = int(m.vertices.size());
    m.vertices.append({{50, 10, 0}, {50, 10.2f, 0}, {170, 10, 0}, {170, 10.2f, 0}});
    MdlCommand strip;
    for (int k = 0; k < 4; ++k)
        strip.corners.append({first + k, 0, 0, 0});
    m.meshes[0].commands.append(strip);
    return s;
}

// A box wearing a 512 x 512 masked texture: blocks of 64 texels, red where solid and
// see-through (the palette's last colour, pure blue) between them.
MdlShape maskedBlueBox()
{
    MdlShape s = texturedBox();
    MdlTexture &t = s.textures[0];
    t = twoColourTexture(QStringLiteral("grille.bmp"), 512, 512, {220, 20, 20}, {220, 20, 20}, 0x40);
    t.palette[765] = char(0);
    t.palette[766] = char(0);
    t.palette[767] = char(255);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if (((x / 64) + (y / 64)) % 2)
                t.indices[y * 512 + x] = char(255);
    // Each face spans the whole texture.
    for (MdlCommand &c : s.parts[0].models[0].meshes[0].commands)
        for (MdlCorner &k : c.corners) {
            k.s = k.s ? 511 : 0;
            k.t = k.t ? 511 : 0;
        }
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

// One rule for every model: front faces are clockwise. An open mesh below the origin
// (its signed volume seen from the origin is positive) is drawn from its front all the
// same, and not from behind.
TEST_F(ModelRendererTest, AnOpenMeshIsDrawnFromItsFront)
{
    for (const float z : {0.0f, -40.0f, 40.0f}) {
        SCOPED_TRACE(z);
        const auto flat = modelOf(square(z));
        EXPECT_LT(census(renderModelImage(flat, QSize(80, 80), {0, 80, 1})).background, 80 * 80 * 3 / 4);
        EXPECT_EQ(census(renderModelImage(flat, QSize(80, 80), {0, -80, 1})).background, 80 * 80);
    }
}

// See-through texels are dropped and their colour (pure blue) never shows, not at the
// edges of what is solid and not at any distance (every mipmap level).
TEST_F(ModelRendererTest, MaskedTexelsLeaveNoColourBehind)
{
    const auto box = modelOf(maskedBlueBox());
    for (const float zoom : {0.25f, 0.6f, 1.0f, 3.0f}) {
        SCOPED_TRACE(zoom);
        const QImage image = renderModelImage(box, QSize(200, 200), {30, 15, zoom});
        // Red lit by white light has as much blue as green; any tint of the see-through
        // colour, even half of it at an edge, has more.
        int tinted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                tinted += p.rgb() != kPreviewBackground.rgb() && p.blue() > p.green() + 24;
            }
        EXPECT_EQ(tinted, 0);
        EXPECT_GT(census(image).red, 30);
    }
}

// A thin part far from the body (a beam 120 units long beside a body of 49) is left out of
// the framing: the box fills the picture as it does alone. The beam can be reached by
// moving the view.
TEST_F(ModelRendererTest, FramedOnTheBodyAndMovedByPanning)
{
    const QSize size(160, 120);
    const ViewAngles above{0, 89, 1};
    const Census alone = census(renderModelImage(modelOf(body(false)), size, above));
    const Census withBeam = census(renderModelImage(modelOf(body(true)), size, above));
    EXPECT_LT(std::abs(withBeam.background - alone.background), 160 * 120 / 20)
        << "alone " << alone.background << ", with the beam " << withBeam.background;
    // Moved right by one radius: the box's pixels go right.
    auto centreX = [](const QImage &image) {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).rgb() != kPreviewBackground.rgb()) {
                    sum += x;
                    ++n;
                }
        return n ? sum / n : -1.0;
    };
    ViewAngles moved;
    moved = moved.pannedBy(40, 0, size.height());
    EXPECT_GT(moved.panX, 0);
    const QImage still = renderModelImage(modelOf(texturedBox()), size);
    const QImage panned = renderModelImage(modelOf(texturedBox()), size, moved);
    EXPECT_GT(centreX(panned), centreX(still) + 20);
}

// A model is drawn in the first frame of its idle sequence, where the game places its
// parts: the box's lid, which that frame lifts 40 units, stands high above the box seen
// from the side, so the picture of the model is much taller for its width.
TEST_F(ModelRendererTest, PartsStandWhereTheFirstIdleFramePutsThem)
{
    auto heightForWidth = [](const QImage &image) {
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).rgb() != kPreviewBackground.rgb()) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return right < left ? 0.0 : double(bottom - top + 1) / double(right - left + 1);
    };
    const ViewAngles side{0, 0, 1};
    const double still = heightForWidth(renderModelImage(modelOf(texturedBox()), QSize(200, 200), side));
    const double posed = heightForWidth(renderModelImage(modelOf(animatedBox()), QSize(200, 200), side));
    EXPECT_GT(posed, 2 * still) << "reference pose " << still << ", posed " << posed;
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
