/*
 * Runs a private PulseAudio daemon with a null sink and records that sink's monitor through parec.
 * start() first points this process's environment at the private folders, so that the daemon,
 * pactl, parec and the audio code under test inherit the same socket, and then polls until the
 * daemon answers. Recorded bytes gather in m_recorded, both from the recorder's signal and
 * whenever recorded() or mark() is called. Positions taken with mark() in a mono recording can be
 * handed to heardIn() to find the loud stretch.
 */
#include "audio_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>

namespace kt::test {

namespace {

// The daemon's module, PULSE_SINK and the recorder's device name must all agree on this name.
const char kSink[] = "kitrack_test";

// Children die with the test, even when it crashes.
void dieWithParent(QProcess &p)
{
    // This runs in the child between fork and exec, and the setting survives the exec. Linux ties
    // it to the thread that started the child, so the child also dies when that thread ends.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Asks with SIGTERM and falls back to SIGKILL after three seconds. A daemon stopped by pause()
// cannot act on the first, but the second ends it all the same.
void end(std::unique_ptr<QProcess> &p)
{
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
    p.reset();
}

}  // namespace

AudioServer::~AudioServer()
{
    // The recorder has to go before the members do: m_recorded is destroyed ahead of m_recorder,
    // whose signal handler appends to it.
    stopRecording();
    end(m_daemon);
}

bool AudioServer::start(QString *reason)
{
    if (!m_dir.isValid()) {
        *reason = QStringLiteral("no temporary folder");
        return false;
    }
    const QString root = m_dir.path();
    for (const char *sub : {"run", "home", "state", "config"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    const QString socket = root + QStringLiteral("/run/native");
    // The daemon and every client of it (Qt's audio, the recorder) find each other here
    // and nowhere else: no session bus, no user's server, no cookie.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/run")));
    qputenv("PULSE_RUNTIME_PATH", QFile::encodeName(root + QStringLiteral("/run")));
    qputenv("PULSE_STATE_PATH", QFile::encodeName(root + QStringLiteral("/state")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    // Streams that name no device of their own go to the null sink.
    qputenv("PULSE_SINK", kSink);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    m_daemon = std::make_unique<QProcess>();
    dieWithParent(*m_daemon);
    // The daemon logs to stderr; merged into the one channel, that log is what readAll() puts into
    // the failure reason below.
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    // With -n the default script is not loaded, so only the two modules given here are. The idle
    // time of -1 keeps the daemon alive while no client is connected.
    m_daemon->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                     QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--log-target=stderr"),
                     QStringLiteral("--load=module-null-sink sink_name=%1 rate=%2").arg(QLatin1String(kSink)).arg(kRate),
                     QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
    if (!m_daemon->waitForStarted(10000)) {
        *reason = QStringLiteral("pulseaudio does not start: ") + m_daemon->errorString();
        end(m_daemon);
        return false;
    }
    // Ready once it answers a client.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (m_daemon->state() != QProcess::Running)
            break;
        // The socket file alone does not show that the daemon answers; it only saves starting
        // pactl too early.
        if (QFileInfo::exists(socket)) {
            QProcess info;
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(10000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0)
                return true;
        }
        QThread::msleep(50);
    }
    *reason = QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(m_daemon->readAll()).trimmed();
    end(m_daemon);
    return false;
}

void AudioServer::pause()
{
    // Without a running process processId() is 0, and a kill() on 0 would signal the test's whole
    // process group.
    if (running())
        ::kill(pid_t(m_daemon->processId()), SIGSTOP);
}

void AudioServer::resume()
{
    if (running())
        ::kill(pid_t(m_daemon->processId()), SIGCONT);
}

void AudioServer::kill()
{
    stopRecording();
    if (!m_daemon)
        return;
    m_daemon->kill();
    m_daemon->waitForFinished(5000);
    m_daemon.reset();
}

QStringList AudioServer::playing()
{
    QProcess list;
    list.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    // A timeout comes back as a line of text, so a hung server is not taken for one with nothing
    // playing.
    if (!list.waitForFinished(10000))
        return {QStringLiteral("pactl does not answer")};
    return QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool AudioServer::startRecording(QString *reason, int channels)
{
    stopRecording();
    // Cleared only after stopRecording(), which still appends the old recorder's last output.
    m_recorded.clear();
    m_channels = channels;
    m_recorder = std::make_unique<QProcess>();
    dieWithParent(*m_recorder);
    QObject::connect(m_recorder.get(), &QProcess::readyReadStandardOutput, [this] {
        m_recorded += m_recorder->readAllStandardOutput();
    });
    m_recorder->start(QStringLiteral("parec"),
                      {QStringLiteral("--device=%1.monitor").arg(QLatin1String(kSink)), QStringLiteral("--format=s16le"),
                       QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=%1").arg(channels),
                       QStringLiteral("--latency-msec=10"), QStringLiteral("--raw")});
    if (!m_recorder->waitForStarted(10000)) {
        *reason = QStringLiteral("parec does not start: ") + m_recorder->errorString();
        return false;
    }
    // Recording once the first samples come in.
    const QDeadlineTimer deadline(20000);
    // A tenth of a second must arrive: 4410 frames, which is 8820 bytes in mono and 17640 in
    // stereo. mark() itself drains the pipe, so the count moves on without the signal.
    while (!deadline.hasExpired() && m_recorder->state() == QProcess::Running && mark() < kRate / 10) {
        m_recorder->waitForReadyRead(100);
        QCoreApplication::processEvents();
    }
    if (mark() < kRate / 10) {
        *reason = QStringLiteral("parec records nothing: ") + QString::fromLocal8Bit(m_recorder->readAllStandardError());
        return false;
    }
    return true;
}

const QByteArray &AudioServer::recorded()
{
    if (m_recorder)
        m_recorded += m_recorder->readAllStandardOutput();
    return m_recorded;
}

void AudioServer::stopRecording()
{
    // Unread output would be lost with the process, so it is drained first. Without a recorder
    // both calls do nothing.
    recorded();
    end(m_recorder);
}

// Positions count 16-bit samples, and `to` is cut to what was recorded. With `from` 44100 and loud
// samples from 66150 to 88200, start is 0.5, end 1.0 and the length 0.5 seconds. Quiet gaps in
// between do not split the stretch.
Heard heardIn(const QByteArray &samples, qint64 from, qint64 to, int threshold)
{
    const auto *s = reinterpret_cast<const qint16 *>(samples.constData());
    to = std::min<qint64>(to, samples.size() / 2);
    Heard h;
    for (qint64 i = std::max<qint64>(from, 0); i < to; ++i) {
        if (std::abs(int(s[i])) > threshold) {
            const double t = double(i - from) / AudioServer::kRate;
            // -1 marks that nothing was heard yet; t itself is never negative, as i starts at
            // `from` or later.
            if (h.start < 0)
                h.start = t;
            h.end = t;
        }
    }
    return h;
}

}  // namespace kt::test
