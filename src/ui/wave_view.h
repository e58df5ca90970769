#pragma once
// A fire sound as a waveform: the audio room reads the peaks on a worker, the duration
// is shown beneath, and a click plays the sound.

#include "audio/wave_peaks.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

namespace kt::ui {

class WaveView : public QWidget {
    Q_OBJECT
public:
    explicit WaveView(QWidget *parent = nullptr);
    // Reads the file on a worker; the picture follows when the peaks are there.
    void setFile(const QString &path);
    QString file() const { return m_path; }
    bool ready() const { return m_ready; }
    const audio::WavePeaks &peaks() const { return m_peaks; }

signals:
    void peaksReady();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_path;
    audio::WavePeaks m_peaks;
    bool m_ready = false;
    QFutureWatcher<audio::WavePeaks> m_watcher;
};

}  // namespace kt::ui
