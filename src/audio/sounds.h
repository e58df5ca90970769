#pragma once
// The program's sounds: the three interface sounds embedded in the program and the
// fire sound previews of the main window.

#include <QByteArray>
#include <QString>

namespace kt {
struct Slot;
}

namespace kt::ui {

// Names of the embedded interface sounds.
inline const QString kSwitchSound = QStringLiteral("SWITCH_ID_STRING");
inline const QString kPumpSound = QStringLiteral("SHOTTY_ID_STRING");
inline const QString kBangSound = QStringLiteral("BANG_ID_STRING");

// Loads the embedded sound `name` and starts it from memory; returns at once. Any
// sound still playing stops. Nothing is reported when it cannot be played.
void PlayResourceSound(const QString &name);

// The file a preview button plays for a sound slot whose selector shows `selectorText`:
// the model set's sound file, or the default set's for the default entry.
QString previewPath(const QString &programFolder, const Slot &slot, const QString &selectorText);

}  // namespace kt::ui
