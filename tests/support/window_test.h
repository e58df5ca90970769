#pragma once
// What every window test shares: the recording stand-ins installed, quick pauses, no
// queued answers, waits on conditions, and a fresh start after the program was ended.

#include "platform/delay.h"
#include "platform/files.h"
#include "support/stand_ins.h"
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace kt::test {

inline bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    return QTest::qWaitFor(condition, ms);
}

// Runs `act` from inside the event loop once `w` is visible (for modal windows). The
// act is to end the modal showing; when it does not (a failed check returned early),
// the window is hidden so the case fails instead of hanging. The first look comes with
// the next round of the event loop (for a window about to be shown modally, before its
// own first steps); after that it looks every few milliseconds without waiting itself,
// so the window may also come from inside another event loop (a walk's, which shows
// the exit window only once it has returned).
inline void whenVisible(QWidget *w, std::function<void()> act)
{
    struct Pending {
        QElapsedTimer clock;
        bool done = false;
    };
    auto pending = std::make_shared<Pending>();
    pending->clock.start();
    auto *poll = new QTimer(w);
    auto look = [w, act, poll, pending] {
        if (pending->done)
            return;
        const bool shown = w->isVisible();
        if (!shown && pending->clock.elapsed() < 5000)
            return;
        pending->done = true;
        poll->stop();
        poll->deleteLater();
        if (shown)
            act();
        else
            ADD_FAILURE() << "window never showed";
        if (w->isVisible() && !programEnding()) {
            ADD_FAILURE() << "window still up after the test's actions";
            w->hide();
        }
    };
    QTimer::singleShot(0, w, look);
    QObject::connect(poll, &QTimer::timeout, w, look);
    poll->start(2);
}

inline void click(QWidget *window, const char *name)
{
    auto *b = window->findChild<QAbstractButton *>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// Calls `seen` for every event of `type` that reaches `watched`, while it lives.
class EventWatch : public QObject {
public:
    EventWatch(QObject *watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// After endProgram() every event loop refuses to start; one short run of the
// application's own loop clears that, so the next case starts afresh.
inline void freshStart()
{
    resetProgramEnding();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Every case: quick pauses, recorded sounds and launches, no queued answers.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        freshStart();
        setDelayScale(0.01);
        setSoundPlayer(&sound);
        setLauncher(&launcher);
        ui::MessageBox::clearAnswers();
        ui::MessageBox::clearAnswered();
        fs::clearFaults();
    }
    void TearDown() override
    {
        EXPECT_FALSE(ui::MessageBox::hasPendingAnswers()) << "a queued answer was not used";
        ui::MessageBox::clearAnswers();
        setSoundPlayer(nullptr);
        setLauncher(nullptr);
        fs::clearFaults();
        freshStart();
        setDelayScale(1.0);
    }
    RecordingSound sound;
    RecordingLauncher launcher;
};

}  // namespace kt::test
