/*
 * Shows a frameless modal window with three picture buttons: run the game, go back to the main
 * window, or close the program. It reaches the main window only through hooks, each tested before
 * it is called. Two flags tie the paths together: m_launching holds off a second launch while the
 * first is in progress, and m_leaving tells the close and reject handlers not to bring the main
 * window back.
 */
#include "exit_window.h"

#include "access_keys.h"
#include "flow_pictures.h"
#include "look.h"
#include "message_box.h"

#include "catalogue/paths.h"
#include "platform/delay.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/shellexec.h"
#include "platform/sound.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace kt::ui {

namespace {
void playInterfaceSound(const char *name)
{
    kt::soundPlayer().playMemory(kt::readWaveResource(QString::fromLatin1(name)));
}
}  // namespace

ExitWindow::ExitWindow(const Session &session, Hooks hooks, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_session(session), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("confirm"));
    setModal(true);
    const QSize size(tw(9015), tw(7155));
    setFixedSize(size);

    auto *background = new QLabel(this);
    background->setObjectName(QStringLiteral("background"));
    background->setGeometry(0, 0, size.width(), size.height());
    background->setPixmap(flow::exitBackground(size));

    struct ButtonSpec {
        const char *name, *face, *tip;
        int left;
        void (ExitWindow::*handler)();
    };
    const ButtonSpec buttons[] = {
        {"cmdrun", "&Run VTM", "Close Kitrack and run VTM", 240, &ExitWindow::runGame},
        {"cmdreturn", "Return to &Kitrack", "Return to the Kitrack menu", 3210, &ExitWindow::returnToMainWindow},
        {"cmdexit", "&Close Kitrack", "Close Kitrack", 6150, &ExitWindow::closeProgram},
    };
    QStringList faces;
    for (const ButtonSpec &b : buttons)
        faces.append(QString::fromLatin1(b.face));
    // One letter size is worked out from all three captions, so the buttons match even though
    // their texts differ in length.
    const int letters = flow::fitPixelSize(faces, twRect(0, 0, 2600, 615).size());
    for (const ButtonSpec &b : buttons) {
        auto *button = new flow::PictureButton(QString::fromLatin1(b.face), this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(QString::fromLatin1(b.tip));
        button->setFacePixelSize(letters);
        // With a width of 2600, the buttons span 240 to 2840, 3210 to 5810 and 6150 to 8750,
        // inside the window's 9015.
        button->setGeometry(twRect(b.left, 6240, 2600, 615));
        connect(button, &QAbstractButton::clicked, this, b.handler);
    }
    giveAccessKeys(this);

    centreOnScreen(this, size);
    pinInPlace(this);
}

void ExitWindow::showModally()
{
    // The same window can be shown again after a return; a flag left set would make closing it
    // skip the way back.
    m_leaving = false;
    // The keyboard starts on "Run VTM": Enter runs the game, Tab reaches the others.
    if (auto *run = findChild<QWidget *>(QStringLiteral("cmdrun")))
        run->setFocus();
    exec();
}

// For a mod folder C:\Games\Mod the command is C:\Games\, the executable's name, a space and the
// command line.
QString ExitWindow::gameCommand(const QString &modFolder, const QString &commandLine)
{
    // The parent folder keeps its trailing separator; a root keeps its single one.
    return withTrailingSep(fs::parentFolder(modFolder)) + kGameExecutable + QLatin1Char(' ') + commandLine;
}

void ExitWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, such as a restore, and must not replay
    // this. The zero timer defers the work until the event loop runs.
    if (!e->spontaneous())
        QTimer::singleShot(0, this, &ExitWindow::hideMainAndPlaySounds);
}

void ExitWindow::hideMainAndPlaySounds()
{
    if (!isVisible() || programEnding())
        return;
    if (m_hooks.hideMain)
        m_hooks.hideMain();
    playInterfaceSound("SHOTTY_ID_STRING");
    // The buttons work during the pause; a click runs before the bang.
    if (!waitWhileResponsive(1))
        return;
    playInterfaceSound("BANG_ID_STRING");
}

void ExitWindow::runGame()
{
    if (m_launching)
        return;
    // Set before the launch because the wait below still handles events, so another click can
    // re-enter here.
    m_launching = true;
    QString command = gameCommand(m_session.M(), m_session.settings.commandLine);
    try {
        launchCommand(command, ShowNoActivate);
    } catch (const LaunchError &err) {
        m_launching = false;
        MessageBox::show(this, QStringLiteral("Error"),
                         QStringLiteral("Error: unable to run ") + command + QStringLiteral("\n\n") + err.reason,
                         MessageIcon::Critical, QMessageBox::Ok);
        return;  // the window stays up: the player may return or close
    }
    const bool alive = waitWhileResponsive(0.5);
    m_launching = false;
    if (alive)
        leaveProgram();
}

void ExitWindow::returnToMainWindow()
{
    if (m_hooks.enableApply)
        m_hooks.enableApply();
    // Hidden before the main window is shown; a close event arriving afterwards finds it invisible
    // and does not return twice.
    hide();  // ends the modal showing
    if (m_hooks.showMain)
        m_hooks.showMain();
}

void ExitWindow::closeProgram() { leaveProgram(); }

void ExitWindow::leaveProgram()
{
    // Must be set before the hook runs, since closing the main window may close this one too.
    m_leaving = true;
    if (m_hooks.closeMain)
        m_hooks.closeMain();
}

void ExitWindow::closeEvent(QCloseEvent *e)
{
    // Closed by the system rather than a button: go back, as the return button does,
    // so the main window does not stay hidden. While the program ends, just close.
    e->accept();
    if (m_leaving || programEnding() || !isVisible())
        return;
    returnToMainWindow();
}

// Escape in a QDialog arrives here, not in closeEvent, so it needs the same way back.
void ExitWindow::reject()
{
    if (m_leaving || programEnding()) {
        QDialog::reject();
        return;
    }
    returnToMainWindow();
}

}  // namespace kt::ui
