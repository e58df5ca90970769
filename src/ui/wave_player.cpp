#include "wave_player.h"

#include "platform/files.h"
#include "sound_stream.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>

namespace kt::ui {

namespace {

// Silence after a sound's last sample: the server starts a stream only once it holds a
// buffer's worth, and a sound shorter than that would never be heard; the silence also
// carries the last samples through every buffer on the way to the loudspeaker.
constexpr qint64 kSilenceMs = 1000;

}  // namespace

WavePlayer::WavePlayer(QObject *parent) : QObject(parent) {}

WavePlayer::~WavePlayer() { stop(); }

void WavePlayer::playFile(const QString &path)
{
    auto file = std::make_unique<QFile>(fs::resolve(path));
    if (!file->open(QIODevice::ReadOnly)) {
        stop();  // a new sound cuts the old one off even when it cannot play itself
        return;
    }
    start(std::move(file));
}

void WavePlayer::playMemory(const QByteArray &wave)
{
    // The buffer shares the caller's image, which stays readable while it plays.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(wave);
    buffer->open(QIODevice::ReadOnly);
    start(std::move(buffer));
}

void WavePlayer::stop()
{
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
    m_stream.reset();  // the decoder, its buffers and the file go with the sound
}

void WavePlayer::start(std::unique_ptr<QIODevice> source)
{
    stop();
    std::unique_ptr<SoundStream> stream = SoundStream::open(std::move(source));
    if (!stream)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    const QAudioFormat format = stream->format();
    stream->setSilenceAfter(format.bytesForDuration(kSilenceMs * 1000));
    stream->onFirstSamples([this] { emit samplesHanded(); });
    m_stream = std::move(stream);
    m_sink = std::make_unique<QAudioSink>(device, format);
    QAudioSink *sink = m_sink.get();
    // The sink is never stopped when it runs dry: the server still plays what it was
    // handed. It goes when the next sound starts or the program ends, or at once when
    // the server has gone away.
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
        if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) {
            QPointer<QAudioSink> gone(sink);
            QMetaObject::invokeMethod(this, [this, gone] {
                if (gone && m_sink.get() == gone)
                    stop();
            }, Qt::QueuedConnection);
        }
    });
    sink->start(m_stream.get());
    if (!m_stream->decoded()) {
        // A server that asks for a large buffer gets silence to match.
        const qint64 buffer = 2 * qint64(sink->bufferSize());
        if (buffer > format.bytesForDuration(kSilenceMs * 1000))
            m_stream->setSilenceAfter(buffer);
    }
}

}  // namespace kt::ui
