#pragma once
// Plays WAVE sounds through Qt Multimedia, one at a time: every start stops the sound
// that plays. A machine without an audio output plays nothing and reports nothing.

#include "platform/sound.h"

#include <QBuffer>
#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioSink;

namespace kt::ui {

class WavePlayer : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit WavePlayer(QObject *parent = nullptr);
    ~WavePlayer() override;

    void playFile(const QString &path) override;
    void playMemory(const QByteArray &wave) override;
    void stop() override;

private:
    void start(const QByteArray &image);

    std::unique_ptr<QAudioSink> m_sink;
    QByteArray m_samples;  // stays whole while the sink reads from it
    QBuffer m_buffer;
};

}  // namespace kt::ui
