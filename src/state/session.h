#pragma once
// The state room: what the program holds while it runs (the selection board, the
// session, the Dialogs seam through which the core speaks to the player, loadouts and
// their export). It uses QtCore, libarchive for the export, and the catalogue, platform
// and settings rooms; no widget.
//
// What one run of the program shares between its parts: the program folder, the
// settings, the first-run flag, the selection board and the way to the player.

#include "settings/settings.h"
#include "state/board.h"
#include "state/dialogs.h"
#include "state/library_index.h"

#include <QString>

#include <functional>

namespace kt {

class Keeper;
struct WalkResult;

struct Session {
    QString programFolder;  // {P}, ending with a separator
    Settings settings;      // {M}, sprite switch, command line
    bool firstRun = false;
    Board *board = nullptr;
    Dialogs *dialogs = nullptr;
    // Library files the scans have read, for the safety net.
    LibraryIndex library;
    // The safety net of the command that is running (Apply, Reset all, a restore), if any.
    Keeper *keeper = nullptr;
    // The failures of the walk that is running (Apply, Reset all, a restore), if any.
    WalkResult *walk = nullptr;
    // Lets the player choose the mod folder again (the first-run window's folder step);
    // the windows set it. Runs when they accept the offer of the mod folder message.
    std::function<void()> chooseModFolder;
    // Files the walk put back from the kept originals ("-- Original --"): from the
    // first-run backup and from backups/replaced/. The restore reports them.
    int originalsFromFirstRun = 0;
    int originalsFromReplaced = 0;
    // Shows a text on the start-up window's status line and repaints it at once.
    std::function<void(const QString &)> status = [](const QString &) {};

    const QString &P() const { return programFolder; }
    const QString &M() const { return settings.modFolder; }
};

}  // namespace kt
