#pragma once
// A real audio server for tests and benchmarks: a PulseAudio daemon of its own with one
// null sink, in a private temporary folder, and a recorder of what that sink plays.
// Start it before the first audio device is opened: it points PULSE_SERVER at itself.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kt::test {

class AudioServer {
public:
    static constexpr int kRate = 44100;  // what the recorder records: mono, 16-bit

    AudioServer() = default;
    ~AudioServer();
    // Starts the daemon and waits until it answers; false with the reason when it cannot.
    bool start(QString *reason);
    bool running() const { return m_daemon && m_daemon->state() == QProcess::Running; }

    // Starts recording the sink's monitor; false when the recorder does not run.
    bool startRecording(QString *reason);
    // Everything recorded so far, as mono signed 16-bit samples at kRate.
    const QByteArray &recorded();
    // How many samples are recorded so far: a mark in time.
    qint64 mark() { return recorded().size() / 2; }
    void stopRecording();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_recorder;
    QByteArray m_recorded;
};

// Where a stretch of the recording is loud: the first and the last sample above a
// threshold, in seconds from `from`; a negative length when it is all silence.
struct Heard {
    double start = -1, end = -1;
    double length() const { return start < 0 ? -1 : end - start; }
};
Heard heardIn(const QByteArray &samples, qint64 from, qint64 to, int threshold = 1000);

}  // namespace kt::test
