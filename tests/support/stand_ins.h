#pragma once
// The tests' stand-ins, one set for every test: a launcher and a sound player that
// record what they were asked and do none of it, and the scripted player of
// scripted_dialogs.h. The launcher looks at no file: what it answers is what the test
// sets, so a test that needs a launch to find a file uses the real launcher with a
// stand-in game (game_stand_in.h) instead.

#include "platform/shell.h"
#include "platform/sound.h"
#include "support/scripted_dialogs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kt::test {

class RecordingSound : public SoundPlayer {
public:
    QStringList files;         // playFile, in order
    QList<QByteArray> images;  // playMemory, in order
    void playFile(const QString &path) override { files.append(path); }
    void playMemory(const QByteArray &wave) override { images.append(wave); }
    void stop() override {}
};

// Records "open|file|parameters|folder|mode" and "start|command line|mode".
class RecordingLauncher : public Launcher {
public:
    QStringList calls;
    int openResult = 42;     // what every shell open gives
    bool startWorks = true;  // whether the plain start succeeds

    int shellOpen(const QString &file, const QString &parameters, const QString &folder, int mode) override
    {
        calls.append(QStringLiteral("open|%1|%2|%3|%4").arg(file, parameters, folder).arg(mode));
        return openResult;
    }
    bool startProgram(const QString &commandLine, int mode, QString *error) override
    {
        calls.append(QStringLiteral("start|%1|%2").arg(commandLine).arg(mode));
        if (!startWorks && error)
            *error = QStringLiteral("no such program");
        return startWorks;
    }
    bool openFolder(const QString &folder, QString *error) override
    {
        calls.append(QStringLiteral("folder|%1").arg(folder));
        if (!folderWorks && error)
            *error = QStringLiteral("no file manager");
        return folderWorks;
    }
    bool folderWorks = true;  // whether showing a folder succeeds
};

}  // namespace kt::test
