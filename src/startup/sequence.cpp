#include "sequence.h"

#include "catalogue/paths.h"
#include "platform/delay.h"

namespace kt {

namespace {

StageResult readSettings(Session &s, StartupWindows &w)
{
    LoadResult r = Load_ini(s.programFolder, s.settings);
    switch (r.status) {
    case LoadStatus::FirstRun:
        w.FirstRun();
        return StageResult::Stop;
    case LoadStatus::Corrupt:
        w.reportCorruptSettings();
        return StageResult::Stop;
    case LoadStatus::Loaded:
        s.settings = r.settings;
        return StageResult::Continue;
    }
    return StageResult::Stop;
}

StageResult showMainWindow(Session &, StartupWindows &w)
{
    // The main window comes first, then the start-up window goes.
    w.showMainWindow();
    w.hideStartupWindow();
    return StageResult::Continue;
}

}  // namespace

QList<StartupStage> startupStages()
{
    return {
        {QStringLiteral("settings"), readSettings},
        {QStringLiteral("show main window"), showMainWindow},
    };
}

void runStartup(Session &session, StartupWindows &windows, const QString &ownFolder)
{
    session.programFolder = withTrailingSep(ownFolder);
    for (const StartupStage &stage : startupStages()) {
        if (programEnding() || stage.run(session, windows) == StageResult::Stop)
            return;
    }
}

}  // namespace kt
