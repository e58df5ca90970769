#include "platform/delay.h"
#include "support/fresh_start.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kt;

namespace {

// Every case starts as a freshly started program: a case before may have ended it.
class DelayTest : public ::testing::Test {
protected:
    void SetUp() override { test::startAfterEnd(); }
    void TearDown() override
    {
        setDelayScale(1.0);
        test::startAfterEnd();
    }
};

}  // namespace

TEST_F(DelayTest, WaitsWhileEventsRun)
{
    int ticks = 0;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
    t.start(10);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(waitWhileResponsive(0.2));
    EXPECT_GE(clock.elapsed(), 195);
    EXPECT_GT(ticks, 3);  // the event loop ran meanwhile

    ticks = 0;
    EXPECT_TRUE(waitWhileResponsive(0));
    EXPECT_TRUE(waitWhileResponsive(-1));
    EXPECT_EQ(ticks, 0);  // no events processed for zero or less
}

TEST_F(DelayTest, EndingTheProgramCutsTheWaitShort)
{
    QTimer::singleShot(20, [] { endProgram(0); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(waitWhileResponsive(5));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(waitWhileResponsive(1));  // and every later wait returns at once
}

TEST_F(DelayTest, ScaleSpeedsWaitsUp)
{
    setDelayScale(0.01);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(waitWhileResponsive(5));
    EXPECT_LT(clock.elapsed(), 1000);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
