// The model in the Preview's widget: it paints the renderer's picture, a drag turns the
// model, the wheel zooms, a double click goes back to the first view.
#include "model/studio_model.h"
#include "render/offscreen.h"
#include "support/model_pictures.h"
#include "support/model_writer.h"
#include "ui/model_view.h"
#include "model/pose.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

class ModelViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!render::openGLAvailable())
            GTEST_SKIP() << "no OpenGL on this display (scripts/setup installs Mesa and Xvfb)";
    }
};

}  // namespace

TEST_F(ModelViewTest, WidgetTurnsOnDragZoomsOnWheelResetsOnDoubleClick)
{
    ui::ModelView view;
    view.resize(200, 200);
    view.setModel(modelOf(texturedBox()));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage before = view.picture();
    EXPECT_GT(census(before).red, 100);
    // What the widget paints is that picture (without the focus frame).
    view.clearFocus();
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
    EXPECT_NE(view.view().yaw, render::ViewAngles{}.yaw);
    EXPECT_GT(differingPixels(before, view.picture()), 500);

    QWheelEvent wheel(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_GT(view.view().zoom, 1.0f);

    send(QEvent::MouseButtonDblClick, {100, 100}, Qt::LeftButton);
    EXPECT_EQ(view.view(), render::ViewAngles{});
    EXPECT_EQ(differingPixels(before, view.picture()), 0);
}

// A model plays its idle sequence in a loop: the frame advances with time and the
// picture with it. Fire plays the fire sequence once, then the idle loop again.
TEST_F(ModelViewTest, PlaysTheIdleLoopAndFiresOnce)
{
    ui::ModelView view;
    view.resize(200, 200);
    const auto model = modelOf(animatedBox());
    ASSERT_TRUE(model);
    view.setModel(model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.sequence(), model::idleSequence(*model));
    const QImage first = view.picture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.frame() > 0.5f; }, 3000)) << view.frame();
    EXPECT_GT(differingPixels(first, view.picture()), 50);

    QSignalSpy changed(&view, &ui::ModelView::sequenceChanged);
    ASSERT_TRUE(view.fire());
    EXPECT_EQ(view.sequence(), model::fireSequence(*model));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.sequence() == model::idleSequence(*model); }, 3000));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toInt(), model::fireSequence(*model));
    EXPECT_EQ(changed[1][0].toInt(), model::idleSequence(*model));
    // A model without sequences stands still and cannot fire.
    view.setModel(modelOf(texturedBox()));
    EXPECT_EQ(view.sequence(), -1);
    EXPECT_FALSE(view.fire());
}

