#include "splash_window.h"

#include "look.h"
#include "main_window.h"
#include "message_box.h"
#include "options_window.h"
#include "picture_store.h"
#include "platform/delay.h"
#include "startup/version.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace kt::ui {

namespace {

QLabel *overlayLabel(QWidget *parent, const char *name, const QColor &colour, Qt::Alignment align)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(kitFont());
    l->setAlignment(align);
    l->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

}  // namespace

SplashWindow::SplashWindow(Session &session, MainWindow &main, const QString &ownFolder, QWidget *parent)
    : QWidget(parent), m_session(session), m_main(main), m_ownFolder(ownFolder)
{
    setObjectName(QStringLiteral("splash"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(tw(6030), tw(3840));
    setWindowIcon(PictureStore::programIcon());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setGeometry(rect());
    picture->setPixmap(PictureStore::picture(QStringLiteral("splash")));

    m_version = overlayLabel(this, "version", QColor(192, 192, 0), Qt::AlignRight | Qt::AlignVCenter);
    m_version->setGeometry(QRect(0, tw(3600), width() - tw(120), tw(240)));

    m_status = overlayLabel(this, "l_status", QColor(255, 0, 0), Qt::AlignCenter);
    m_status->setGeometry(twRect(600, 3300, 4815, 255));

    m_ini = new QPlainTextEdit(this);
    m_ini->setObjectName(QStringLiteral("ini"));
    m_ini->hide();

    // Load step.
    m_started = false;
    m_version->setText(versionText());
    const QString caption = kProductName + QLatin1Char(' ') + versionText();
    setWindowTitle(caption);

    m_session.status = [this](const QString &text) { setStatus(text); };

    centreOnScreen(this);
}

void SplashWindow::setStatus(const QString &text)
{
    // The scans tell their text for every set; only a new text is worth painting.
    if (text == m_status->text())
        return;
    m_status->setText(text);
    // The scans keep the event loop waiting: paint now.
    m_status->repaint();
}

bool SplashWindow::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && !m_started)
        QTimer::singleShot(0, this, &SplashWindow::startOnce);
    return QWidget::event(e);
}

void SplashWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // A desktop without a window manager may never activate the window; the window
    // appearing on the screen stands in for the activation then. Until it has, nothing
    // on it can be painted, and the scans would run behind a blank status line.
    if (m_started)
        return;
    QWindow *window = windowHandle();
    if (window && !window->isExposed()) {
        window->installEventFilter(this);
        // A window that never appears does not hold the start up for long.
        QTimer::singleShot(kExposeWaitMs, this, &SplashWindow::startOnce);
    } else {
        QTimer::singleShot(0, this, &SplashWindow::startOnce);
    }
}

bool SplashWindow::eventFilter(QObject *watched, QEvent *e)
{
    QWindow *window = windowHandle();
    if (watched == window && e->type() == QEvent::Expose && window->isExposed()) {
        window->removeEventFilter(this);
        // After the window has painted itself.
        QTimer::singleShot(0, this, &SplashWindow::startOnce);
    }
    return QWidget::eventFilter(watched, e);
}

bool SplashWindow::showFirst()
{
    m_held = true;
    show();
    // Until the window is on the screen, at most as long as the start-up waits for it.
    // Only the window system's events: no input, and nothing a second start hands over
    // before the window that takes it is built.
    QElapsedTimer clock;
    clock.start();
    QWindow *window = windowHandle();
    while (window && !window->isExposed() && clock.elapsed() < kExposeWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                            QEventLoop::WaitForMoreEvents);
    const bool onScreen = window && window->isExposed();
    if (onScreen)
        repaint();
    return onScreen;
}

void SplashWindow::begin()
{
    if (!m_held) {
        show();
        return;
    }
    m_held = false;
    QWindow *window = windowHandle();
    // An expose still awaited starts it as in showEvent; so does the wait running out.
    if (window && !window->isExposed())
        QTimer::singleShot(kExposeWaitMs, this, &SplashWindow::startOnce);
    else
        QTimer::singleShot(0, this, &SplashWindow::startOnce);
}

void SplashWindow::startOnce()
{
    if (m_started || m_held)
        return;
    m_started = true;
    runStartup(m_session, *this, m_ownFolder);
    if (startupDone && !programEnding() && !m_session.firstRun && m_main.isVisible())
        startupDone();
}

void SplashWindow::startFirstRun()
{
    m_session.firstRun = true;
    hide();
    if (showFirstRunWindow)
        showFirstRunWindow();
}

void SplashWindow::reportCorruptSettings()
{
    MessageBox::show(this, QStringLiteral("Error"), kCorruptIniMessage, MessageIcon::Critical, QMessageBox::Ok);
    // Ends at once: no close step, nothing written.
    endProgram(1);
}

void SplashWindow::showMainWindow()
{
    m_main.setWindowTitle(windowTitle());
    m_ini->setPlainText(m_session.settings.text);
    m_main.optionsWindow()->loadSettings(m_session.settings);
    m_main.show();
    m_main.activateWindow();
}

void SplashWindow::hideStartupWindow() { hide(); }

void SplashWindow::closeEvent(QCloseEvent *e)
{
    // The player's close box does not cut the start-up short; the program closes
    // this window itself when it ends.
    if (e->spontaneous() && !programEnding() && !m_main.closeStepDone()) {
        e->ignore();
        return;
    }
    e->accept();
}

}  // namespace kt::ui
