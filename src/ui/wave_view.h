#pragma once
// A fire sound as a waveform: the peaks are read with libsndfile on a worker, the
// duration is shown beneath, and a click plays the sound.

#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QWidget>

namespace kt::ui {

struct WavePeaks {
    QList<float> low, high;  // per column, -1..1
    double seconds = 0;
    QString error;           // why there is no waveform, in words
};

// Reads the sound at `path` and reduces it to `columns` peaks (runs on any thread).
WavePeaks readWavePeaks(const QString &path, int columns);

class WaveView : public QWidget {
    Q_OBJECT
public:
    explicit WaveView(QWidget *parent = nullptr);
    // Reads the file on a worker; the picture follows when the peaks are there.
    void setFile(const QString &path);
    QString file() const { return m_path; }
    bool ready() const { return m_ready; }
    const WavePeaks &peaks() const { return m_peaks; }

signals:
    void peaksReady();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_path;
    WavePeaks m_peaks;
    bool m_ready = false;
    QFutureWatcher<WavePeaks> m_watcher;
};

}  // namespace kt::ui
