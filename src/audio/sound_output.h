#pragma once
// One sound played to the audio server, on the calling thread (the player's worker):
// a connection of its own for every sound, so a server that was restarted or started
// after the program is found again, and every wait on the server has a deadline, so a
// stalled server costs silence and never a thread that hangs for good. The stream is
// closed as soon as its last sample has been played, and the sound card can go idle.

#include <functional>

namespace kt::audio {

class SoundStream;

enum class Played {
    Whole,      // the last sample was played
    CutOff,     // `stopNow` said so first
    NoServer,   // no audio server answered in time: silence
    Failed,     // the server refused the stream or went away while it played
};

struct SoundOutputHooks {
    std::function<bool()> stopNow;        // asked between steps; true ends the sound
    std::function<void()> firstSamples;   // once, when the first samples are handed over
    // Gets a function that wakes this thread out of its wait on the server (callable from
    // any thread until play returns; given nullptr when it must no longer be called).
    std::function<void(std::function<void()>)> wakeUp;
};

Played playToServer(SoundStream &stream, const SoundOutputHooks &hooks);

}  // namespace kt::audio
