#pragma once
// How the program's threads share the cores: the window's thread is the one the player
// feels, so background copying and unpacking give way to it.

namespace kt::scheduling {

// For a worker thread or a helper process that copies or unpacks: a gentler share of the
// cores (a nice value five above the window's thread) on a machine busy with other work.
// On an idle machine it changes nothing. Only ever lowers the priority, which needs no
// rights.
void yieldToWindow();

}  // namespace kt::scheduling
