#include "wave_player.h"

#include "platform/files.h"
#include "sounds.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

namespace kt::ui {

namespace {

// Samples as signed 16-bit, the format every output takes; empty for a format we do
// not play (compressed WAVE files).
QByteArray toInt16(const WaveData &w)
{
    QByteArray out;
    const char *in = w.samples.constData();
    const qsizetype n = w.samples.size();
    if (w.formatTag == 1 && w.bitsPerSample == 8) {
        out.resize(n * 2);
        auto *o = reinterpret_cast<qint16 *>(out.data());
        for (qsizetype i = 0; i < n; ++i)
            o[i] = qint16((int(quint8(in[i])) - 128) << 8);
    } else if (w.formatTag == 1 && w.bitsPerSample == 16) {
        out = w.samples.left(n & ~qsizetype(1));
    } else if (w.formatTag == 1 && (w.bitsPerSample == 24 || w.bitsPerSample == 32)) {
        const int step = w.bitsPerSample / 8;
        out.resize(n / step * 2);
        auto *o = reinterpret_cast<qint16 *>(out.data());
        for (qsizetype i = 0; i + step <= n; i += step)
            o[i / step] = qFromLittleEndian<qint16>(in + i + step - 2);
    } else if (w.formatTag == 3 && w.bitsPerSample == 32) {
        out.resize(n / 4 * 2);
        auto *o = reinterpret_cast<qint16 *>(out.data());
        for (qsizetype i = 0; i + 4 <= n; i += 4) {
            const float f = qFromLittleEndian<float>(in + i);
            o[i / 4] = qint16(std::clamp(f, -1.0f, 1.0f) * 32767.0f);
        }
    }
    return out;
}

}  // namespace

WavePlayer::WavePlayer(QObject *parent) : QObject(parent) {}

WavePlayer::~WavePlayer() { stop(); }

void WavePlayer::playFile(const QString &path)
{
    QFile f(fs::resolve(path));
    if (!f.open(QIODevice::ReadOnly)) {
        stop();  // a new sound cuts the old one off even when it cannot play itself
        return;
    }
    start(f.readAll());
}

void WavePlayer::playMemory(const QByteArray &wave) { start(wave); }

void WavePlayer::stop()
{
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
    m_buffer.close();
}

void WavePlayer::start(const QByteArray &image)
{
    // The playing sound stops before its samples are replaced.
    stop();
    WaveData w;
    if (!parseWave(image, &w))
        return;
    QByteArray samples = toInt16(w);
    if (samples.isEmpty())
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(w.sampleRate);
    format.setChannelCount(w.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    m_samples = std::move(samples);
    m_buffer.setData(m_samples);
    m_buffer.open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    QAudioSink *sink = m_sink.get();
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
        if (state == QAudio::IdleState && m_sink.get() == sink)
            sink->stop();
    });
    sink->start(&m_buffer);
}

}  // namespace kt::ui
