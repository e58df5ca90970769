#pragma once
// The three interface sounds, embedded in the program (assets/wavegen.cpp makes them at
// build time), and their playback through the program's sound player.

#include <QString>

namespace kt::audio {

// Names of the embedded interface sounds.
inline const QString kSwitchSound = QStringLiteral("SWITCH_ID_STRING");
inline const QString kPumpSound = QStringLiteral("SHOTTY_ID_STRING");
inline const QString kBangSound = QStringLiteral("BANG_ID_STRING");

// Loads the embedded sound `name` and starts it from memory; returns at once. Any
// sound still playing stops. Nothing is reported when it cannot be played.
void playEmbeddedSound(const QString &name);

}  // namespace kt::audio
