#pragma once
// Models for the drawing tests and what their pictures show: a model read back from the
// model writer's files, the pixels of a picture counted by colour, and the pixels two
// pictures differ in.

#include "model/studio_model.h"
#include "render/model_renderer.h"
#include "support/model_writer.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace kt::test {

inline std::shared_ptr<const model::Model> modelOf(const MdlShape &shape)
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

inline Census census(const QImage &image)
{
    Census c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.rgb() == render::kPreviewBackground.rgb())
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

inline int differingPixels(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

}  // namespace kt::test
