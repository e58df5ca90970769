#pragma once
// Waiting while the windows stay alive, and ending the program from anywhere.

namespace kt {

// Waits `seconds` while the event loop keeps running (repaints, clicks, the close
// box). A request of 0 or less returns at once. Returns false when the program is
// ending (the wait was cut short by the close step): the caller stops at once and
// runs no further step.
[[nodiscard]] bool waitWhileResponsive(double seconds);

// Tests speed waits up: every wait lasts seconds * scale.
void setDelayScale(double scale);
double delayScale();

// The close step has run: nothing after it may run.
bool programEnding();
// Marks the program as ending and leaves every running event loop, nested ones too.
void endProgram(int exitCode = 0);
// Tests start each case afresh.
void resetProgramEnding();

}  // namespace kt
