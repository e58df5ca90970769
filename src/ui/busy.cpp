#include "busy.h"

#include "platform/delay.h"
#include "platform/progress.h"
#include "platform/scheduling.h"
#include "ui/look.h"
#include "ui/worker_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <memory>

namespace kt::ui {

namespace {

bool g_running = false;

constexpr int kShowAfterMs = 500;
constexpr int kRefreshMs = 100;

QString megabytes(qint64 bytes) { return QString::number((bytes + (1 << 19)) >> 20); }

// The small window over the busy one: what is being done, which file, how far.
class ProgressWindow : public QWidget {
public:
    ProgressWindow(QWidget *over, const BusyText &text) : QWidget(over, Qt::Tool), m_text(text)
    {
        setObjectName(QStringLiteral("busyprogress"));
        setWindowTitle(text.title);
        adoptProgramLook(this);
        auto *layout = new QVBoxLayout(this);
        m_what = new QLabel(this);
        m_what->setObjectName(QStringLiteral("busy_what"));
        m_file = new QLabel(this);
        m_file->setObjectName(QStringLiteral("busy_file"));
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("busy_bar"));
        m_bar->setTextVisible(false);
        for (QLabel *l : {m_what, m_file})
            l->setTextFormat(Qt::PlainText);
        layout->addWidget(m_what);
        layout->addWidget(m_file);
        layout->addWidget(m_bar);
        setFixedWidth(tw(6000));
        refresh();
    }

    void closing()
    {
        m_closing = true;
        refresh();
    }

    void refresh()
    {
        const progress::State s = progress::current();
        QString what = m_text.title + QStringLiteral("...");
        if (s.total > 0)
            what += QStringLiteral(" %1 %2 of %3").arg(m_text.step.toLower()).arg(qMin(s.done + 1, s.total)).arg(s.total);
        // The whole plan, from the start: files and megabytes copied of all there are.
        if (s.planFiles > 0) {
            const qint64 bytes = qMin(s.planBytes, s.planBytesDone + (s.planCopy ? s.fileDone : 0));
            what += QStringLiteral("\n%1 of %2 files, %3 of %4 MB")
                        .arg(s.planFilesDone)
                        .arg(s.planFiles)
                        .arg(megabytes(bytes), megabytes(s.planBytes));
        }
        if (m_closing)
            what += QStringLiteral("\nKitrack closes when this is done.");
        m_what->setText(what);
        QString file;
        if (!s.file.isEmpty()) {
            file = m_file->fontMetrics().elidedText(s.file, Qt::ElideMiddle, width() - tw(300));
            if (s.fileSize >= (8 << 20))
                file += QStringLiteral("\n%1 of %2 MB").arg(megabytes(s.fileDone), megabytes(s.fileSize));
        }
        m_file->setText(file);
        m_file->setToolTip(s.file);
        m_bar->setRange(0, qMax(1, s.total));
        m_bar->setValue(qMin(s.done, qMax(1, s.total)));
    }

    // Beside the busy window, so that none of its controls are hidden while it works.
    void showBeside(QWidget *busy)
    {
        adjustSize();
        const QScreen *screen = busy->screen();
        const QRect keepClear = busy->frameGeometry();
        if (screen) {
            // move() places the outer frame: count the frame the window system adds,
            // once it has added one (a usual title bar until then).
            QSize frame = frameGeometry().size() - size();
            if (frame.isEmpty() && busy->frameGeometry().size() != busy->size())
                frame = busy->frameGeometry().size() - busy->size();
            move(placeBeside(screen->availableGeometry(), keepClear, size() + frame).topLeft());
        } else {
            move(keepClear.center() - QPoint(width() / 2, height() / 2));
        }
        show();
        raise();
    }

private:
    BusyText m_text;
    QLabel *m_what = nullptr;
    QLabel *m_file = nullptr;
    QProgressBar *m_bar = nullptr;
    bool m_closing = false;
};

bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Keeps the busy window from taking input while the work runs, and turns its close
// into a request that is carried out afterwards.
class InputGuard : public QObject {
public:
    explicit InputGuard(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~InputGuard() override { qApp->removeEventFilter(this); }

    bool closeRequested() const { return m_closeRequested; }
    std::function<void()> onCloseRequest;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::Close && watched == m_window) {
            event->ignore();
            if (!m_closeRequested) {
                m_closeRequested = true;
                if (onCloseRequest)
                    onCloseRequest();
            }
            return true;
        }
        if (t == QEvent::Shortcut)
            return QApplication::activeWindow() == m_window;
        if (!isInput(t) || !watched->isWidgetType())
            return false;
        return static_cast<QWidget *>(watched)->window() == m_window;
    }

private:
    QPointer<QWidget> m_window;
    bool m_closeRequested = false;
};

// Runs `work` on a thread of its own named `name` while the window's thread turns its
// event loop, until the work is done or the program ends; then `onProgramEnd` (when the
// program ends first) and a wait for the thread, during which events still flow, so a
// worker waiting on the window's thread (its board changes) can finish.
void runOnThread(const QString &name, const std::function<void()> &work, const std::function<void()> &onProgramEnd)
{
    // The copying gives way to the window's thread, so the window answers on a busy machine.
    std::unique_ptr<QThread> worker(QThread::create([&work] {
        scheduling::yieldToWindow();
        work();
    }));
    worker->setObjectName(name);
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    while (!worker->isFinished() && !programEnding())
        loop.exec();
    if (!worker->isFinished() && onProgramEnd)
        onProgramEnd();
    while (!worker->wait(10))
        QCoreApplication::processEvents();
}

}  // namespace

bool busyWorking() { return g_running; }

BusyText walkText() { return {QStringLiteral("Installing"), QStringLiteral("Slot")}; }
BusyText backupText() { return {QStringLiteral("Making backups"), QStringLiteral("File")}; }

bool runOffWindow(Session &session, QWidget *window, const BusyText &text, const std::function<void()> &work)
{
    if (g_running)
        return false;
    g_running = true;
    progress::clear();

    // The player is asked on the window's thread while the work runs.
    Dialogs *windowDialogs = session.dialogs;
    std::unique_ptr<WorkerDialogs> workerDialogs;
    if (windowDialogs) {
        workerDialogs = std::make_unique<WorkerDialogs>(*windowDialogs);
        session.dialogs = workerDialogs.get();
    }
    const std::function<void()> chooseModFolder = session.chooseModFolder;
    if (chooseModFolder)
        session.chooseModFolder = [chooseModFolder] {
            if (QThread::currentThread() == qApp->thread())
                chooseModFolder();
            else
                QMetaObject::invokeMethod(qApp, chooseModFolder, Qt::BlockingQueuedConnection);
        };

    auto guard = std::make_unique<InputGuard>(window);
    // Made now, before the worker fills the disk's queue: its fonts and style are
    // loaded while reading them costs nothing; shown only after half a second.
    std::unique_ptr<ProgressWindow> made;
    if (window) {
        made = std::make_unique<ProgressWindow>(window, text);
        made->ensurePolished();
        made->adjustSize();
    }
    std::unique_ptr<ProgressWindow> shown;
    const bool hadCursor = window && window->testAttribute(Qt::WA_SetCursor);
    const QCursor oldCursor = window ? window->cursor() : QCursor();
    auto showProgress = [&] {
        if (shown || !window || programEnding())
            return;
        shown = std::move(made);
        shown->refresh();
        shown->setCursor(Qt::BusyCursor);
        window->setCursor(Qt::BusyCursor);
        shown->showBeside(window);
    };
    guard->onCloseRequest = [&] {
        showProgress();
        if (shown)
            shown->closing();
    };
    // Half a second of work, not counting the time the player takes to answer a
    // question the work asked (the question before a Reset all, the model dialog).
    QElapsedTimer clock;
    clock.start();
    qint64 asked = 0, askedSince = -1;
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        if (workerAsking()) {
            if (askedSince < 0)
                askedSince = clock.elapsed();
            return;
        }
        if (askedSince >= 0) {
            asked += clock.elapsed() - askedSince;
            askedSince = -1;
        }
        if (!shown && clock.elapsed() - asked >= kShowAfterMs)
            showProgress();
        if (shown)
            shown->refresh();
    });
    refresh.start(kRefreshMs);

    // Ending the program leaves every event loop; the worker is waited for all the same
    // (its questions are answered No at once by then, its last changes to the board are
    // carried out while it is waited for).
    runOnThread(QStringLiteral("walk"), work, {});

    refresh.stop();
    shown.reset();
    made.reset();
    if (window) {
        if (hadCursor)
            window->setCursor(oldCursor);
        else
            window->unsetCursor();
    }
    session.dialogs = windowDialogs;
    session.chooseModFolder = chooseModFolder;
    const bool closeRequested = guard->closeRequested();
    guard.reset();
    g_running = false;
    if (closeRequested && window && !programEnding())
        window->close();
    return true;
}

void runWithByteProgress(QWidget *parent, const ByteProgressText &text, const std::function<void(const ByteProgress &)> &work)
{
    QProgressDialog dialog(text.label, QStringLiteral("&Cancel"), 0, 1000, parent);
    dialog.setObjectName(text.objectName);
    adoptProgramLook(&dialog);
    dialog.setWindowTitle(text.title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(kShowAfterMs);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);

    std::atomic<bool> cancelled = false;
    std::atomic<int> permille = 0;
    QObject::connect(&dialog, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (programEnding())
            cancelled = true;
        if (dialog.value() != permille)
            dialog.setValue(permille);
    });
    tick.start(kRefreshMs);

    // The window under the dialog takes no second command; a second start's archives
    // wait for the end as they wait for a walk's.
    const bool wasRunning = std::exchange(g_running, true);
    auto guard = std::make_unique<InputGuard>(parent ? parent->window() : nullptr);
    runOnThread(
        QStringLiteral("archive"),
        [&] {
            work([&](qint64 done, qint64 total) {
                permille = total > 0 ? int(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0;
                return !cancelled;
            });
        },
        [&] { cancelled = true; });  // the program ends: the work stops at its next progress

    tick.stop();
    dialog.close();
    const bool closeRequested = guard->closeRequested();
    guard.reset();
    g_running = wasRunning;
    if (closeRequested && parent && !programEnding())
        parent->window()->close();
}

}  // namespace kt::ui
