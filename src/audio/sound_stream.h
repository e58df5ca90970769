#pragma once
// A sound decoded a little at a time: a sequential device that hands out signed 16-bit
// samples as the player's worker asks for them, so a sound of any size starts at once
// and holds no more than a small buffer in memory. Everything libsndfile reads plays.

#include <QAudioFormat>
#include <QIODevice>

#include <memory>
#include <vector>

struct sf_private_tag;

namespace kt::ui {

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
    QAudioFormat format() const { return m_format; }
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
    QAudioFormat m_format;
    std::vector<float> m_decoded;
};

}  // namespace kt::ui
