#pragma once
// Generated libraries for the start-up benchmarks, and the bare traversal they are
// measured against.

#include "support/tree.h"

namespace kt::bench {

// A program folder with default sets, kitrack.ini and `sets` model sets spread over
// the class folders, beside a mod folder holding a file for every slot. Each set holds
// three of its folder's model files and, for the classes with sounds, some fire
// sounds; about one set in 35 has the installed files' length and time, so labels turn
// blue and ties are decided. Made once per size and kept until the program ends.
struct Library {
    explicit Library(int sets);
    tree::Installation inst;
};
Library &library(int sets);

// Every folder below the program folder and the mod folder listed, every plain file's
// length and time read, once. Returns the number of files.
qint64 bareTraversal(const Library &lib);

}  // namespace kt::bench
