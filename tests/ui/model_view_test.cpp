// The model in the Preview's widget: it paints the renderer's picture, a drag turns the
// model, the wheel zooms, a double click goes back to the first view.
#include "model/studio_model.h"
#include "render/offscreen.h"
#include "support/model_pictures.h"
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
