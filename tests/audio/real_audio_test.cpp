// The real player through a real audio server: sounds are played as the program plays
// them, the server's sink is recorded, and what was heard is measured.

#include "support/audio_server.h"

#include "audio/sounds.h"
#include "audio/sound_stream.h"
#include "audio/wave_player.h"
#include "platform/sound.h"

#include <QBuffer>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::audio;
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

// The loudest sample of a stretch of interleaved frames, in any channel.
int peakIn(const QByteArray &frames, int channels, qint64 from, qint64 to)
{
    const auto *s = reinterpret_cast<const qint16 *>(frames.constData());
    to = std::min<qint64>(to, frames.size() / (2 * channels));
    int peak = 0;
    for (qint64 i = std::max<qint64>(from, 0) * channels; i < to * channels; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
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

    // Waits until something was heard after `from` and has been silent for a fifth of a
    // second since; returns the mark then (or after `limit` seconds when nothing is heard).
    qint64 waitHeardEnd(qint64 from, double limit = 10)
    {
        const int quiet = AudioServer::kRate / 5;
        QTest::qWaitFor([&] {
            const qint64 now = g_server->mark();
            const test::Heard h = heardIn(mono(), from, now);
            return h.start >= 0 && now - from - qint64(h.end * AudioServer::kRate) > quiet;
        }, int(limit * 1000));
        return g_server->mark();
    }
    // The recording as mono frames (the left channel of a stereo one).
    QByteArray mono()
    {
        const QByteArray &all = g_server->recorded();
        if (channels == 1)
            return all;
        QByteArray left(all.size() / 4 * 2, Qt::Uninitialized);
        const auto *in = reinterpret_cast<const qint16 *>(all.constData());
        auto *out = reinterpret_cast<qint16 *>(left.data());
        for (qsizetype i = 0; i < left.size() / 2; ++i)
            out[i] = std::max(std::abs(in[2 * i]), std::abs(in[2 * i + 1]));
        return left;
    }
    // Records in stereo from here on.
    void recordStereo()
    {
        QString why;
        channels = 2;
        ASSERT_TRUE(g_server->startRecording(&why, 2)) << why.toStdString();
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
    int channels = 1;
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
    // The file's letter case is not the one the program asks for, as in a set made on
    // Windows: the player finds it all the same.
    tone(QStringLiteral("Short.WAV"), 0.1, {"-r", "22050", "-c", "1", "-b", "16"});
    const qint64 from = g_server->mark();
    player.playFile(folder + QStringLiteral("short.wav"));
    const qint64 mid = waitFor(1.0);
    EXPECT_NEAR(heardIn(g_server->recorded(), from, mid).length(), 0.1, 0.01);

    playEmbeddedSound(kSwitchSound);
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

TEST_F(RealAudioTest, LevelsMatchTheServersOwnPlayer)
{
    // Each file is played by `paplay` and by the program; the loudest sample heard in
    // either channel must match within 3 dB. A sound in one channel of six keeps its level
    // and side; front channels in opposite phase stay audible.
    recordStereo();
    const QString tone = QStringLiteral("synth 0.5 sine 440 vol 0.5");
    const struct {
        const char *what;
        QString name;
        QString sox;  // what sox makes it with, after the output file
    } cases[] = {
        {"mono", "mono.wav", "-r 44100 -c 1 -b 16 %1 " + tone},
        {"stereo", "stereo.wav", "-r 44100 -c 2 -b 16 %1 " + tone},
        {"5.1, front left only", "left.wav", "-r 44100 -c 6 -b 16 %1 " + tone + " remix 1 0 0 0 0 0"},
        {"5.1, fronts in opposite phase", "phase.wav", "-r 44100 -c 6 -b 16 %1 " + tone + " remix 1 1v-1 0 0 0 0"},
        {"5.1, all channels at full scale", "full.wav", "-r 44100 -c 6 -b 16 %1 synth 0.5 sine 440 remix 1 1 1 1 1 1"},
    };
    for (const auto &c : cases) {
        const QString path = folder + c.name;
        QString out;
        QStringList args = c.sox.split(QLatin1Char(' '));
        args.replaceInStrings(QStringLiteral("%1"), path);
        ASSERT_TRUE(run(QStringLiteral("sox"), QStringList{QStringLiteral("-n")} + args, &out)) << out.toStdString();
        // The server's own player first, with the event loop running so the recording flows.
        const qint64 theirsFrom = g_server->mark();
        QProcess paplay;
        paplay.start(QStringLiteral("paplay"), {path});
        ASSERT_TRUE(QTest::qWaitFor([&] { return paplay.state() == QProcess::NotRunning; }, 10000)) << c.what;
        const qint64 theirsTo = waitHeardEnd(theirsFrom);
        const int theirs = peakIn(g_server->recorded(), 2, theirsFrom, theirsTo);

        const qint64 oursFrom = g_server->mark();
        player.playFile(path);
        const qint64 oursTo = waitHeardEnd(oursFrom);
        const int ours = peakIn(g_server->recorded(), 2, oursFrom, oursTo);
        ASSERT_GT(theirs, 1000) << c.what << ": paplay is not heard";
        EXPECT_NEAR(20 * std::log10(double(ours) / theirs), 0, 3) << c.what << ": " << ours << " beside " << theirs;
        // Nothing clipped on the way: a sine may touch full scale at its crest for a sample
        // or a few, a clipped one stays there for a third of every period (30 samples).
        const auto *heard = reinterpret_cast<const qint16 *>(g_server->recorded().constData());
        int run[2] = {0, 0}, longest = 0;
        for (qint64 i = 2 * oursFrom; i < 2 * oursTo; ++i) {
            int &r = run[i % 2];
            r = std::abs(int(heard[i])) >= 32767 ? r + 1 : 0;
            longest = std::max(longest, r);
        }
        EXPECT_LT(longest, 8) << c.what << ": clipped, " << longest << " samples in a row at full scale";
    }
}

TEST_F(RealAudioTest, NoSoundButAPipeOrADevice)
{
    // A pipe named like a fire sound, and a link to a device: never opened for reading,
    // so the player is free for the next sound at once.
    const QString pipe = folder + QStringLiteral("fire.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("sl_fire.wav")));
    QSignalSpy done(&player, &WavePlayer::finished);
    const qint64 from = g_server->mark();
    player.playFile(pipe);
    ASSERT_TRUE(done.wait(5000));
    player.playFile(folder + QStringLiteral("sl_fire.wav"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 2; }, 5000));
    const QString after = tone(QStringLiteral("after.wav"), 0.3, {"-r", "44100", "-c", "1", "-b", "16"});
    const qint64 mid = g_server->mark();
    EXPECT_LT(heardIn(g_server->recorded(), from, mid).length(), 0);
    player.playFile(after);
    const qint64 to = waitHeardEnd(mid);
    EXPECT_NEAR(heardIn(g_server->recorded(), mid, to).length(), 0.3, 0.03);
}

TEST_F(RealAudioTest, TheStreamIsClosedAfterTheSound)
{
    // The sink can go idle: the stream is gone from the server within 2 s of the sound's end.
    const QString path = tone(QStringLiteral("short.wav"), 0.6, {"-r", "44100", "-c", "1", "-b", "16"});
    ASSERT_TRUE(g_server->playing().isEmpty()) << g_server->playing().join(QLatin1Char('\n')).toStdString();
    const qint64 from = g_server->mark();
    player.playFile(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !g_server->playing().isEmpty(); }, 5000));
    waitHeardEnd(from);
    EXPECT_TRUE(QTest::qWaitFor([&] { return g_server->playing().isEmpty(); }, 2000))
        << g_server->playing().join(QLatin1Char('\n')).toStdString();
}

TEST_F(RealAudioTest, NoDropOutsOnABusyMachine)
{
    // Both cores busy with other programs, and the window's thread held up twice for
    // 0.4 s as a long piece of work would: the sound goes on without a gap.
    std::vector<std::unique_ptr<QProcess>> busy;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p->start(QStringLiteral("yes"), {});
        ASSERT_TRUE(p->waitForStarted());
        busy.push_back(std::move(p));
    }
    const QString path = tone(QStringLiteral("long.wav"), 3.0, {"-r", "44100", "-c", "1", "-b", "16"});
    const qint64 from = g_server->mark();
    player.playFile(path);
    QTest::qWaitFor([&] { return heardIn(g_server->recorded(), from, g_server->mark()).start >= 0; }, 5000);
    for (int i = 0; i < 2; ++i) {
        QThread::msleep(400);  // the window's thread, busy
        QTest::qWait(300);
    }
    const qint64 to = waitHeardEnd(from);
    for (auto &p : busy) {
        p->kill();
        p->waitForFinished();
    }
    const test::Heard h = heardIn(g_server->recorded(), from, to);
    EXPECT_NEAR(h.length(), 3.0, 0.1);
    // A drop-out: two milliseconds or more of silence inside the sound.
    const auto *s = reinterpret_cast<const qint16 *>(g_server->recorded().constData());
    const qint64 first = from + qint64(h.start * AudioServer::kRate), last = from + qint64(h.end * AudioServer::kRate);
    int dropOuts = 0;
    qint64 quiet = 0;
    for (qint64 i = first; i <= last; ++i) {
        quiet = std::abs(int(s[i])) < 1000 ? quiet + 1 : 0;
        if (quiet == AudioServer::kRate / 500)
            ++dropOuts;
    }
    EXPECT_EQ(dropOuts, 0);
}

TEST_F(RealAudioTest, TheServerStallsDiesAndComesBack)
{
    const QString path = tone(QStringLiteral("tone.wav"), 0.4, {"-r", "44100", "-c", "1", "-b", "16"});
    QString why;

    // Stalled: a start returns at once and the window goes on; once the server runs again
    // the next sound is heard.
    g_server->stopRecording();
    g_server->pause();
    player.playFile(path);
    QSignalSpy done(&player, &WavePlayer::finished);
    ASSERT_TRUE(done.wait(10000));  // given up on the stalled server, without a sound
    player.playFile(path);          // and again, left waiting when the server goes on
    g_server->resume();
    ASSERT_TRUE(g_server->startRecording(&why)) << why.toStdString();
    qint64 from = g_server->mark();
    player.playFile(path);
    qint64 to = waitHeardEnd(from);
    EXPECT_NEAR(heardIn(g_server->recorded(), from, to).length(), 0.4, 0.04) << "after a stall";

    // Killed: silence at once; restarted: heard, by the same player.
    g_server->kill();
    player.playFile(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() >= 3; }, 10000));
    ASSERT_TRUE(g_server->start(&why)) << why.toStdString();
    ASSERT_TRUE(g_server->startRecording(&why)) << why.toStdString();
    from = g_server->mark();
    player.playFile(path);
    to = waitHeardEnd(from);
    EXPECT_NEAR(heardIn(g_server->recorded(), from, to).length(), 0.4, 0.04) << "after a restart";

    // A player that started while no server ran hears the server that starts later.
    g_server->kill();
    WavePlayer early;
    QSignalSpy earlyDone(&early, &WavePlayer::finished);
    early.playFile(path);
    ASSERT_TRUE(earlyDone.wait(10000));
    ASSERT_TRUE(g_server->start(&why)) << why.toStdString();
    ASSERT_TRUE(g_server->startRecording(&why)) << why.toStdString();
    from = g_server->mark();
    early.playFile(path);
    to = waitHeardEnd(from);
    EXPECT_NEAR(heardIn(g_server->recorded(), from, to).length(), 0.4, 0.04) << "a server started late";
}

// A server that stalls in the middle of a sound, after its first samples were heard:
// the sound is given up within its length plus the playback deadline (the stream's
// whole length and twice the 3 s answer time), and the player is free for the next one.
TEST_F(RealAudioTest, AServerThatStallsMidSoundIsGivenUpWithinTheDeadline)
{
    constexpr double kLength = 1.5;
    constexpr double kDeadline = 2 * 3.0;
    const QString path = tone(QStringLiteral("mid.wav"), kLength, {"-r", "44100", "-c", "1", "-b", "16"});
    QSignalSpy done(&player, &WavePlayer::finished);
    QElapsedTimer clock;
    const qint64 from = g_server->mark();
    clock.start();
    player.playFile(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heardIn(g_server->recorded(), from, g_server->mark()).start >= 0; },
                                5000));
    ASSERT_TRUE(done.isEmpty());
    g_server->stopRecording();
    g_server->pause();
    // Given a second more than the deadline for starting and scheduling; a player that
    // waits for ever is let go by the server going on.
    const bool givenUp = QTest::qWaitFor([&] { return !done.isEmpty(); }, int((kLength + kDeadline + 1.0) * 1000));
    const qint64 took = clock.elapsed();
    g_server->resume();
    EXPECT_TRUE(givenUp) << "still playing after " << took << " ms";
    EXPECT_LT(took, qint64((kLength + kDeadline + 1.0) * 1000));
    QTest::qWaitFor([&] { return !done.isEmpty(); }, 10000);

    QString why;
    ASSERT_TRUE(g_server->startRecording(&why)) << why.toStdString();
    const qint64 again = g_server->mark();
    player.playFile(path);
    const qint64 to = waitHeardEnd(again);
    EXPECT_NEAR(heardIn(g_server->recorded(), again, to).length(), kLength, 0.05) << "the next sound";
}

}  // namespace

int main(int argc, char **argv)
{
    // The server comes first: Qt finds its audio server when it first looks for one.
    AudioServer server;
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing |= qstrcmp(argv[i], "--gtest_list_tests") == 0;
    if (!listing && server.start(&g_serverProblem))
        g_server = &server;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
