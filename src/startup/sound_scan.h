#pragma once
// The sound scan: offers every set that carries sound/fire.wav in its class's
// regular-sound selector and every set with sound/sl_fire.wav in the silenced-sound
// selector (beretta, mp5, msg90 and 50cal), and names the set in blue where its sound
// is the installed one (same length, same time to the second).

#include "state/session.h"

#include <QString>
#include <QStringList>

namespace kt {

// The whole sound scan: the classes with sounds in catalogue order, the sets of each in
// the folder listing's order (where several sets match, the last listed wins).
void scanSoundSets(Session &s, QStringList &sndlist);
void scanSoundSets(Session &s);

// Clears `sndlist` and fills it with the set folders of {P}{C}/ in listing order,
// without the default set ("VTM Default" in any case).
void listSoundSets(const Session &s, const QString &classFolder, QStringList &sndlist);

// Offers the set's regular sound, then hands on to offerSilencedSound. A set whose name
// the selector already holds (letter case ignored) is not added again, not matched, and
// its silenced sound is not looked at.
void offerSetSounds(Session &s, const QString &classFolder, const QString &setName);
// Offers the set's silenced sound where the class has a silenced slot.
void offerSilencedSound(Session &s, const QString &classFolder, const QString &setName);

// Kind "normal" (fire.wav) or "silenced" (sl_fire.wav); any other kind, or a class
// code without that slot, does nothing. Names the set in blue when its sound file and
// the installed one have the same length and time.
void labelMatchingSound(Session &s, const QString &classCode, const QString &kind, const QString &setName);
bool soundTimeMatchesInstalled(const Session &s, const QString &classCode, bool silenced, const QString &setName);

inline const QString kSoundKindNormal = QStringLiteral("normal");
inline const QString kSoundKindSilenced = QStringLiteral("silenced");

}  // namespace kt
