/*
 * Draws the waveform of one sound file and plays the file on a click. setFile() drops the old
 * peaks and starts the read on the thread pool; the finished handler stores the result on the
 * widget's thread and sets m_ready. Painting and clicking decide by m_ready and m_peaks.error
 * alone, which gives three states: reading, failed and playable.
 */
#include "ui/wave_view.h"

#include "platform/sound.h"

#include <QPainter>
#include <QtConcurrent>

#include <algorithm>

namespace kt::ui {

WaveView::WaveView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 120);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to play"));
    connect(&m_watcher, &QFutureWatcher<audio::WavePeaks>::finished, this, [this] {
        // Only the file asked for last counts.
        if (m_watcher.property("path").toString() != m_path)
            return;
        m_peaks = m_watcher.result();
        m_ready = true;
        update();
        emit peaksReady();
    });
}

void WaveView::setFile(const QString &path)
{
    // A finished read is kept, even one that ended in an error. Asking again for a file that is
    // still being read starts a new read.
    if (path == m_path && m_ready)
        return;
    m_path = path;
    m_ready = false;
    m_peaks = {};
    update();
    m_watcher.setProperty("path", path);
    m_watcher.setFuture(QtConcurrent::run(audio::readWavePeaks, path, 400));
}

void WaveView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(32, 36, 44));
    const QRect area = rect().adjusted(4, 4, -4, -24);
    p.setPen(palette().color(QPalette::BrightText));
    if (!m_ready) {
        p.setPen(Qt::lightGray);
        p.drawText(area, Qt::AlignCenter, QStringLiteral("Reading..."));
        return;
    }
    if (!m_peaks.error.isEmpty()) {
        p.setPen(Qt::lightGray);
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_peaks.error);
        return;
    }
    const int n = int(m_peaks.high.size());
    const double mid = area.center().y();
    const double half = area.height() / 2.0;
    p.setPen(QColor(110, 200, 120));
    for (int x = 0; x < area.width(); ++x) {
        // Picks the peak for a pixel column. With n = 400 and a widget 160 wide, the area is 152
        // wide and its last column, x = 151, takes peak 151 * 400 / 152 = 397.
        const int c = std::min(n - 1, x * n / std::max(1, area.width()));
        p.drawLine(QPointF(area.left() + x, mid - m_peaks.high[c] * half),
                   QPointF(area.left() + x, mid - m_peaks.low[c] * half));
    }
    p.setPen(Qt::lightGray);
    p.drawText(rect().adjusted(4, 0, -4, -4), Qt::AlignBottom | Qt::AlignHCenter,
               QStringLiteral("%1 s - click to play").arg(m_peaks.seconds, 0, 'f', 2));
}

void WaveView::mousePressEvent(QMouseEvent *)
{
    if (m_ready && m_peaks.error.isEmpty())
        soundPlayer().playFile(m_path);
}

}  // namespace kt::ui
