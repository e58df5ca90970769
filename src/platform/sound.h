#pragma once
// Sound playback. One sound at a time: every start stops the one that plays, and
// nothing ever waits for a sound to end. A machine without an audio device plays
// nothing and reports nothing.

#include <QByteArray>
#include <QString>

namespace kt {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays a WAVE file by path. A path that names no playable file gives the
    // platform's default sound where it has one; here it is silent.
    virtual void playFile(const QString &path) = 0;
    // Plays a complete RIFF WAVE image from memory; silent when it cannot be played.
    virtual void playMemory(const QByteArray &wave) = 0;
    virtual void stop() = 0;
};

// The player the program uses; a silent one until the application installs its own.
SoundPlayer &soundPlayer();
// Installs a player (not owned); nullptr brings back the silent one.
void setSoundPlayer(SoundPlayer *player);

// Reads an embedded sound ("SWITCH_ID_STRING", "SHOTTY_ID_STRING", "BANG_ID_STRING"):
// the whole RIFF image, or empty when there is no such resource.
QByteArray readWaveResource(const QString &name);

}  // namespace kt
