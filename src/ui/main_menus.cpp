// The main window's menus: Menu, Loadouts (filled from {P}loadouts/ each time it
// opens) and Help, with access keys; the Loadouts items run the core's loadout flows.

#include "main_window.h"

#include "busy.h"
#include "loadout_dialog.h"
#include "look.h"
#include "main_controls.h"
#include "state/loadout.h"
#include "state/loadout_flows.h"
#include "state/loadout_share.h"

#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>

namespace kt::ui {

using namespace main_parts;

// Builds the menu bar and carries the loadout commands from a menu click through a dialog to the
// core functions, then reports the outcome in the hint, the status line or a message. The Loadouts
// menu is emptied and filled again at every opening and after the save and delete dialogs, so its
// items are short-lived. A loadout picked in the menu or in the list dialog goes through
// loadLoadout onto the board, and Apply is a separate step after that. Export starts from the
// choices now on the board, not from a saved loadout. m_loadoutsMenu must exist before
// refreshLoadoutsMenu runs.
void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    QMenu *menu = bar->addMenu(QStringLiteral("Menu"));
    menu->setObjectName(QStringLiteral("m_menu"));
    QAction *add = menu->addAction(QStringLiteral("Add sets..."));
    add->setObjectName(QStringLiteral("m_add"));
    connect(add, &QAction::triggered, this, &MainWindow::addSetsFromArchives);
    QAction *addFolder = menu->addAction(QStringLiteral("Add folder..."));
    addFolder->setObjectName(QStringLiteral("m_addfolder"));
    connect(addFolder, &QAction::triggered, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Add sets from a folder"));
        // A cancelled folder dialog returns an empty string, and the addSets hook may be unset;
        // either way nothing happens.
        if (!folder.isEmpty() && addSets)
            addSets({folder});
    });
    menu->addSeparator();
    QAction *reset = menu->addAction(QStringLiteral("Reset all to VTM Default..."));
    reset->setObjectName(QStringLiteral("m_reset"));
    connect(reset, &QAction::triggered, this, &MainWindow::resetAllFromMenu);
    QAction *restore = menu->addAction(QStringLiteral("Restore original &files..."));
    restore->setObjectName(QStringLiteral("m_restore"));
    connect(restore, &QAction::triggered, this, &MainWindow::restoreOriginalsFromMenu);
    QAction *revert = menu->addAction(QStringLiteral("Revert choices"));
    // showUnapplied looks this action up by its object name to enable it only while some choice is
    // not applied; under another name it would no longer be switched. Ctrl+Z is inactive while the
    // action is disabled.
    revert->setObjectName(QStringLiteral("m_revert"));
    revert->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    revert->setToolTip(QStringLiteral("Every selector back on what is installed"));
    connect(revert, &QAction::triggered, this, &MainWindow::revertChoicesFromMenu);
    menu->addSeparator();
    QAction *options = menu->addAction(QStringLiteral("&Options..."));
    options->setObjectName(QStringLiteral("m_options"));
    connect(options, &QAction::triggered, this, &MainWindow::showOptions);
    QAction *preview = menu->addAction(QStringLiteral("Preview..."));
    preview->setObjectName(QStringLiteral("m_preview"));
    preview->setShortcut(QKeySequence(Qt::Key_F3));
    connect(preview, &QAction::triggered, this, &MainWindow::togglePreviewWindow);
    QAction *desktop = menu->addAction(QStringLiteral("Add to applications menu"));
    desktop->setObjectName(QStringLiteral("m_desktop"));
    desktop->setCheckable(true);
    connect(desktop, &QAction::triggered, this, &MainWindow::setApplicationsMenuEntry);
    // A click flips the check mark by itself, so the true state is read anew at each opening.
    // setChecked does not emit triggered, so this refresh never runs setApplicationsMenuEntry.
    connect(menu, &QMenu::aboutToShow, this, [this, desktop] {
        desktop->setEnabled(!m_session.P().isEmpty() && setMenuEntry);
        desktop->setChecked(!m_session.P().isEmpty() && hasMenuEntry && hasMenuEntry(m_session.P()));
    });
    menu->addSeparator();
    QAction *exit = menu->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("m_exit"));
    connect(exit, &QAction::triggered, this, &MainWindow::exitFromMenu);

    m_loadoutsMenu = bar->addMenu(QStringLiteral("Loadouts"));
    m_loadoutsMenu->setObjectName(QStringLiteral("m_loadouts"));
    connect(m_loadoutsMenu, &QMenu::aboutToShow, this, &MainWindow::refreshLoadoutsMenu);
    // A first fill, so that giveAllAccessKeys below already finds the fixed items.
    refreshLoadoutsMenu();

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("m_help2"));
    QAction *readme = help->addAction(QStringLiteral("Help..."));
    readme->setObjectName(QStringLiteral("m_help"));
    connect(readme, &QAction::triggered, this, &MainWindow::showReadme);
    QAction *about = help->addAction(QStringLiteral("About VTM Kitrack..."));
    about->setObjectName(QStringLiteral("m_about"));
    connect(about, &QAction::triggered, this, &MainWindow::showAboutBox);

    giveAllAccessKeys();
}

// The bar and each menu are handed over as separate groups, as a key has to be unique only among
// the entries shown together.
void MainWindow::giveAllAccessKeys()
{
    giveAccessKeys(menuBar()->actions());
    for (QAction *a : menuBar()->actions())
        if (a->menu())
            giveAccessKeys(a->menu()->actions());
}

// Rebuilds the whole menu from the names found under {P}. While {P} is empty it holds the fixed
// items and the "no saved loadouts" line.
void MainWindow::refreshLoadoutsMenu()
{
    // clear() also deletes the actions the menu owns, and their connections with them, so no
    // pointer to an item may be kept from one fill to the next.
    m_loadoutsMenu->clear();
    // The fixed items keep their keys however many loadouts there are; the first nine
    // loadouts are numbered 1 to 9, the number being their key.
    QAction *save = m_loadoutsMenu->addAction(QStringLiteral("&Save current selection as..."));
    save->setObjectName(QStringLiteral("m_saveloadout"));
    connect(save, &QAction::triggered, this, &MainWindow::saveLoadoutFromMenu);
    m_loadoutsMenu->addSeparator();
    // Before start-up {P} is not known yet; the menu fills when it first opens.
    const QStringList names = m_session.P().isEmpty() ? QStringList() : loadoutNames(m_session.P());
    const QFontMetrics fm(m_loadoutsMenu->font());
    int number = 0;
    for (const QString &name : names.mid(0, kLoadoutsInMenu)) {
        QString text = fm.elidedText(name, Qt::ElideRight, kShownNameWidth);
        // Ampersands are doubled only after the cut, so the width is measured on the real name and
        // no doubled pair is split.
        QString shown = QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The second loadout, "Red & Blue", becomes "&2 Red && Blue" and shows as "2 Red & Blue"
        // with 2 as its key. arg() works on the prefix alone, so a "%1" in a name stays as typed.
        if (++number <= 9)
            shown = QStringLiteral("&%1 ").arg(number) + shown;
        QAction *item = m_loadoutsMenu->addAction(shown);
        item->setObjectName(QStringLiteral("m_loadout"));
        // The shown text may be cut, numbered and escaped, so the real name travels separately,
        // here and as a copy in the lambda; the list of names is gone once this method returns.
        item->setData(name);
        item->setToolTip(text == name ? QString() : plainToolTip(name));
        connect(item, &QAction::triggered, this, [this, name] { loadLoadout(name); });
    }
    // With 16 loadouts the menu lists 15, and the dialog behind this item offers all 16.
    if (names.size() > kLoadoutsInMenu) {
        QAction *more = m_loadoutsMenu->addAction(QStringLiteral("&More loadouts..."));
        more->setObjectName(QStringLiteral("m_moreloadouts"));
        connect(more, &QAction::triggered, this, &MainWindow::chooseLoadoutFromList);
    }
    if (names.isEmpty()) {
        QAction *none = m_loadoutsMenu->addAction(QStringLiteral("(no saved loadouts)"));
        none->setObjectName(QStringLiteral("m_noloadouts"));
        none->setEnabled(false);
    }
    m_loadoutsMenu->addSeparator();
    QAction *remove = m_loadoutsMenu->addAction(QStringLiteral("&Delete loadout..."));
    remove->setObjectName(QStringLiteral("m_deleteloadout"));
    remove->setEnabled(!names.isEmpty());
    connect(remove, &QAction::triggered, this, &MainWindow::deleteLoadoutFromMenu);
    QAction *share = m_loadoutsMenu->addAction(QStringLiteral("&Export loadout..."));
    share->setObjectName(QStringLiteral("m_exportloadout"));
    // Export needs {P} but no saved loadout, since it writes what the board has selected.
    share->setEnabled(!m_session.P().isEmpty());
    // The lambda drops the bool that triggered carries, which does not fit the method's path
    // parameter.
    connect(share, &QAction::triggered, this, [this] { exportLoadoutFromMenu(); });
    // A QMenu shows no tool tips unless told to; without this a cut name could not be read whole.
    m_loadoutsMenu->setToolTipsVisible(true);
    // Loadouts past the ninth get no letter: it would move as loadouts come and go.
    QList<QAction *> keyed;
    // All loadout items share one object name, which tells them from the fixed items. Of twelve
    // loadouts the first nine pass by their number and the last three stay out.
    for (QAction *a : m_loadoutsMenu->actions())
        if (a->objectName() != QLatin1String("m_loadout") || !accessKeyOf(a->text()).isNull())
            keyed.append(a);
    giveAccessKeys(keyed);
}

void MainWindow::chooseLoadoutFromList()
{
    LoadoutDialog dialog(
        LoadoutDialog::Mode::Load, loadoutNames(m_session.P()),
        [this](const QString &name) {
            // loadLoadout returns nothing and reports for itself, so the dialog gets true whatever
            // came of it.
            loadLoadout(name);
            return true;
        },
        this);
    dialog.exec();
}

void MainWindow::saveLoadoutFromMenu()
{
    // Filled by the callback while exec() runs and read after it. It stays empty when nothing was
    // saved, and then no status is shown.
    QString saved;
    LoadoutDialog dialog(
        LoadoutDialog::Mode::Save, {},
        [this, &saved](const QString &name) {
            const bool done = saveSelectionAsLoadout(m_session, *m_session.dialogs, name);
            if (done)
                saved = name;
            return done;
        },
        this);
    dialog.exec();
    // The status comes after the dialog has closed, and the menu is filled again even if the
    // dialog was cancelled.
    refreshLoadoutsMenu();
    if (!saved.isEmpty())
        showStatus(QStringLiteral("Loadout \"%1\" saved.").arg(saved));
}

// Both the numbered menu items and the list dialog end here. While other work is running the
// request is dropped without a message.
void MainWindow::loadLoadout(const QString &name)
{
    if (busyWorking())
        return;
    // The hint names the loadout as soon as it is selected, before any warning shows.
    const bool loaded = loadLoadoutOntoBoard(m_session, *m_session.dialogs, name, [this, name] {
        if (m_hint) {
            // The hint label is given a name cut to fit, with the whole one in its tool tip;
            // showStatus below takes the full name because it shortens its line itself.
            const QString shown = QFontMetrics(m_hint->font()).elidedText(name, Qt::ElideRight, kShownNameWidth);
            m_hint->setText(QStringLiteral("Loadout \"%1\" is selected. Press Apply to install it.").arg(shown));
            m_hint->setToolTip(shown == name ? QString() : plainToolTip(name));
        }
    });
    if (loaded)
        showStatus(QStringLiteral("Loadout \"%1\" selected; press Apply to install it.").arg(name));
}

void MainWindow::deleteLoadoutFromMenu()
{
    const QStringList names = loadoutsToDelete(m_session, *m_session.dialogs);
    // With nothing to delete, no dialog opens.
    if (names.isEmpty())
        return;
    QString deleted;
    LoadoutDialog dialog(
        LoadoutDialog::Mode::Delete, names,
        [this, &deleted](const QString &name) {
            // Only a deletion that went through is noted, so a refused or failed one leaves the
            // status line alone.
            const bool done = deleteLoadoutAsked(m_session, *m_session.dialogs, name);
            if (done)
                deleted = name;
            return done;
        },
        this);
    dialog.exec();
    refreshLoadoutsMenu();
    if (!deleted.isEmpty())
        showStatus(QStringLiteral("Loadout \"%1\" deleted.").arg(deleted));
}

// Asks for a file only when zipPath is empty; a given path is used without the dialog.
void MainWindow::exportLoadoutFromMenu(const QString &zipPath)
{
    QString path = zipPath;
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Export loadout"), QString(),
                                            QStringLiteral("Zip archives (*.zip)"));
    // This test has to come before the suffix is added, or a cancelled dialog would export to a
    // file named just ".zip".
    if (path.isEmpty())
        return;
    // "mine" becomes "mine.zip", while "MINE.ZIP" stays as it is.
    if (!path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        path += QStringLiteral(".zip");
    const QString P = m_session.P();
    const Loadout loadout = currentLoadout(*m_session.board);
    // Taken from the final path, so the name follows the file the user chose.
    const QString name = loadoutNameForZip(path);

    const ExportResult r = withByteProgress(
        this, {QStringLiteral("exportprogress"), QStringLiteral("Export loadout"),
               QStringLiteral("Exporting the loadout \"%1\"...").arg(name)},
        [&](const ByteProgress &progress) { return exportLoadout(P, name, loadout, path, progress); });
    Dialogs &dialogs = *m_session.dialogs;
    // A cancelled export also counts as not ok; it differs from an error only in title and icon.
    if (!r.ok()) {
        dialogs.showMessage(r.cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Error"), r.error,
                            r.cancelled ? MessageIcon::Information : MessageIcon::Critical);
        return;
    }
    // The three values go in with one arg() call, so a "%2" inside the loadout's name is not
    // replaced in turn. One set reads "its set", three read "its 3 sets".
    QString text = QStringLiteral("The loadout \"%1\" and %2 were written to %3. Adding that zip (Add sets..., a "
                                  "drop, or kitrack-add) re-creates the sets and the loadout.")
                       .arg(name, r.sets == 1 ? QStringLiteral("its set") : QStringLiteral("its %1 sets").arg(r.sets),
                            path);
    if (r.notShared.isEmpty()) {
        dialogs.showOutcome(QStringLiteral("Export loadout"), text);
        return;
    }
    // The zip is written all the same; the entries it lacks are listed one to a line.
    text += QStringLiteral("\n\nNo set folder holds these entries, so they are not in the zip:\n") +
            r.notShared.join(QLatin1Char('\n'));
    dialogs.showMessage(QStringLiteral("Export loadout"), text, MessageIcon::Information);
}

}  // namespace kt::ui
