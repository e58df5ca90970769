#pragma once
// The audio room: sound playback through the audio server on a worker (libpulse),
// decoding with libsndfile, the mixer, the interface sounds and the peaks a waveform
// shows. It uses QtCore, libpulse, libsndfile and the platform room; no widget and no Qt
// audio module. The windows play through platform/sound.h's SoundPlayer, this player.
//
// Plays sounds, one at a time: every start stops the sound that plays, and a sound left
// alone plays until its last sample has been heard. Everything that touches the disk or
// the audio server (opening and decoding the sound, connecting, playing, closing) runs on
// the player's own worker thread: a start only leaves a note for it and returns, so a
// stalled server or a slow disk never holds up the window. Only the newest note counts.
// A machine without an audio server plays nothing and reports nothing; so does a file
// that is no sound, and a path that names no regular file (a pipe or a device).

#include "platform/sound.h"

#include <QByteArray>
#include <QObject>

#include <memory>
#include <thread>

namespace kt::audio {

struct PlayerMailbox;  // what the window and the worker share (wave_player.cpp)

class WavePlayer : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit WavePlayer(QObject *parent = nullptr);
    ~WavePlayer() override;

    void playFile(const QString &path) override;
    void playMemory(const QByteArray &wave) override;
    void stop() override;

signals:
    // The first samples of the sound just started went to the audio server (emitted on
    // the thread the player lives in).
    void samplesHanded();
    // A start has been dealt with: its sound played whole, was cut off, or stayed silent
    // (emitted on the thread the player lives in).
    void finished();

private:
    // Shared with the worker, which may outlive the player when the disk holds it up.
    std::shared_ptr<PlayerMailbox> m_mailbox;
    std::thread m_worker;
};

}  // namespace kt::audio
