// The real player through a real audio server: sounds are played as the program plays
// them, the server's sink is recorded, and what was heard is measured.

#include "support/audio_server.h"

#include "platform/sound.h"
#include "ui/sounds.h"
#include "ui/sound_stream.h"
#include "ui/wave_player.h"

#include <QBuffer>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::ui;
using kt::test::AudioServer;
using kt::test::heardIn;

namespace {

AudioServer *g_server = nullptr;
QString g_serverProblem;

// Runs a tool that makes a fixture; false when it fails.
bool run(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

class RealAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_server)
            GTEST_SKIP() << "no audio server for this test: " << g_serverProblem.toStdString();
        // Where a player keeps sounds: below a dot folder and a blank.
        folder = dir.path() + QStringLiteral("/.wine/drive_c/Program Files/VTM Kitrack/beretta/Test Set/sound/");
        ASSERT_TRUE(QDir().mkpath(folder));
        setSoundPlayer(&player);
        QString why;
        ASSERT_TRUE(g_server->startRecording(&why)) << why.toStdString();
    }
    void TearDown() override
    {
        player.stop();
        setSoundPlayer(nullptr);
        if (g_server)
            g_server->stopRecording();
    }

    // A tone made by sox: `seconds` of 440 Hz at half scale, in the given output options.
    QString tone(const QString &name, double seconds, const QStringList &format)
    {
        const QString path = folder + name;
        QString out;
        const QStringList args = QStringList{QStringLiteral("-n")} + format +
            QStringList{path, QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                        QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")};
        EXPECT_TRUE(run(QStringLiteral("sox"), args, &out)) << out.toStdString();
        return path;
    }

    // Lets the event loop feed the sink for `seconds`, then returns the mark it reached.
    qint64 waitFor(double seconds)
    {
        QTest::qWait(int(seconds * 1000));
        return g_server->mark();
    }

    QTemporaryDir dir;
    QString folder;
    WavePlayer player;
};

TEST_F(RealAudioTest, EveryFormatIsHeardWhole)
{
    const double len = 0.6;
    QString out;
    const QString ffmpegMp3 = folder + QStringLiteral("mp3.wav");
    const QString ffmpegRf64 = folder + QStringLiteral("rf64.wav");
    const QString sine = QStringLiteral("sine=frequency=440:duration=%1").arg(len);
    const QString quiet = QStringLiteral("volume=0.5");
    ASSERT_TRUE(run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", sine, "-af", quiet, "-ac", "1",
                                               "-c:a", "libmp3lame", "-b:a", "64k", ffmpegMp3}, &out))
        << out.toStdString();
    ASSERT_TRUE(run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", sine, "-af", quiet,
                                               "-c:a", "pcm_s16le", "-rf64", "always", ffmpegRf64}, &out))
        << out.toStdString();

    const QString full = tone(QStringLiteral("full.wav"), 2 * len, {"-r", "44100", "-c", "1", "-b", "16"});
    QFile cut(folder + QStringLiteral("cut.wav"));
    {
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        cut.write(f.read(44 + qint64(len * 44100) * 2));  // half the samples: the rest of the file is missing
        cut.close();
    }
    QFile junk(folder + QStringLiteral("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0", 20) + QByteArray(3000, '\x7f'));
    junk.close();

    const struct {
        const char *what;
        QString path;
        double seconds;  // how long it must be heard; 0 for silence
    } cases[] = {
        {"8-bit", tone("u8.wav", len, {"-r", "22050", "-c", "1", "-b", "8", "-e", "unsigned-integer"}), len},
        {"16-bit stereo", tone("s16.wav", len, {"-r", "44100", "-c", "2", "-b", "16"}), len},
        {"24-bit extensible", tone("s24.wav", len, {"-r", "48000", "-c", "2", "-b", "24"}), len},
        {"32-bit", tone("s32.wav", len, {"-r", "44100", "-c", "1", "-b", "32"}), len},
        {"float", tone("f32.wav", len, {"-r", "44100", "-c", "1", "-b", "32", "-e", "floating-point"}), len},
        {"double", tone("f64.wav", len, {"-r", "44100", "-c", "1", "-b", "64", "-e", "floating-point"}), len},
        {"six channels", tone("six.wav", len, {"-r", "48000", "-c", "6", "-b", "16"}), len},
        {"IMA ADPCM", tone("ima.wav", len, {"-r", "22050", "-c", "1", "-e", "ima-adpcm"}), len},
        {"MS ADPCM", tone("ms.wav", len, {"-r", "22050", "-c", "1", "-e", "ms-adpcm"}), len},
        {"mu-law", tone("ulaw.wav", len, {"-r", "8000", "-c", "1", "-e", "mu-law"}), len},
        {"A-law", tone("alaw.wav", len, {"-r", "8000", "-c", "1", "-e", "a-law"}), len},
        {"GSM 6.10", tone("gsm.wav", len, {"-r", "8000", "-c", "1", "-e", "gsm-full-rate"}), len},
        {"MP3 inside WAVE", ffmpegMp3, len},
        {"RF64", ffmpegRf64, len},
        {"cut off", cut.fileName(), len},
        {"junk", junk.fileName(), 0},
        {"missing", folder + QStringLiteral("none.wav"), 0},
    };
    for (const auto &c : cases) {
        const qint64 from = g_server->mark();
        player.playFile(c.path);
        const qint64 to = waitFor(c.seconds + 1.0);
        const double heard = heardIn(g_server->recorded(), from, to).length();
        if (c.seconds == 0)
            EXPECT_LT(heard, 0) << c.what << " is heard";
        else
            EXPECT_NEAR(heard, c.seconds, c.seconds * 0.1) << c.what;
    }
}

TEST_F(RealAudioTest, ShortSoundsAreHeard)
{
    // A tenth of a second from a file, and the switch click from the program's own sounds.
    const qint64 from = g_server->mark();
    player.playFile(tone(QStringLiteral("short.wav"), 0.1, {"-r", "22050", "-c", "1", "-b", "16"}));
    const qint64 mid = waitFor(1.0);
    EXPECT_NEAR(heardIn(g_server->recorded(), from, mid).length(), 0.1, 0.01);

    PlayResourceSound(kSwitchSound);
    const qint64 to = waitFor(1.0);
    // The click fades out: it must be heard as long as its own samples are above a low
    // threshold (the server's resampler softens it, so a fifth either way).
    const int threshold = 300;
    auto image = std::make_unique<QBuffer>();
    image->setData(readWaveResource(kSwitchSound));
    image->open(QIODevice::ReadOnly);
    std::unique_ptr<SoundStream> source = SoundStream::open(std::move(image));
    ASSERT_TRUE(source);
    QByteArray samples;
    while (!source->atEnd())
        samples += source->read(4096);
    const double loud = heardIn(samples, 0, samples.size() / 2, threshold).length() * AudioServer::kRate / 22050;
    ASSERT_GT(loud, 0.03);
    EXPECT_NEAR(heardIn(g_server->recorded(), mid, to, threshold).length(), loud, loud * 0.2);
}

TEST_F(RealAudioTest, ANewSoundCutsTheFirstOff)
{
    const QString longOne = tone(QStringLiteral("long.wav"), 3.0, {"-r", "44100", "-c", "1", "-b", "16"});
    const QString second = tone(QStringLiteral("second.wav"), 0.3, {"-r", "44100", "-c", "1", "-b", "16"});
    const qint64 from = g_server->mark();
    player.playFile(longOne);
    QTest::qWait(500);
    player.playFile(second);
    const qint64 to = waitFor(3.5);
    const test::Heard h = heardIn(g_server->recorded(), from, to);
    // Half a second of the first, then the whole second one; never three seconds.
    EXPECT_GT(h.length(), 0.7);
    EXPECT_LT(h.length(), 1.3);

    // The program's end stops a sound too, and the player is left silent.
    const qint64 before = g_server->mark();
    player.playFile(longOne);
    QTest::qWait(300);
    player.stop();
    const qint64 after = waitFor(1.5);
    EXPECT_LT(heardIn(g_server->recorded(), before, after).length(), 1.0);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The server comes first: Qt finds its audio server when it first looks for one.
    AudioServer server;
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing |= qstrcmp(argv[i], "--gtest_list_tests") == 0;
    if (!listing && server.start(&g_serverProblem))
        g_server = &server;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
