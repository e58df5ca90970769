#pragma once
// The start-up window `splash`: picture, version, one status line. On its first
// activation it runs the start-up sequence, which ends by showing the main window and
// hiding this one, or hands over to the first-run window, or reports a corrupt
// settings file and ends the program.

#include "startup/sequence.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace kt::ui {

class MainWindow;

class SplashWindow : public QWidget, public StartupWindows {
    Q_OBJECT
public:
    // `ownFolder` is the running program's folder; it becomes {P}.
    SplashWindow(Session &session, MainWindow &main, const QString &ownFolder, QWidget *parent = nullptr);

    // Shows the first-run window; the application sets it.
    std::function<void()> showFirstRunWindow;
    // Runs once the start-up sequence has shown the main window (not in a first run).
    std::function<void()> startupDone;

    // Shows a text on the status line and paints it at once; the same text again
    // changes nothing.
    void setStatus(const QString &text);

    // Shows the window and paints it at once, before the rest of the program is built;
    // the start-up sequence waits for begin(). Returns whether the window is on the screen.
    bool showFirst();
    // Shows the window (unless showFirst did); the start-up sequence runs on its first
    // activation, or once it is on the screen.
    void begin();

    // Runs the start-up sequence unless it has begun already.
    void startOnce();
    bool started() const { return m_started; }

    // StartupWindows
    void startFirstRun() override;
    void reportCorruptSettings() override;
    void showMainWindow() override;
    void hideStartupWindow() override;

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    Session &m_session;
    MainWindow &m_main;
    QString m_ownFolder;
    QLabel *m_status;
    QLabel *m_version;
    QPlainTextEdit *m_ini;
    bool m_started = false;  // the once-mark
    bool m_held = false;     // shown first: the sequence waits for begin()
    static constexpr int kExposeWaitMs = 500;
};

}  // namespace kt::ui
