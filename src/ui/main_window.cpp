#include "main_window.h"

#include "about_box.h"
#include "picture_options.h"
#include "selector_pictures.h"
#include "busy.h"
#include "apply/restore.h"
#include "startup/detection.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "fit.h"
#include "look.h"
#include "main_controls.h"
#include "message_box.h"
#include "readme_window.h"
#include "options_window.h"
#include "picture_store.h"
#include "preview_window.h"
#include "screen_fit.h"
#include "platform/delay.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/shellexec.h"
#include "platform/sound.h"
#include "settings/settings.h"
#include "state/unapplied.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>
#include <QTimer>

#include <utility>

namespace kt::ui {

using namespace main_parts;

MainWindow::MainWindow(Session &session, QWidget *parent) : QMainWindow(parent), m_session(session)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("VTM Kitrack"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(PictureStore::programIcon());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, lightGrey());
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    auto *client = new Client([this] { windowHover(); });
    m_client = client;
    client->setObjectName(QStringLiteral("client"));
    client->setFont(kitFont());
    client->setAutoFillBackground(true);

    m_options = new OptionsWindow(m_session.settings, this);
    m_options->hide();

    // Load step: the window's size, every tab normal, the knife's headline and side picture.
    setFixedSize(tw(kOuterWidth) - kFramePixelsX, tw(kOuterHeight) - kFramePixelsY);

    m_side = new QLabel(client);
    m_side->setObjectName(QStringLiteral("picholder"));
    m_side->setGeometry(twRect(240, 360, 2790, 7320));
    m_side->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_headline = new QLabel(client);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setGeometry(twRect(5160, 2760, 5760, 480));

    m_selectorPictures = new SelectorPictures(m_session.P(), this);
    addPictureOptions(m_options, m_selectorPictures);
    buildTabs(client);
    buildFrames(client);

    auto *hint = new QLabel(QStringLiteral("Switch between the tabs to select and change your custom models. When "
                                           "you're done, press \"Apply\" to make changes permanent."),
                            client);
    hint->setObjectName(QStringLiteral("l_text"));
    m_hintText = hint->text();
    hint->setGeometry(twRect(4320, 7080, 5760, 435));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    fitLabel(hint);

    m_apply = new QPushButton(client);
    m_apply->setObjectName(QStringLiteral("cmd_apply"));
    m_apply->setGeometry(twRect(6120, 7680, 2055, 735));
    const QPixmap applyPic = PictureStore::picture(QStringLiteral("apply"));
    m_apply->setIcon(applyPic);
    m_apply->setIconSize(applyPic.deviceIndependentSize().toSize());
    connect(m_apply, &QPushButton::clicked, this, &MainWindow::applySelection);

    m_dirlist = new QListWidget(client);
    m_dirlist->setObjectName(QStringLiteral("dirlist"));
    m_dirlist->setSortingEnabled(true);
    m_dirlist->hide();
    m_sndlist = new QListWidget(client);
    m_sndlist->setObjectName(QStringLiteral("sndlist"));
    m_sndlist->hide();

    buildMenus();
    setAcceptDrops(true);
    // On a screen too small for the form the form is zoomed down (fitOuterSize); where
    // even the least zoom is too large, it scrolls in the window.
    setCentralWidget(scrollingView(client));

    // The keyboard: Ctrl+Tab and Ctrl+Shift+Tab switch tabs from anywhere in the window;
    // F10 opens the menu bar. Enter presses a focused button.
    const auto shortcut = [this](const QList<QKeySequence> &keys, std::function<void()> act) {
        for (const QKeySequence &k : keys) {
            auto *s = new QShortcut(k, this);
            s->setContext(Qt::WindowShortcut);
            connect(s, &QShortcut::activated, this, act);
        }
    };
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_Tab)}, [this] { cycleTabs(1); });
    shortcut({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
             [this] { cycleTabs(-1); });
    shortcut({QKeySequence(Qt::Key_F10)}, [this] {
        if (!menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().first());
    });
    m_apply->setAutoDefault(true);
    for (QPushButton *b : client->findChildren<QPushButton *>())
        b->setAutoDefault(true);

    for (const TabPlace &t : kTabs)
        m_classes[QLatin1String(t.key)].tab->setPixmap(PictureStore::picture(QLatin1String("n_") + QLatin1String(t.key)));
    m_headline->setPixmap(PictureStore::picture(QStringLiteral("hl_knife")));
    m_side->setPixmap(PictureStore::picture(QStringLiteral("l33t_knife")));
    m_selectedTab = QStringLiteral("knife");
    moveTabStop(m_selectedTab, false);

    Board *board = m_session.board;
    connect(board, &Board::selectionChanged, this, &MainWindow::showBoardSelection);
    connect(board, &Board::labelChanged, this, &MainWindow::showBoardLabel);
    for (int i = 0; i < Board::kSlotCount; ++i) {
        showBoardSelection(i);
        showBoardLabel(i);
    }
    giveKeysAndTips(client);  // after the labels: their tool tips follow what they show

    m_hint = hint;
    // Centred on the screen, within its free area.
    fitOuterSize();
}

MainWindow::~MainWindow() = default;

// ---------------------------------------------------------------- menus and buttons

void MainWindow::resetAllFromMenu()
{
    if (busyWorking())
        return;
    if (resetAll)
        resetAll();
}

void MainWindow::restoreOriginalsFromMenu()
{
    offWindow(m_session, this, walkText(), [this] { return restoreOriginalFiles(m_session); });
}

PreviewWindow *MainWindow::previewWindow() const
{
    return m_previewWindow;
}

void MainWindow::togglePreviewWindow()
{
    if (!m_previewWindow) {
        m_previewWindow = new PreviewWindow(m_session, this);
        m_previewWindow->follow(this);
    }
    m_previewWindow->toggle();
}

void MainWindow::showOptions()
{
    // The window keeps its state between openings.
    m_options->exec();
}

void MainWindow::exitFromMenu()
{
    if (!confirmLeaving())
        return;
    closeOtherWindows(false);
    close();
}

void MainWindow::revertChoicesFromMenu()
{
    if (busyWorking())
        return;
    revertChoices(*m_session.board);
    // A loaded loadout is no longer what the selectors show.
    restoreHint();
}

void MainWindow::restoreHint()
{
    if (m_hint && !m_hintText.isEmpty()) {
        m_hint->setText(m_hintText);
        m_hint->setToolTip(QString());
    }
}

bool MainWindow::confirmLeaving()
{
    if (m_leaveConfirmed || m_closeStepDone || programEnding())
        return true;
    if (m_askingToLeave)
        return false;  // a second close while the question is up waits for its answer
    m_askingToLeave = true;
    const bool leave = mayLeave(m_session, [this] {
        if (busyWorking() || !applyWalk)
            return false;
        m_apply->setEnabled(false);
        const bool done = applyWalk();
        m_apply->setEnabled(true);
        return done;
    });
    m_askingToLeave = false;
    m_leaveConfirmed = leave;
    return leave;
}

void MainWindow::closeAfterApply()
{
    m_leaveConfirmed = true;
    close();
}

void MainWindow::showReadme()
{
    // Beside the main window, which stays as it was.
    openReadme(this, paths::readme(m_session.P()), ShowNormal, false);
}

void MainWindow::setApplicationsMenuEntry(bool add)
{
    QString error;
    const bool done = !setMenuEntry || setMenuEntry(m_session.P(), add, &error);
    if (auto *item = findChild<QAction *>(QStringLiteral("m_desktop")))
        item->setChecked(hasMenuEntry && hasMenuEntry(m_session.P()));
    if (!done)
        m_session.dialogs->showMessage(QStringLiteral("Error"), error, MessageIcon::Critical);
    else
        showStatus(add ? QStringLiteral("Kitrack is in the applications menu now.")
                       : QStringLiteral("Kitrack was taken out of the applications menu."));
}

void MainWindow::showAboutBox()
{
    AboutBox box(this);
    m_about = &box;
    box.exec();
}

void MainWindow::addSetsFromArchives()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Add sets from archives"), QString(),
        QStringLiteral("Archives (*.zip *.7z *.rar *.tar *.tar.gz *.tgz *.tar.bz2 *.tbz2 *.tbz *.tar.xz *.txz *.tar.zst "
                       "*.tzst *.tar.lzma *.tlz);;All files (*)"));
    if (!files.isEmpty() && addSets)
        addSets(files);
}

namespace {

QStringList localPaths(const QMimeData *mime)
{
    QStringList out;
    if (mime)
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                out.append(url.toLocalFile());
    return out;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    if (addSets)
        addSets(paths);
}

void MainWindow::applySelection()
{
    if (busyWorking())
        return;
    restoreHint();
    // A disabled button gives the focus away to the next control that takes it, which
    // may be another weapon's tab: it goes to the tab on show instead.
    if (m_apply->hasFocus())
        moveTabStop(m_selectedTab, true, Qt::OtherFocusReason);
    m_apply->setEnabled(false);
    const bool done = applyWalk ? applyWalk() : true;
    if (programEnding())
        return;
    // After a failure (told in one box by the walk) the player stays here with the
    // labels saying what is installed; no exit window.
    if (!done) {
        m_apply->setEnabled(true);
        return;
    }
    if (showExitWindow)
        showExitWindow();
    else
        m_apply->setEnabled(true);
}

void MainWindow::previewClick(int slot)
{
    const Slot &s = allSlots()[slot];
    const QString path = previewPath(m_session.P(), s, m_selectors[slot]->currentText());
    soundPlayer().playFile(path);
    if (fs::isFile(path))
        showStatus(QStringLiteral("Playing \"%1\", the %2 of the %3.")
                       .arg(m_selectors[slot]->currentText(), slotCaption(s.code).remove(QLatin1Char(':')).toLower(),
                            s.cls->displayName));
}

void MainWindow::openAddDialogFor(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (busyWorking()) {
        // Sets come into the selectors only when the walk that reads them is done.
        QTimer::singleShot(500, this, [this, paths] { openAddDialogFor(paths); });
        return;
    }
    if (!isVisible() || m_session.firstRun) {
        m_pendingAdd += paths;
        return;
    }
    raise();
    activateWindow();
    if (addSets)
        addSets(paths);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (QWindow *handle = windowHandle(); handle && !m_followsScreen) {
        m_followsScreen = true;
        connect(handle, &QWindow::screenChanged, this, &MainWindow::fitOuterSize);
    }
    fitOuterSize();
    m_selectorPictures->setProgramFolder(m_session.P());
    if (!m_pendingAdd.isEmpty() && !m_session.firstRun)
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !programEnding())
                openAddDialogFor(std::exchange(m_pendingAdd, {}));
        });
}

bool MainWindow::event(QEvent *event)
{
    const bool done = QMainWindow::event(event);
    // The window manager tells the frame's size some time after the window shows; a
    // new font or style changes the menu bar's height.
    if (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate ||
        event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitOuterSize();
    return done;
}

void MainWindow::fitOuterSize()
{
    // The outer size is the form's, unless the screen's free area is smaller: then the
    // form is zoomed down until it fits, and where even the least zoom is too large,
    // the window is as large as the free area and the form scrolls. The client area is
    // what the real frame leaves of the outer size; until the window system tells a
    // frame, the usual one is assumed.
    const QSize form(tw(kOuterWidth), tw(kOuterHeight));
    const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize free = where ? where->availableGeometry().size() : form;
    QSize frame(kFramePixelsX, kFramePixelsY);
    if (isVisible() && !(frameGeometry().size() - geometry().size()).isNull())
        frame = frameGeometry().size() - geometry().size();
    // The menu bar, and a status line where the window has one, take their height from
    // the form's room.
    int bar = menuBar()->sizeHint().height();
    if (const auto *status = findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly); status && !status->isHidden())
        bar += status->sizeHint().height();
    const QSize room = form.boundedTo(free) - frame - QSize(0, bar);
    const auto zoomInto = [&room](QSize size) {
        return qMin(1.0, qMin(qreal(room.width()) / size.width(), qreal(room.height()) / size.height()));
    };
    // Where the controls reach. A frame thicker than the usual one leaves a little less
    // room: the form shrinks by as much.
    const QSize extent = formExtent(m_client);
    qreal zoom = qMax(kLeastZoom, zoomInto(extent));
    QSize outer = form;
    const bool small = free.width() < form.width() || free.height() < form.height();
    if (small) {
        // On a smaller screen the window sits just round the zoomed form, with a margin as
        // at full size.
        const QSize framed = extent + QSize(tw(240), tw(120));
        zoom = qMax(kLeastZoom, zoomInto(framed));
        outer = (QSizeF(framed) * zoom).toSize() + QSize(0, bar) + frame;
    }
    setZoom(zoom);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    outer = outerSizeWithin(outer, free, scrollBar);
    if (isVisible() && size() + frame == outer)
        return;
    setFixedSize(outer - frame);
    centreOnScreen(this, outer);
}

// ---------------------------------------------------------------- the close step

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!confirmLeaving()) {
        event->ignore();
        return;
    }
    event->accept();
    runCloseStep();
}

void MainWindow::closeOtherWindows(bool withOptions)
{
    const QList<QPointer<QWidget>> order = {QPointer<QWidget>(m_about.data()), m_pictureStore, m_modelDialog,
                                            m_splash, m_firstRun, QPointer<QWidget>(m_previewWindow.data())};
    for (const QPointer<QWidget> &w : order)
        if (w)
            w->close();
    if (withOptions && m_options)
        m_options->close();
}

void MainWindow::runCloseStep()
{
    if (m_closeStepDone)
        return;
    m_closeStepDone = true;
    if (!m_session.firstRun) {
        const SaveResult saved = saveOnClose(m_session.P(), m_session.settings);
        if (!saved.ok) {
            MessageBox::show(this, QStringLiteral("Error"),
                             QStringLiteral("Error: unable to write the settings file ") +
                                 paths::settingsFile(m_session.P()) + QStringLiteral(" (") + saved.error +
                                 QStringLiteral("). The settings of this run are lost; the file keeps its old "
                                                "contents. ") +
                                 fs::whatToDo(saved.code),
                             MessageIcon::Critical, QMessageBox::Ok);
        }
    }
    closeOtherWindows(true);
    hide();
    endProgram();
}

}  // namespace kt::ui

