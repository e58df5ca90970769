#pragma once
// A real audio server for tests and benchmarks: a PulseAudio daemon of its own with one
// null sink, in a private temporary folder, and a recorder of what that sink plays.
// Start it before the first audio device is opened: it points PULSE_SERVER at itself.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kt::test {

class AudioServer {
public:
    static constexpr int kRate = 44100;  // what the recorder records: 16-bit, mono or stereo

    AudioServer() = default;
    ~AudioServer();
    // Starts the daemon and waits until it answers; false with the reason when it cannot.
    bool start(QString *reason);
    // Starts it again after kill(), in the same folders, as a restarted server would.
    bool running() const { return m_daemon && m_daemon->state() == QProcess::Running; }
    // The daemon stalls (SIGSTOP) and goes on (SIGCONT), as a server that hangs would.
    void pause();
    void resume();
    // The daemon dies at once (SIGKILL); the recording ends with it.
    void kill();

    // Starts recording the sink's monitor in one or two channels; false when the
    // recorder does not run.
    bool startRecording(QString *reason, int channels = 1);
    // Everything recorded so far, as signed 16-bit frames at kRate (interleaved).
    const QByteArray &recorded();
    // How many frames are recorded so far: a mark in time.
    qint64 mark() { return recorded().size() / (2 * m_channels); }
    void stopRecording();
    // The streams playing to the sink now, as `pactl list short sink-inputs` lists them.
    QStringList playing();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_recorder;
    QByteArray m_recorded;
    int m_channels = 1;
};

// Where a stretch of the recording is loud: the first and the last sample above a
// threshold, in seconds from `from`; a negative length when it is all silence.
struct Heard {
    double start = -1, end = -1;
    double length() const { return start < 0 ? -1 : end - start; }
};
Heard heardIn(const QByteArray &samples, qint64 from, qint64 to, int threshold = 1000);

}  // namespace kt::test
