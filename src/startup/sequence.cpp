/*
 * Runs start-up as an ordered list of stages that share one Session, each answering Continue or
 * Stop. Settings come first, then the board's default state, the folder listing, the scans with
 * detection and a pause, and last the main window. The first Stop, or the program ending, leaves
 * the remaining stages unrun. After a first run the same list is entered at its second stage.
 */
#include "sequence.h"

#include "catalogue/paths.h"
#include "detection.h"
#include "lists.h"
#include "model_scan.h"
#include "platform/delay.h"
#include "platform/files.h"
#include "sound_scan.h"

#include <memory>

namespace kt {

namespace {

StageResult readSettings(Session &s, StartupWindows &w)
{
    // The session's current settings go in as the fallback for a sprite value other than 0 or 1.
    LoadResult r = readIniFile(s.programFolder, s.settings);
    switch (r.status) {
    case LoadStatus::Missing:
        w.startFirstRun();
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

StageResult setUpLists(Session &s, StartupWindows &)
{
    colourLabelsGreen(*s.board);
    // Must precede the scans: they add their entries after this one, and detection acts only on
    // captions still at the default.
    offerDefaultEntries(*s.board);
    return StageResult::Continue;
}

StageResult showMainWindow(Session &, StartupWindows &w)
{
    // The main window comes first, then the start-up window goes.
    w.showMainWindow();
    w.hideStartupWindow();
    return StageResult::Continue;
}

}  // namespace

QString noSubfoldersWarning(const QString &programFolder)
{
    const QString L = programFolder.toLower();
    return QStringLiteral("VTM Kitrack hasn't found any subfolders in ") + L +
           QStringLiteral(" . Please make sure all your replacement models are in subfolders of your VTM Kitrack "
                          "folder. For instance: ") +
           L + QStringLiteral("mac-10") + kSep;
}

bool scanDetectAndPause(Session &session, const QStringList &dirlist)
{
    double wait = 2;
    if (dirlist.isEmpty()) {
        session.dialogs->showMessage(QStringLiteral("Warning!"), noSubfoldersWarning(session.P()), MessageIcon::Critical);
        wait = 1;
    }
    // Without subfolders the scans are skipped, but detection still runs.
    scanAndDetect(session, !dirlist.isEmpty());
    return waitWhileResponsive(wait);
}

void scanAndDetect(Session &session, bool scanLibrary)
{
    fs::ListingCache cache;
    if (scanLibrary) {
        scanModelSets(session);
        scanSoundSets(session);
    }
    // Originals go before unknowns: both act only on default captions, so a backup differing in
    // length from the default set would otherwise end up "Unknown". Selection comes last because
    // it reads the final labels.
    offerAndMarkOriginals(session);
    markUnknownFiles(session);
    selectLabelledEntries(session);
}

QList<StartupStage> startupStages()
{
    // The subfolders of {P}, handed from the listing stage to the scans.
    auto dirlist = std::make_shared<QStringList>();
    // Both lambdas hold the same list through the shared pointer, so it outlives this function and
    // survives copying of the stages.
    return {
        {QStringLiteral("settings"), readSettings},
        {QStringLiteral("list set-up"), setUpLists},
        {QStringLiteral("list subfolders"),
         [dirlist](Session &s, StartupWindows &) {
             // Needed because addSubfoldersSorted appends.
             dirlist->clear();
             addSubfoldersSorted(s.P(), *dirlist);
             return StageResult::Continue;
         }},
        {QStringLiteral("finish start-up"),
         [dirlist](Session &s, StartupWindows &) {
             return scanDetectAndPause(s, *dirlist) ? StageResult::Continue : StageResult::Stop;
         }},
        {QStringLiteral("show main window"), showMainWindow},
    };
}

void continueAfterFirstRun(Session &session, StartupWindows &windows)
{
    session.firstRun = false;
    const QList<StartupStage> stages = startupStages();
    for (qsizetype i = 1; i < stages.size(); ++i) {  // the settings stage is the first
        if (programEnding() || stages[i].run(session, windows) == StageResult::Stop)
            return;
    }
}

void runStartup(Session &session, StartupWindows &windows, const QString &ownFolder)
{
    // The separator must be there before any stage runs, as names are appended directly to this
    // folder.
    session.programFolder = withTrailingSep(ownFolder);
    for (const StartupStage &stage : startupStages()) {
        if (programEnding() || stage.run(session, windows) == StageResult::Stop)
            return;
    }
}

}  // namespace kt
