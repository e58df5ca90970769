#pragma once
// An X server for OpenGL on the offscreen platform: without one (DISPLAY unset) a
// private Xvfb is started on a free display for the rest of the run.

namespace kt::test {

// Sets DISPLAY to a running X server, starting Xvfb when there is none; false when
// none could be started.
bool ensureXServer();
// Ends the Xvfb that ensureXServer started, if any.
void stopXServer();

}  // namespace kt::test
