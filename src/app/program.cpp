#include "program.h"

#include "app/desktop_entry.h"
#include "apply/apply.h"
#include "apply/backup.h"
#include "apply/mod_folder.h"
#include "apply/keeper.h"
#include "catalogue/paths.h"
#include "library/adder.h"
#include "platform/delay.h"
#include "startup/detection.h"
#include "ui/add_dialog.h"
#include "ui/busy.h"
#include "ui/first_run_window.h"
#include "ui/options_window.h"
#include "startup/sequence.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace kt::app {

using namespace ui;

namespace {
Session makeSession(Board *board, Dialogs *dialogs)
{
    Session s;
    s.board = board;
    s.dialogs = dialogs;
    return s;
}
}  // namespace

Program::Program(const QString &ownFolder, bool splashFirst)
    : session(makeSession(&board, &dialogs)),
      splash(session, main, ownFolder),
      m_splashFirst(splashFirst && splash.showFirst()),
      main(session),
      modelDialog(&main),
      exitWindow(session,
                 ExitWindow::Hooks{
                     [this] { main.hide(); },
                     [this] {
                         main.show();
                         main.raise();
                         main.activateWindow();
                     },
                     [this] { main.applyButton()->setEnabled(true); },
                     [this] { main.closeAfterApply(); },
                 },
                 &main)
{
    main.setWindowTitle(splash.windowTitle());
    dialogs.setParentWindow(&main);
    dialogs.outcomeLine = [this](const QString &text) { main.showStatus(text); };
    dialogs.modelDialog = [this](const QString &message, const QString &proposedName, const QString &gameFile,
                                 const std::function<bool(const QString &)> &save) {
        return modelDialog.runModelDialog(message, proposedName, gameFile, save);
    };
    main.setPictureStore(&pictureStore);
    main.setModelDialog(&modelDialog);
    main.setSplashWindow(&splash);

    // Apply: the button disables itself, the walk runs, then the exit window opens,
    // unless something failed: the walk has told the player, who stays in the window.
    main.applyWalk = [this] {
        return offWindow(session, &main, walkText(), [this] { return applyChoices(session).ok(); }).value_or(false);
    };
    main.showExitWindow = [this] { openExitWindow(); };
    // Reset all asks first; only when it ran without failures does the exit window open.
    main.resetAll = [this] {
        WalkResult outcome;
        const auto ran = offWindow(session, &main, walkText(), [&] { return resetAllToStandard(session, &outcome); });
        if (ran.value_or(false) && outcome.ok() && !programEnding())
            openExitWindow();
    };
    splash.showFirstRunWindow = [this] { showFirstRunWindow(); };
    // The mod folder is checked once when the main window is up; the same message stops
    // Apply and Reset all while it cannot be used, and offers to choose it again.
    splash.startupDone = [this] { checkModFolder(session); };
    session.chooseModFolder = [this] { chooseModFolderAgain(); };
    // Options' "Change mod folder": the first run's folder step over the Options window.
    main.optionsWindow()->chooseModFolder = [this] { chooseModFolderAgain(); };
    main.addSets = [this](const QStringList &paths) { addSetsFromPaths(&main, session, paths); };
    // The program folder's entry in the desktop's applications menu.
    main.hasMenuEntry = [](const QString &P) { return QFileInfo::exists(desktopEntryPath(P)); };
    main.setMenuEntry = [](const QString &P, bool add, QString *error) {
        return add ? installDesktopEntry(P, error) : removeDesktopEntry(P, error);
    };
    // Staging folders of an add that was killed on the way go at the next start.
    library::sweepLeftovers(withTrailingSep(ownFolder));
    // So do the hidden temporary files of safety copies that were cut short.
    sweepReplacedLeftovers(withTrailingSep(ownFolder));
}

Program::~Program() = default;

void Program::start()
{
    splash.begin();
}

void Program::openExitWindow()
{
    exitWindow.showModally();
}

void Program::makeFirstRunWindow()
{
    if (!m_firstRun) {
        m_firstRun = std::make_unique<FirstRunWindow>(
            session, FirstRunWindow::Hooks{[this](const QString &P, const QString &M) {
                                               BackupResult result;
                                               result.failed = 1;  // unless it ran
                                               runOffWindow(session, m_firstRun.get(), backupText(),
                                                            [&] { result = backUpAndInstallStandardFiles(P, M); });
                                               return result;
                                           },
                                           [this] { main.close(); }, [this] { finishFirstRun(); }});
        main.setFirstRunWindow(m_firstRun.get());
    }
}

void Program::chooseModFolderAgain()
{
    makeFirstRunWindow();
    m_firstRun->chooseModFolderAgain([this](bool chosen) {
        if (!chosen || programEnding())
            return;
        main.optionsWindow()->showModFolder();
        redetectOffWindow();
        if (programEnding())
            return;
        // Back to the window the player came from.
        QWidget *back = main.optionsWindow()->isVisible() ? static_cast<QWidget *>(main.optionsWindow()) : &main;
        back->raise();
        back->activateWindow();
        checkModFolder(session);
    });
}

void Program::redetectOffWindow()
{
    // What is installed in the new folder, as at start-up, on a worker. The start-up
    // window's status line is painted on the window's thread only, so it says nothing
    // meanwhile. Under other work that runs (a walk that found the folder gone) the
    // worker is taken, and the labels are detected here.
    const auto status = std::exchange(session.status, [](const QString &) {});
    const bool ran = runOffWindow(session, &main, BusyText{QStringLiteral("Detecting"), QStringLiteral("Slot")},
                                  [this] { redetectLabels(session); });
    session.status = status;
    if (!ran)
        redetectLabels(session);
}

void Program::finishFirstRun()
{
    // As a start with a settings file goes on: the start-up window while the library is
    // scanned and the installation detected, then the main window. Once the first run's
    // click has returned.
    QTimer::singleShot(0, &splash, [this] {
        if (programEnding())
            return;
        splash.show();
        splash.raise();
        continueAfterFirstRun(session, splash);
        if (!programEnding() && main.isVisible())
            checkModFolder(session);
    });
}

void Program::showFirstRunWindow()
{
    makeFirstRunWindow();
    m_firstRun->show();
    m_firstRun->raise();
    m_firstRun->activateWindow();
}

}  // namespace kt::app
