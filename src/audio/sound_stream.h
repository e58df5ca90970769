#pragma once
// A sound decoded a little at a time: a sequential device that hands out signed 16-bit
// samples as the player's worker asks for them, so a sound of any size starts at once
// and holds no more than a small buffer in memory. Everything libsndfile reads plays.

#include <QIODevice>

#include <memory>
#include <vector>

struct sf_private_tag;

namespace kt::audio {

// Signed 16-bit samples at a rate, in one or two channels: what a stream hands out and
// what the audio server is asked to play.
class PcmFormat {
public:
    PcmFormat() = default;
    PcmFormat(int sampleRate, int channelCount) : m_rate(sampleRate), m_channels(channelCount) {}
    int sampleRate() const { return m_rate; }
    int channelCount() const { return m_channels; }
    int bytesPerFrame() const { return 2 * m_channels; }
    // The bytes of the whole frames that last `microseconds`; none for an empty format.
    qint32 bytesForDuration(qint64 microseconds) const
    {
        return m_rate > 0 && m_channels > 0 ? bytesPerFrame() * qint32(microseconds * m_rate / 1000000) : 0;
    }

private:
    int m_rate = 0;
    int m_channels = 0;
};

class SoundStream : public QIODevice {
    Q_OBJECT
public:
    // Opens the sound that `source` holds (a file or a memory image; taken over).
    // nullptr when it is no sound libsndfile can decode or holds no samples.
    static std::unique_ptr<SoundStream> open(std::unique_ptr<QIODevice> source);
    ~SoundStream() override;

    // Signed 16-bit, the source's rate, one or two channels. More are mixed to two: the
    // front left and right kept, centre and surrounds folded in at -3 dB beside them, LFE
    // left out, the whole 3 dB down, and a limiter where a loud mix would still clip.
    PcmFormat format() const { return m_format; }
    // The number of sample frames the source says it holds (a cut-off file holds fewer).
    qint64 frames() const { return m_frames; }
    // True once the decoder has given its last sample; it is closed then.
    bool decoded() const { return !m_file; }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return !m_file && QIODevice::bytesAvailable() == 0; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    SoundStream() = default;
    void closeDecoder();

    std::unique_ptr<QIODevice> m_source;
    sf_private_tag *m_file = nullptr;
    void mixToStereo(const float *in, qint64 frames, qint16 *out);

    int m_channels = 0;  // in the source
    std::vector<float> m_toLeft, m_toRight;  // each source channel's share of left and right
    float m_gain = 1.0f;                     // what keeps a loud mix from clipping
    float m_recover = 0.0f;                  // how fast that gain returns to 1, per frame
    qint64 m_frames = 0;
    PcmFormat m_format;
    std::vector<float> m_decoded;
};

}  // namespace kt::audio
