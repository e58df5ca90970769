/*
 * Lets one process own a program folder and passes later starts' arguments to it over a local
 * socket. The owner calls claim(), which takes the lock before it listens; from then on each
 * connection is read piece by piece until a whole message is in, answered, and passed on by
 * signal. A start whose claim() failed calls handOver() instead, which blocks until the reply or
 * the deadline. Both sides take the socket's name from the lock's key, which is how they meet.
 */
#include "single_instance.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

namespace kt::app {

namespace {
const QByteArray kReply = QByteArrayLiteral("ok\n");
constexpr qint64 kMaxMessage = 1 << 20;
}  // namespace

SingleInstance::SingleInstance(const QString &programFolder, QObject *parent)
    : QObject(parent), m_folder(programFolder), m_lock(programFolder)
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    if (!m_lock.tryLock())
        return false;
    if (m_server)
        return true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that died is ours to replace: we hold the lock.
    QLocalServer::removeServer(m_lock.key());
    // A failed listen is only logged: the lock is held, so the claim still stands, but later
    // starts get no answer.
    if (!m_server->listen(m_lock.key()))
        qWarning("kitrack: cannot listen on %s: %s", qPrintable(m_lock.key()), qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes may have arrived before readyRead was connected, so what is there is read at once.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    QByteArray buffer = socket->property("kitrackBuffer").toByteArray() + socket->readAll();
    // Past 1,048,576 bytes the connection is dropped without a reply, so the sender's handOver()
    // returns false.
    if (buffer.size() > kMaxMessage) {
        socket->abort();
        return;
    }
    // A message may come in several pieces; the part read so far stays on its own socket, so
    // connections don't mix.
    socket->setProperty("kitrackBuffer", buffer);
    // The message ends with an empty line: "\n" alone, or "\n\n" after the last argument.
    if (!(buffer == "\n" || buffer.endsWith("\n\n")))
        return;
    socket->setProperty("kitrackBuffer", QByteArray());
    QStringList arguments;
    // "a\nb\n\n" splits into "a", "b" and two empty pieces, which are dropped: two arguments. A
    // lone "\n" gives none.
    for (const QByteArray &line : buffer.split('\n'))
        if (!line.isEmpty())
            arguments.append(QString::fromUtf8(line));
    // The reply leaves before the signal is emitted, so the sender doesn't wait for the receivers'
    // work.
    socket->write(kReply);
    socket->flush();
    if (m_window) {
        if (m_window->isMinimized())
            m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
    }
    // A question the window is waiting on stays on top of it.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    emit argumentsReceived(arguments);
}

bool SingleInstance::handOver(const QStringList &arguments, int timeoutMs)
{
    QByteArray message;
    // A newline inside an argument would split it in two on arrival, so it becomes a space.
    for (const QString &a : absoluteArguments(arguments))
        message += a.toUtf8().replace('\n', ' ') + '\n';
    message += '\n';
    const QDeadlineTimer deadline(timeoutMs);
    // The window may be between taking the lock and listening: try until the deadline.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_lock.key());
        // One attempt waits at most a second, or less when less remains: 300 ms left means 300 ms.
        if (socket.waitForConnected(int(std::min<qint64>(1000, deadline.remainingTime())))) {
            socket.write(message);
            if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
                return false;
            QByteArray reply;
            while (!reply.endsWith('\n') && socket.waitForReadyRead(int(deadline.remainingTime())))
                reply += socket.readAll();
            return reply == kReply;
        }
        QThread::msleep(100);
    }
    return false;
}

QStringList SingleInstance::absoluteArguments(const QStringList &arguments)
{
    QStringList out;
    // Relative paths are resolved here because the running window may have another current folder:
    // in /home/u, "../a" becomes "/home/a", while "-x" stays.
    for (const QString &a : arguments)
        out.append(a.startsWith(QLatin1Char('-')) ? a : QDir::cleanPath(QDir::current().absoluteFilePath(a)));
    return out;
}

QString SingleInstance::busyMessage(const QString &programFolder)
{
    return QStringLiteral("Kitrack cannot start: the program folder %1 is in use by kitrack-add or "
                          "kitrack-defaults, or by a Kitrack window that does not answer. Wait for the tool to "
                          "finish (or close the other window), then start Kitrack again.")
        .arg(QDir::toNativeSeparators(programFolder));
}

}  // namespace kt::app
