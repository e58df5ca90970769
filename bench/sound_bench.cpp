// Sound previews through a real audio server (a PulseAudio daemon of the benchmark's
// own with a null sink): the time from the preview button's click handler to the first
// samples handed to the audio server (handler_ms: the part the handler itself took), and
// the memory a playing preview adds, for a 1 s fire sound and a 200 MB one; the time from
// the click to the first sound heard at the sink's monitor, beside `paplay` started on
// the same file in the same run; and the longest gap between ticks of a 10 ms timer on
// the window's thread while previews start with the audio server stopped (SIGSTOP).
//
//   ninja -C build sound_bench && ./build/bench/sound_bench
#include "audio/wave_player.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/sound.h"
#include "state/board.h"
#include "state/session.h"
#include "support/audio_server.h"
#include "support/tree.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <unistd.h>

using namespace kt;

namespace {

kt::test::AudioServer *g_server = nullptr;

// Resident memory of this process in bytes.
qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A 16-bit stereo 44100 Hz tone of about `bytes` bytes, written with libsndfile.
bool writeTone(const QString &path, qint64 bytes)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<short> block(2 * 44100);
    for (size_t i = 0; i < block.size() / 2; ++i)
        block[2 * i] = block[2 * i + 1] = short(12000 * std::sin(2 * M_PI * 440 * double(i) / 44100));
    for (qint64 left = bytes / 4; left > 0; left -= 44100)
        sf_writef_short(f, block.data(), std::min<qint64>(left, 44100));
    return sf_close(f) == 0;
}

// The main window of a program folder whose default beretta set holds a fire sound of
// `bytes` bytes, its selector on the default entry.
struct Preview {
    explicit Preview(qint64 bytes)
    {
        const QString folder = inst.P() + QStringLiteral("beretta/VTM Default/sound/");
        QDir().mkpath(folder);
        ok = writeTone(folder + QStringLiteral("fire.wav"), bytes);
        const int slot = board.slotOfSelector("list_sberetta");
        board.addEntry(slot, kDefaultEntry);
        board.selectText(slot, kDefaultEntry, Qt::CaseSensitive);
        session.programFolder = inst.P();
        session.board = &board;
        session.settings.modFolder = inst.M();
        window = std::make_unique<ui::MainWindow>(session);
        button = window->findChild<QPushButton *>(QStringLiteral("cmd_sberetta"));
        setSoundPlayer(&player);
    }
    ~Preview()
    {
        player.stop();
        setSoundPlayer(nullptr);
    }
    // Clicks the button; the seconds until the first samples reach the server, or -1.
    // `inHandler` gets the seconds the click handler itself took.
    double click(double *inHandler = nullptr)
    {
        QEventLoop loop;
        bool handed = false;
        const auto c = QObject::connect(&player, &audio::WavePlayer::samplesHanded, [&] {
            handed = true;
            loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        button->click();
        if (inHandler)
            *inHandler = t.nsecsElapsed() / 1e9;
        if (!handed)
            loop.exec();
        const double seconds = t.nsecsElapsed() / 1e9;
        QObject::disconnect(c);
        return handed ? seconds : -1;
    }

    tree::Installation inst;
    Board board;
    Session session;
    audio::WavePlayer player;
    std::unique_ptr<ui::MainWindow> window;
    QPushButton *button = nullptr;
    bool ok = false;
};

void BM_PreviewStart(benchmark::State &state)
{
    if (!g_server) {
        state.SkipWithError("no audio server");
        return;
    }
    Preview p(state.range(0));
    if (!p.ok || !p.button) {
        state.SkipWithError("fixture");
        return;
    }
    p.click();  // the first sound ever opens the connection to the server
    QTest::qWait(100);
    p.player.stop();
    const qint64 before = residentBytes();
    qint64 peak = before;
    double handler = 0;
    for (auto _ : state) {
        double inHandler = 0;
        const double s = p.click(&inHandler);
        handler += inHandler;
        if (s < 0) {
            state.SkipWithError("no samples reached the sink");
            return;
        }
        state.SetIterationTime(s);
        // Let it play a while, as a player listens, and watch the memory.
        QElapsedTimer listen;
        listen.start();
        while (listen.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            peak = std::max(peak, residentBytes());
        }
    }
    state.counters["added_MB"] = double(peak - before) / (1024.0 * 1024.0);
    // The part of the time the click handler itself held the window up.
    state.counters["handler_ms"] = 1000 * handler / double(state.iterations());
}
BENCHMARK(BM_PreviewStart)
    ->Arg(176400)
    ->Arg(200LL * 1024 * 1024)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Waits until the monitor has been silent for a fifth of a second.
void waitForSilence()
{
    const qint64 from = g_server->mark();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 now = g_server->mark();
        if (now - from > kt::test::AudioServer::kRate / 5 &&
            kt::test::heardIn(g_server->recorded(), now - kt::test::AudioServer::kRate / 5, now).start < 0)
            return;
    }
}

// Starts something with `go` and returns the seconds until it is heard at the sink's
// monitor (as the recorder receives it), or -1.
template <typename Go>
double untilHeard(Go go)
{
    waitForSilence();
    const qint64 from = g_server->mark();
    QElapsedTimer t;
    t.start();
    go();
    while (t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (kt::test::heardIn(g_server->recorded(), from, g_server->mark()).start >= 0)
            return t.nsecsElapsed() / 1e9;
    }
    return -1;
}

void BM_PreviewHeard(benchmark::State &state)
{
    if (!g_server) {
        state.SkipWithError("no audio server");
        return;
    }
    Preview p(176400);
    QString why;
    if (!p.ok || !p.button || !g_server->startRecording(&why)) {
        state.SkipWithError("fixture");
        return;
    }
    const QString file = p.inst.P() + QStringLiteral("beretta/VTM Default/sound/fire.wav");
    double paplay = 0;
    for (auto _ : state) {
        const double ours = untilHeard([&] { p.button->click(); });
        QProcess other;
        const double theirs = untilHeard([&] { other.start(QStringLiteral("paplay"), {file}); });
        other.waitForFinished(10000);
        if (ours < 0 || theirs < 0) {
            state.SkipWithError("not heard");
            return;
        }
        state.SetIterationTime(ours);
        paplay += theirs;
    }
    p.player.stop();
    g_server->stopRecording();
    // paplay on the same file, each time right after the program's preview.
    state.counters["paplay_ms"] = 1000 * paplay / double(state.iterations());
}
BENCHMARK(BM_PreviewHeard)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PreviewStalledServer(benchmark::State &state)
{
    if (!g_server) {
        state.SkipWithError("no audio server");
        return;
    }
    Preview p(176400);
    if (!p.ok || !p.button) {
        state.SkipWithError("fixture");
        return;
    }
    // The longest gap between ticks of a 10 ms timer over three seconds, with three clicks
    // into the stalled server a second apart (an impatient player's) or none at all: the
    // second is what the busy machine alone costs.
    const auto longestGap = [&](bool click) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 gap = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        ticks.start(10);
        QElapsedTimer t;
        t.start();
        for (int second = 0; second < 3; ++second) {
            if (click)
                p.button->click();
            while (t.elapsed() < 1000 * (second + 1))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return gap;
    };
    qint64 longest = 0, idle = 0;
    for (auto _ : state) {
        g_server->pause();
        const qint64 gap = longestGap(true);
        idle = std::max(idle, longestGap(false));
        g_server->resume();
        p.player.stop();
        state.SetIterationTime(gap / 1e9);
        longest = std::max(longest, gap);
    }
    state.counters["longest_gap_ms"] = longest / 1e6;
    state.counters["no_click_gap_ms"] = idle / 1e6;
}
BENCHMARK(BM_PreviewStalledServer)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kt::test::AudioServer server;
    QString problem;
    if (server.start(&problem))
        g_server = &server;
    else
        fprintf(stderr, "no audio server: %s\n", qPrintable(problem));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
