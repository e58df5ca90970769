#pragma once
// Plays sounds through Qt Multimedia, one at a time: every start stops the sound that
// plays, and a sound left alone plays until its last sample has been heard. Sounds are
// decoded as the audio sink asks for them, so nothing waits for a whole file and a
// large file costs no more memory than a small one. A machine without an audio output
// plays nothing and reports nothing; so does a file that is no sound.

#include "platform/sound.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioSink;
class QIODevice;

namespace kt::ui {

class SoundStream;

class WavePlayer : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit WavePlayer(QObject *parent = nullptr);
    ~WavePlayer() override;

    void playFile(const QString &path) override;
    void playMemory(const QByteArray &wave) override;
    void stop() override;

signals:
    // The first samples of the sound just started went to the audio sink.
    void samplesHanded();

private:
    void start(std::unique_ptr<QIODevice> source);

    std::unique_ptr<SoundStream> m_stream;  // outlives the sink that reads from it
    std::unique_ptr<QAudioSink> m_sink;
};

}  // namespace kt::ui
