#pragma once
// One Kitrack window per program folder.
//
// The first `kitrack` on a program folder takes the folder's lock (ProgramFolderLock)
// and listens on a local socket of the same name ("kitrack-" and a hash of the folder's
// canonical path). A second `kitrack` on the same folder finds the lock held and hands
// over instead of opening a second window:
//
//   1. it connects to the socket;
//   2. it sends its command-line arguments (without the program name), each turned into
//      an absolute path, as UTF-8 text, one argument a line ending in "\n"; an empty
//      line ends the message (there may be no arguments at all);
//   3. it waits for the reply "ok\n" and ends with exit code 0.
//
// The first one answers "ok\n", brings its main window to the front and emits
// argumentsReceived() with the arguments. When the lock is held but nobody answers (a
// command-line tool holds it, or the window is only starting), the second start says
// so and ends with exit code 1.

#include "platform/folder_lock.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLocalServer;
class QLocalSocket;


namespace kt::app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &programFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and starts listening; false when another program holds the folder.
    bool claim();
    // The second start's part: sends `arguments` to the running window and waits for its
    // reply, up to `timeoutMs`. True when the window has them.
    bool handOver(const QStringList &arguments, int timeoutMs = 10000);

    // The window brought to the front when another start hands over.
    void setWindow(QWidget *window) { m_window = window; }

    // Arguments as the second start sends them: absolute paths, as given otherwise.
    static QStringList absoluteArguments(const QStringList &arguments);
    // The message of a second start that found the folder busy with nobody to hand to.
    static QString busyMessage(const QString &programFolder);

signals:
    // A second start handed over its arguments (absolute paths; may be none).
    void argumentsReceived(const QStringList &arguments);

private:
    void onConnection();
    void readFrom(QLocalSocket *socket);

    QString m_folder;
    ProgramFolderLock m_lock;
    QLocalServer *m_server = nullptr;
    QPointer<QWidget> m_window;
};

}  // namespace kt::app
