#pragma once
// Shared pieces of the window tests: a recording sound player and launcher, waits on
// conditions, and a fresh start after the program was ended.

#include "platform/delay.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace kt::test {

class RecordingSound : public SoundPlayer {
public:
    QList<QByteArray> played;
    void playFile(const QString &path) override { played.append(path.toUtf8()); }
    void playMemory(const QByteArray &wave) override { played.append(wave); }
    void stop() override {}
};

// Opens only files that exist; the plain start succeeds unless told otherwise.
class RecordingLauncher : public Launcher {
public:
    bool startWorks = true;
    QStringList calls;
    int shellOpen(const QString &file, const QString &params, const QString &folder, int mode) override
    {
        calls.append(QStringLiteral("open|%1|%2|%3|%4").arg(file, params, folder).arg(mode));
        return fs::isFile(file) ? 42 : 2;
    }
    bool startProgram(const QString &commandLine, int mode, QString *error) override
    {
        calls.append(QStringLiteral("start|%1|%2").arg(commandLine).arg(mode));
        if (!startWorks && error)
            *error = QStringLiteral("no such program");
        return startWorks;
    }
};

inline bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    return QTest::qWaitFor(condition, ms);
}

// Runs `act` from inside the event loop once `w` is visible (for modal windows). The
// act is to end the modal showing; when it does not (a failed check returned early),
// the window is hidden so the case fails instead of hanging.
inline void whenVisible(QWidget *w, std::function<void()> act)
{
    QTimer::singleShot(0, w, [w, act] {
        if (waitFor([w] { return w->isVisible(); }))
            act();
        else
            ADD_FAILURE() << "window never showed";
        if (w->isVisible() && !programEnding()) {
            ADD_FAILURE() << "window still up after the test's actions";
            w->hide();
        }
    });
}

inline void click(QWidget *window, const char *name)
{
    auto *b = window->findChild<QAbstractButton *>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// After endProgram() every event loop refuses to start; one short run of the
// application's own loop clears that, so the next case starts afresh.
inline void freshStart()
{
    resetProgramEnding();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Every case: quick pauses, recorded sounds and launches, no queued answers.
class FlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshStart();
        setDelayScale(0.01);
        setSoundPlayer(&sound);
        setLauncher(&launcher);
        ui::MessageBox::clearAnswers();
        ui::MessageBox::clearAnswered();
    }
    void TearDown() override
    {
        EXPECT_FALSE(ui::MessageBox::hasPendingAnswers()) << "a queued answer was not used";
        ui::MessageBox::clearAnswers();
        setSoundPlayer(nullptr);
        setLauncher(nullptr);
        fs::clearFaults();
        freshStart();
    }
    RecordingSound sound;
    RecordingLauncher launcher;
};

}  // namespace kt::test
