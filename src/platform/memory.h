#pragma once
// Memory the program has freed, handed back to the system. The Preview makes and drops
// textures of megabytes with every model it shows; the C library keeps such freed
// blocks for later, and without this the program grows by tens of megabytes over a
// few dozen models.

namespace kt::platform {

// Sets how the C library keeps freed memory, first thing in main(): blocks of up to
// 32 MB come from the heap, and freed memory stays with the process up to 64 MB, so
// that a change of model reuses the pages the last one freed instead of asking the
// system for them again (each page a fault); returnFreeMemoryWhenQuiet hands it back.
void keepFreedMemoryForReuse();

// Returns the free pages of every heap of the process to the system; a no-op where the
// C library cannot. It walks the heaps (a few milliseconds): call it from a worker, and
// seldom.
void returnFreeMemory();

// Runs returnFreeMemory on a worker of the shared pool, unless one such run is waiting
// or running already.
void returnFreeMemorySoon();

// The same once the program has been quiet for a moment (no further call for
// kQuietMilliseconds): while the player moves from slot to slot nothing is handed back
// that the next model would take again at once. Call it from the window's thread.
inline constexpr int kQuietMilliseconds = 1500;
void returnFreeMemoryWhenQuiet();

}  // namespace kt::platform
