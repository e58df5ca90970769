// The interface sounds as they are embedded, the decoder on junk and on many channels,
// the waveform's peaks, and the player where there is nothing to play.

#include "audio/sounds.h"
#include "audio/sound_stream.h"
#include "audio/wave_peaks.h"
#include "audio/wave_player.h"
#include "platform/sound.h"
#include "support/stand_ins.h"
#include "support/tree.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include <sndfile.h>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::audio;

namespace {

// Writes a float WAVE file at 22050 Hz of `channels` channels from interleaved samples.
bool writeFloatWave(const QString &path, int channels, const std::vector<float> &samples)
{
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t frames = sf_count_t(samples.size()) / channels;
    const bool written = sf_writef_float(f, samples.data(), frames) == frames;
    return sf_close(f) == 0 && written;
}

// What libsndfile makes of an image: its header and its samples as 16-bit.
struct Decoded {
    SF_INFO info{};
    QList<qint16> samples;
};
Decoded decode(const QByteArray &image)
{
    Decoded d;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(image);
    buffer->open(QIODevice::ReadOnly);
    std::unique_ptr<SoundStream> s = SoundStream::open(std::move(buffer));
    if (!s)
        return d;
    d.info.channels = s->format().channelCount();
    d.info.samplerate = s->format().sampleRate();
    d.info.frames = s->frames();
    QByteArray all;
    while (!s->atEnd())
        all += s->read(4096);
    d.samples = QList<qint16>(reinterpret_cast<const qint16 *>(all.constData()),
                              reinterpret_cast<const qint16 *>(all.constData()) + all.size() / 2);
    return d;
}

TEST(InterfaceSounds, AreEmbeddedInTheirFormat)
{
    const struct {
        QString name;
        int resourceSize, sampleBytes;
    } sounds[] = {
        {kSwitchSound, 1408, 1307},
        {kPumpSound, 13012, 12911},
        {kBangSound, 41132, 41087},
    };
    for (const auto &s : sounds) {
        const QByteArray image = readWaveResource(s.name);
        EXPECT_EQ(image.size(), s.resourceSize) << s.name.toStdString();
        // The header says: PCM, one channel, 22050 samples a second, 8 bits a sample.
        ASSERT_GE(image.size(), 44);
        const auto u16 = [&](int at) { return quint8(image[at]) | quint8(image[at + 1]) << 8; };
        EXPECT_TRUE(image.startsWith("RIFF") && image.mid(8, 8) == "WAVEfmt ");
        EXPECT_EQ(u16(20), 1);
        EXPECT_EQ(u16(34), 8);
        const Decoded d = decode(image);
        EXPECT_EQ(d.info.channels, 1);
        EXPECT_EQ(d.info.samplerate, 22050);
        EXPECT_EQ(d.info.frames, s.sampleBytes);  // one byte a sample
        ASSERT_EQ(d.samples.size(), s.sampleBytes);
        // Not silence: the samples swing well away from the middle line.
        int peak = 0;
        for (qint16 v : d.samples)
            peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 60 * 256) << s.name.toStdString();
    }
    EXPECT_TRUE(readWaveResource("NO_SUCH_SOUND").isEmpty());
}

// A PCM WAVE header with the given fields, followed by `body` bytes of samples.
QByteArray waveHeader(quint16 channels, quint32 rate, quint16 bits, quint32 dataSize, int body)
{
    QByteArray h("RIFF\0\0\0\0WAVEfmt \x10\0\0\0", 20);
    const auto put16 = [&](quint16 v) { h.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) { put16(quint16(v & 0xffff)), put16(quint16(v >> 16)); };
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * (bits / 8));
    put16(quint16(channels * (bits / 8)));
    put16(bits);
    h.append("data");
    put32(dataSize);
    return h + QByteArray(body, '\x40');
}

TEST(InterfaceSounds, JunkIsRefusedOrHarmless)
{
    QByteArray cut = readWaveResource(kSwitchSound);
    QByteArray renamed = cut;
    renamed[8] = 'X';
    for (const QByteArray &junk : {QByteArray(), QByteArray("RIFF\x04\0\0\0WAVE", 12), cut.left(30), renamed,
                                   QByteArray(5000, '\xff'), waveHeader(0, 22050, 16, 100, 100),
                                   waveHeader(1, 0, 16, 100, 100)})
        EXPECT_EQ(decode(junk).info.channels, 0) << junk.left(16).toHex().toStdString();

    // Headers that promise far more than the file holds: what is there plays, no more.
    const struct {
        QByteArray image;
        int samples;
    } lies[] = {
        {waveHeader(1000, 44100, 16, 0x7fffffff, 4000), 2000},
        {waveHeader(2, 44100, 16, 0xffffffff, 4000), 2000},
    };
    for (const auto &l : lies) {
        const Decoded d = decode(l.image);
        EXPECT_LE(d.samples.size(), l.samples);
    }
}

TEST(InterfaceSounds, MoreChannelsAreMixedToStereo)
{
    // Six channels in the order a WAVE file without a channel mask keeps them (front left
    // and right, centre, LFE, surround left and right), each at its own level: fronts keep
    // their side, centre and surrounds come in 3 dB below them, LFE not at all, and the
    // whole is 3 dB down.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("six.wav"));
    const float levels[6] = {0.4f, -0.2f, 0.3f, 0.9f, 0.1f, 0.05f};
    std::vector<float> frames;
    for (int i = 0; i < 1000; ++i)
        frames.insert(frames.end(), std::begin(levels), std::end(levels));
    ASSERT_TRUE(writeFloatWave(path, 6, frames));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Decoded d = decode(file.readAll());
    ASSERT_EQ(d.info.channels, 2);
    ASSERT_EQ(d.samples.size(), 2000);
    const double k = std::sqrt(0.5);
    const double left = k * (0.4 + k * 0.3 + k * 0.1), right = k * (-0.2 + k * 0.3 + k * 0.05);
    EXPECT_NEAR(d.samples[1000], left * 32767, 2);
    EXPECT_NEAR(d.samples[1001], right * 32767, 2);
}

TEST(WavePeaks, FollowTheSoundAcrossTheColumnsAndSayWhyWhenThereAreNone)
{
    // Half a second of a loud tone, then half a second of silence.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tone.wav"));
    std::vector<float> samples(22050, 0.0f);
    for (int i = 0; i < 11025; ++i)
        samples[size_t(i)] = 0.8f * float(std::sin(2 * M_PI * 440 * i / 22050.0));
    ASSERT_TRUE(writeFloatWave(path, 1, samples));

    // Found by a name in another letter case, as the game's files are.
    const WavePeaks w = readWavePeaks(dir.filePath(QStringLiteral("TONE.WAV")), 10);
    ASSERT_TRUE(w.error.isEmpty()) << w.error.toStdString();
    EXPECT_DOUBLE_EQ(w.seconds, 1.0);
    ASSERT_EQ(w.high.size(), 10);
    ASSERT_EQ(w.low.size(), 10);
    for (int c = 0; c < 10; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(w.high[c], c < 5 ? 0.8f : 0.0f, 0.01f);
        EXPECT_NEAR(w.low[c], c < 5 ? -0.8f : 0.0f, 0.01f);
    }

    tree::writeFile(dir.path() + '/', QStringLiteral("junk.wav"), QByteArray(5000, 'x'));
    const struct {
        QString file, error;
    } failures[] = {
        {QStringLiteral("none.wav"), QStringLiteral(" is missing")},
        {QStringLiteral("junk.wav"), QStringLiteral(" is no sound that can be read")},
    };
    for (const auto &failure : failures) {
        const WavePeaks none = readWavePeaks(dir.filePath(failure.file), 10);
        EXPECT_TRUE(none.error.startsWith(dir.filePath(failure.file) + failure.error)) << none.error.toStdString();
        EXPECT_TRUE(none.high.isEmpty());
    }
}

// The recording player in place of the real one.
class SoundsTest : public ::testing::Test {
protected:
    void SetUp() override { setSoundPlayer(&sound); }
    void TearDown() override { setSoundPlayer(nullptr); }
    test::RecordingSound sound;
};

TEST_F(SoundsTest, PlayEmbeddedSoundPlaysTheWholeImage)
{
    playEmbeddedSound(kPumpSound);
    playEmbeddedSound(kBangSound);
    ASSERT_EQ(sound.images.size(), 2);
    EXPECT_EQ(sound.images[0], readWaveResource(kPumpSound));
    EXPECT_EQ(sound.images[1], readWaveResource(kBangSound));
}

TEST_F(SoundsTest, RealPlayerCopesWithoutAudioOrFiles)
{
    // Whatever the machine offers, none of this may fail or wait for a sound to end: a
    // five-second sound and the broken ones all return long before it could be heard out.
    WavePlayer real;
    QElapsedTimer clock;
    clock.start();
    real.playMemory(tree::makeWave(5 * 22050));
    real.playMemory(QByteArray("not a wave"));
    real.playFile("/no/such/folder/fire.wav");
    real.playMemory(readWaveResource(kSwitchSound));
    real.stop();
    real.stop();
    EXPECT_LT(clock.elapsed(), 5000) << "a call waited for the sound";
}

}  // namespace
