/*
 * Carries dialog calls from a worker to the thread of the application object and blocks the worker
 * until the answer is back. Each method wraps its call to m_onWindow in a lambda and gives
 * onWindowThread() the answer to use when the program is ending.
 */
#include "worker_dialogs.h"

#include "platform/delay.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace kt::ui {

namespace {

int g_asking = 0;  // touched on the window's thread only

// Runs `ask` on the window's thread and returns its answer; once the program is ending
// nothing more is shown and `ending` is the answer (No, Keep: nothing is replaced).
template <typename R, typename F>
R onWindowThread(R ending, F ask)
{
    auto guarded = [&]() -> R {
        // Tested when the call runs, not when it is queued, so a question that waited while the
        // program began to end is not shown.
        if (programEnding())
            return ending;
        // A count, not a flag, because calls can nest: an open box runs its own event loop, which
        // may deliver another worker's question.
        ++g_asking;
        const R answer = ask();
        --g_asking;
        return answer;
    };
    QCoreApplication *app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, so the question is asked
    // directly.
    if (!app || QThread::currentThread() == app->thread())
        return guarded();
    R answer = ending;
    QMetaObject::invokeMethod(app, guarded, Qt::BlockingQueuedConnection, &answer);
    return answer;
}

}  // namespace

bool workerAsking() { return g_asking > 0; }

void WorkerDialogs::showMessage(const QString &title, const QString &text, MessageIcon icon)
{
    // The returned bool is unused; it only gives the template an answer type.
    onWindowThread(false, [&] {
        m_onWindow.showMessage(title, text, icon);
        return true;
    });
}

void WorkerDialogs::showOutcome(const QString &title, const QString &text)
{
    onWindowThread(false, [&] {
        m_onWindow.showOutcome(title, text);
        return true;
    });
}

bool WorkerDialogs::askYesNo(const QString &title, const QString &text, MessageIcon icon)
{
    return onWindowThread(false, [&] { return m_onWindow.askYesNo(title, text, icon); });
}

bool WorkerDialogs::askYesNoDefaultNo(const QString &title, const QString &text, MessageIcon icon)
{
    return onWindowThread(false, [&] { return m_onWindow.askYesNoDefaultNo(title, text, icon); });
}

bool WorkerDialogs::askRetry(const QString &title, const QString &text, MessageIcon icon)
{
    return onWindowThread(false, [&] { return m_onWindow.askRetry(title, text, icon); });
}

ModelChoice WorkerDialogs::runModelDialog(const QString &message, const QString &proposedName,
                                          const QString &gameFile, const std::function<bool(const QString &)> &save)
{
    // The worker is blocked meanwhile, so `save` must not wait for it.
    return onWindowThread(ModelChoice::Keep,
                          [&] { return m_onWindow.runModelDialog(message, proposedName, gameFile, save); });
}

}  // namespace kt::ui
