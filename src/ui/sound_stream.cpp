#include "sound_stream.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace kt::ui {

namespace {

// libsndfile reads through the source device, whether a file or a memory image.
QIODevice *dev(void *user) { return static_cast<QIODevice *>(user); }

sf_count_t vioLength(void *user) { return dev(user)->size(); }

sf_count_t vioSeek(sf_count_t offset, int whence, void *user)
{
    QIODevice *d = dev(user);
    qint64 to = offset;
    if (whence == SEEK_CUR)
        to += d->pos();
    else if (whence == SEEK_END)
        to += d->size();
    // Past the end is the end: reads there give nothing.
    if (to < 0 || !d->seek(std::min(to, d->size())))
        return -1;
    return d->pos();
}

sf_count_t vioRead(void *ptr, sf_count_t count, void *user)
{
    const qint64 n = dev(user)->read(static_cast<char *>(ptr), count);
    return n < 0 ? 0 : n;
}

sf_count_t vioWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t vioTell(void *user) { return dev(user)->pos(); }

SF_VIRTUAL_IO g_vio = {vioLength, vioSeek, vioRead, vioWrite, vioTell};

// Samples decoded per step, whatever the sink asks for at once: a small buffer, even for
// a file that claims a thousand channels.
constexpr qint64 kStepSamples = 8192;

}  // namespace

std::unique_ptr<SoundStream> SoundStream::open(std::unique_ptr<QIODevice> source)
{
    if (!source || !source->isOpen())
        return nullptr;
    std::unique_ptr<SoundStream> s(new SoundStream);
    SF_INFO info{};
    SNDFILE *file = sf_open_virtual(&g_vio, SFM_READ, &info, source.get());
    if (!file)
        return nullptr;
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) {
        sf_close(file);
        return nullptr;
    }
    // Integer samples come as -1..1; a float file's are taken as they are and clipped.
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    s->m_source = std::move(source);
    s->m_file = file;
    s->m_channels = info.channels;
    s->m_frames = info.frames;
    s->m_format.setSampleFormat(QAudioFormat::Int16);
    s->m_format.setSampleRate(info.samplerate);
    s->m_format.setChannelCount(info.channels == 2 ? 2 : 1);
    s->QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return s;
}

SoundStream::~SoundStream() { closeDecoder(); }

void SoundStream::closeDecoder()
{
    if (m_file) {
        sf_close(m_file);
        m_file = nullptr;
    }
    m_source.reset();
    std::vector<float>().swap(m_decoded);
}

qint64 SoundStream::bytesAvailable() const
{
    // Decoded on demand: a whole step is always ready while samples are left.
    const qint64 ready = m_file ? kStepSamples * 2 : std::max<qint64>(m_silenceLeft, 0);
    return ready + QIODevice::bytesAvailable();
}

qint64 SoundStream::readData(char *data, qint64 maxSize)
{
    const int outChannels = m_format.channelCount();
    const qint64 frameBytes = m_format.bytesPerFrame();
    qint64 written = 0;
    auto *out = reinterpret_cast<qint16 *>(data);
    while (m_file && maxSize - written >= frameBytes) {
        const qint64 step = std::max<qint64>(kStepSamples / m_channels, 1);
        const qint64 want = std::min<qint64>(step, (maxSize - written) / frameBytes);
        m_decoded.resize(size_t(want * m_channels));
        const sf_count_t got = sf_readf_float(m_file, m_decoded.data(), want);
        if (got <= 0) {
            closeDecoder();  // the last sample is out: let go of the file and its buffers
            break;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            const float *in = m_decoded.data() + f * m_channels;
            if (outChannels == m_channels) {
                for (int c = 0; c < m_channels; ++c)
                    *out++ = qint16(std::clamp(in[c], -1.0f, 1.0f) * 32767.0f);
            } else {
                float sum = 0;
                for (int c = 0; c < m_channels; ++c)
                    sum += in[c];
                *out++ = qint16(std::clamp(sum / float(m_channels), -1.0f, 1.0f) * 32767.0f);
            }
        }
        written += got * frameBytes;
        if (got < want) {
            closeDecoder();
            break;
        }
    }
    if (!m_file && m_silenceLeft > 0 && written < maxSize) {
        const qint64 n = std::min(m_silenceLeft, (maxSize - written) / frameBytes * frameBytes);
        std::memset(data + written, 0, size_t(n));
        written += n;
        m_silenceLeft -= n;
    }
    if (written > 0 && m_onFirstSamples) {
        auto f = std::move(m_onFirstSamples);
        m_onFirstSamples = nullptr;
        f();
    }
    return written;
}

}  // namespace kt::ui
