#pragma once
// The startup room: the start-up sequence, the selectors' lists, the scans of the
// library and the detection of what is installed. It uses QtCore and the catalogue,
// platform, settings and state rooms; it speaks to the windows through interfaces.
//
// The start-up sequence behind the start-up window: a fixed list of stages run once,
// on the window's first activation.

#include "state/session.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kt {

// What the sequence needs from the windows.
class StartupWindows {
public:
    virtual ~StartupWindows() = default;
    // No settings file: set the first-run flag, hide the start-up window and show the
    // first-run window.
    virtual void startFirstRun() = 0;
    // kitrack.ini is corrupt: the error box, then the program ends at once.
    virtual void reportCorruptSettings() = 0;
    virtual void showMainWindow() = 0;
    virtual void hideStartupWindow() = 0;
};

enum class StageResult { Continue, Stop };

struct StartupStage {
    QString name;
    std::function<StageResult(Session &, StartupWindows &)> run;
};

// The end of start-up: with at least one subfolder in `dirlist` the model scan and the
// sound scan and a wait of 2 seconds, otherwise the no-library warning and a wait of
// 1 second; then installed-state detection and the wait. False when the program is
// ending (the wait was cut short): nothing more may run.
bool scanDetectAndPause(Session &session, const QStringList &dirlist);

// The scans and the detection that end start-up: the model scan and the sound scan
// (when `scanLibrary`), then offerAndMarkOriginals, markUnknownFiles and selectLabelledEntries. Nothing
// writes meanwhile, so each folder is listed once and each file's length and time read
// once.
void scanAndDetect(Session &session, bool scanLibrary = true);

// The no-library warning for program folder {P}.
QString noSubfoldersWarning(const QString &programFolder);

// The stages in order.
QList<StartupStage> startupStages();

// The start-up after a finished first run: every stage after the settings stage, with
// the settings the first run left in the session, until one stops the sequence. It
// ends as a start with a settings file does: the main window on the new installation.
void continueAfterFirstRun(Session &session, StartupWindows &windows);

// Runs every stage until one stops the sequence. `ownFolder` is the running program's
// folder; {P} becomes that folder with a trailing separator.
void runStartup(Session &session, StartupWindows &windows, const QString &ownFolder);

}  // namespace kt
