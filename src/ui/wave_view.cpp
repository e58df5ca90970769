#include "ui/wave_view.h"

#include "platform/files.h"
#include "platform/sound.h"

#include <QPainter>
#include <QtConcurrent>

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace kt::ui {

WavePeaks readWavePeaks(const QString &path, int columns)
{
    WavePeaks w;
    if (!fs::isFile(path)) {
        w.error = QStringLiteral("%1 is missing").arg(path);
        return w;
    }
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(fs::resolve(path)).constData(), SFM_READ, &info);
    if (!file) {
        w.error = QStringLiteral("%1 is no sound that can be read (%2)").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
        return w;
    }
    if (info.channels <= 0 || info.channels > 64 || info.samplerate <= 0 || info.frames <= 0) {
        sf_close(file);
        w.error = QStringLiteral("%1 holds no samples").arg(path);
        return w;
    }
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    w.seconds = double(info.frames) / info.samplerate;
    w.low.fill(0.0f, columns);
    w.high.fill(0.0f, columns);
    std::vector<float> buffer(size_t(4096) * info.channels);
    sf_count_t frame = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, buffer.data(), 4096);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i, ++frame) {
            const int column = int(std::min<qint64>(columns - 1, frame * columns / info.frames));
            for (int c = 0; c < info.channels; ++c) {
                const float v = std::clamp(buffer[size_t(i * info.channels + c)], -1.0f, 1.0f);
                w.low[column] = std::min(w.low[column], v);
                w.high[column] = std::max(w.high[column], v);
            }
        }
    }
    sf_close(file);
    return w;
}

WaveView::WaveView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 120);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to play"));
    connect(&m_watcher, &QFutureWatcher<WavePeaks>::finished, this, [this] {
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
    if (path == m_path && m_ready)
        return;
    m_path = path;
    m_ready = false;
    m_peaks = {};
    update();
    m_watcher.setProperty("path", path);
    m_watcher.setFuture(QtConcurrent::run(readWavePeaks, path, 400));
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
