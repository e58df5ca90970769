#include "sounds.h"

#include "platform/sound.h"

namespace kt::audio {

void playEmbeddedSound(const QString &name)
{
    // The player keeps its own copy of the image and stops the playing sound before
    // it lets go of the previous one.
    soundPlayer().playMemory(readWaveResource(name));
}

}  // namespace kt::audio
