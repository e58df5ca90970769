#pragma once
// Recording stand-ins for the sound player and the launcher, and a fixture that gives
// every window test a fresh program state.

#include "platform/delay.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

namespace kt::test {

class RecordingPlayer : public SoundPlayer {
public:
    QStringList files;
    QList<QByteArray> images;
    void playFile(const QString &path) override { files << path; }
    void playMemory(const QByteArray &wave) override { images << wave; }
    void stop() override {}
};

class RecordingLauncher : public Launcher {
public:
    struct Open {
        QString file, parameters, folder;
        int showMode;
    };
    QList<Open> opens;
    QStringList starts;
    int openResult = 42;
    bool startResult = false;

    int shellOpen(const QString &file, const QString &parameters, const QString &workingFolder, int showMode) override
    {
        opens.append({file, parameters, workingFolder, showMode});
        return openResult;
    }
    bool startProgram(const QString &commandLine, int, QString *error) override
    {
        starts << commandLine;
        if (!startResult && error)
            *error = QStringLiteral("not found");
        return startResult;
    }
};

// After the program was ended in a test, Qt refuses every new event loop until the
// application's own loop has run once more; run it for one turn.
inline void reopenEventLoops()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        resetProgramEnding();
        reopenEventLoops();
        setDelayScale(0.01);
        setSoundPlayer(&player);
        setLauncher(&launcher);
        ui::MessageBox::clearAnswers();
        ui::MessageBox::clearAnswered();
        fs::clearFaults();
    }
    void TearDown() override
    {
        setSoundPlayer(nullptr);
        setLauncher(nullptr);
        ui::MessageBox::clearAnswers();
        fs::clearFaults();
        resetProgramEnding();
        setDelayScale(1.0);
    }

    RecordingPlayer player;
    RecordingLauncher launcher;
};

}  // namespace kt::test
