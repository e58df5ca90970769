// The session Apply and Reset all run in, as start-up leaves it: the installation's
// program and mod folders, HUD sprites on, every selector on the default entry.
#pragma once

#include "startup/lists.h"
#include "startup/sequence.h"
#include "state/session.h"
#include "support/tree.h"

namespace kt::test {

inline void startSession(Session &s, const tree::Installation &inst, Board &board, Dialogs &dialogs)
{
    s.programFolder = inst.P();
    s.settings.modFolder = inst.M();
    s.settings.sprites = SpriteSwitch::On;
    s.board = &board;
    s.dialogs = &dialogs;
    colourLabelsGreen(board);
    offerDefaultEntries(board);
}

// The session a window test starts from, as start-up leaves it with a settings file
// that names only the mod folder: every selector on the default entry, then the
// library scanned and the installation detected.
inline void startDetectedSession(Session &s, const tree::Installation &inst, Board &board, Dialogs &dialogs)
{
    s.programFolder = inst.P();
    s.board = &board;
    s.dialogs = &dialogs;
    s.settings.modFolder = inst.M();
    colourLabelsGreen(board);
    offerDefaultEntries(board);
    scanAndDetect(s);
}

}  // namespace kt::test
