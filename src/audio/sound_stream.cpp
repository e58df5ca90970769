#include "sound_stream.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kt::audio {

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

// -3 dB: what a centre or surround channel gives each side it is folded into.
constexpr float kFold = 0.70710678f;

// Where a channel goes in a stereo mix: its share of the left and of the right.
struct Share {
    float left, right;
};

Share shareOf(int position)
{
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
        return {1, 0};
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
        return {0, 1};
    case SF_CHANNEL_MAP_LFE:
        return {0, 0};
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return {kFold, 0};
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return {0, kFold};
    default:  // centres, mono, and what has no side: into both
        return {kFold, kFold};
    }
}

// The channels of a WAVE file that names none, in the order its channel bits count them.
constexpr int kWaveOrder[] = {
    SF_CHANNEL_MAP_FRONT_LEFT,  SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER,
    SF_CHANNEL_MAP_LFE,         SF_CHANNEL_MAP_REAR_LEFT,   SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
    SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_SIDE_LEFT,   SF_CHANNEL_MAP_SIDE_RIGHT,
};

// A float file's samples are taken as they are: clipped to full scale, and a sample that
// is no number is silence.
qint16 toSample(float v) { return std::isnan(v) ? 0 : qint16(std::clamp(v, -1.0f, 1.0f) * 32767.0f); }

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
    s->m_format = PcmFormat(info.samplerate, info.channels >= 2 ? 2 : 1);
    if (info.channels > 2) {
        std::vector<int> map(size_t(info.channels), SF_CHANNEL_MAP_INVALID);
        if (!sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int)))) {
            for (int c = 0; c < info.channels; ++c)
                map[size_t(c)] = c < int(std::size(kWaveOrder)) ? kWaveOrder[c] : SF_CHANNEL_MAP_INVALID;
        }
        // The whole mix 3 dB down, as the audio server's own mixing is too: a sound in one
        // front channel is as loud as other players play it, and the limiter below is
        // left for sounds loud in many channels at once.
        for (int position : map) {
            const Share share = shareOf(position);
            s->m_toLeft.push_back(share.left * kFold);
            s->m_toRight.push_back(share.right * kFold);
        }
        // After a peak the gain comes back to 1 within about a tenth of a second.
        s->m_recover = 1.0f - std::exp(-1.0f / (0.1f * float(info.samplerate)));
    }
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
    return (m_file ? kStepSamples * 2 : 0) + QIODevice::bytesAvailable();
}

void SoundStream::mixToStereo(const float *in, qint64 frames, qint16 *out)
{
    for (qint64 f = 0; f < frames; ++f, in += m_channels) {
        float left = 0, right = 0;
        for (int c = 0; c < m_channels; ++c) {
            left += in[c] * m_toLeft[size_t(c)];
            right += in[c] * m_toRight[size_t(c)];
        }
        // Where the channels add up past full scale the gain drops at once to just fit,
        // and comes back slowly: no clipped samples and no pumping on ordinary sounds.
        m_gain += (1.0f - m_gain) * m_recover;
        const float peak = std::max(std::abs(left), std::abs(right)) * m_gain;
        if (peak > 1.0f)
            m_gain /= peak;
        *out++ = toSample(left * m_gain);
        *out++ = toSample(right * m_gain);
    }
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
        if (outChannels == m_channels) {
            for (sf_count_t i = 0; i < got * m_channels; ++i)
                *out++ = toSample(m_decoded[size_t(i)]);
        } else {
            mixToStereo(m_decoded.data(), got, out);
            out += got * 2;
        }
        written += got * frameBytes;
        if (got < want) {
            closeDecoder();
            break;
        }
    }
    return written;
}

}  // namespace kt::audio
