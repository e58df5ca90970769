// Start-up through the real windows over generated libraries of 0, 1,000 and 10,000
// model sets, beside a bare traversal of the same trees in the same run (every folder
// listed, every file's length and time read once), and the ratio of the two.
//
// One start-up is the program built as main() builds it (every window, the main window
// hidden), the start-up window shown, and the start-up sequence from reading
// kitrack.ini through list set-up, the scans and detection to the main window shown
// and painted, its selectors filled and its labels set. The windows run on the
// offscreen platform. The fixed pause at the end of start-up (2 seconds, 1 without a
// library) is skipped: waitWhileResponsive runs at scale 0.
//
// Then, each in a fresh process started from this program: the time from starting the
// process to the main window shown with an empty library (no model sets, the default
// sets only), and the resident memory with 10,000 sets once the main window is up.
//
//   ninja -C build startup_bench && build/bench/startup_bench
//   build/bench/startup_bench --benchmark_repetitions=3 --processes=5
//
// --processes=N starts N processes for the process figures (default 5; 0 leaves them out).

#include "app/program.h"
#include "audio/wave_player.h"
#include "catalogue/catalogue.h"
#include "library.h"
#include "platform/delay.h"
#include "platform/sound.h"
#include "state/board.h"
#include "ui/picture_store.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace kt;

namespace {

const int kSizes[] = {0, 1000, 10000};

// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Runs the event loop until `done`, at most `ms` milliseconds.
bool runUntil(const std::function<bool()> &done, qint64 ms = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The program folder as the system gives a program its folder: without a separator.
QString ownFolderOf(const bench::Library &lib) { return lib.inst.P().chopped(1); }

// Starts the program on `ownFolder` and returns once the main window is shown and its
// knife selectors (the tab that shows first) have been painted.
bool startUp(app::Program &program)
{
    PaintWatch watch;
    QComboBox *first = program.main.findChild<QComboBox *>(allSlots()[0].selectorName());
    if (!first)
        return false;
    first->installEventFilter(&watch);
    program.start();
    const bool up = runUntil([&] { return program.main.isVisible() && watch.painted; });
    first->removeEventFilter(&watch);
    return up;
}

// Every selector shows its slot's entries and selection, every label its caption.
// Returns the number of entries shown, or -1 when something differs.
qint64 checkShown(app::Program &program)
{
    qint64 shown = 0;
    for (const Slot &slot : allSlots()) {
        auto *combo = program.main.findChild<QComboBox *>(slot.selectorName());
        auto *label = program.main.findChild<QLabel *>(slot.labelName());
        if (!combo || !label || combo->count() != program.board.entries(slot.index).size() ||
            combo->currentIndex() != program.board.selectedIndex(slot.index) ||
            combo->currentText() != program.board.selectedText(slot.index) ||
            label->text() != program.board.caption(slot.index))
            return -1;
        shown += combo->count();
    }
    return shown;
}

void BM_BareTraversal(benchmark::State &state)
{
    bench::Library &lib = bench::library(int(state.range(0)));
    qint64 files = 0;
    for (auto _ : state)
        files = bench::bareTraversal(lib);
    state.counters["files"] = double(files);
}

void BM_StartupToMainWindow(benchmark::State &state)
{
    bench::Library &lib = bench::library(int(state.range(0)));
    const QString own = ownFolderOf(lib);
    qint64 entries = 0;
    int blue = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto program = std::make_unique<app::Program>(own);
        if (!startUp(*program)) {
            state.SkipWithError("the main window did not come up");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        entries = checkShown(*program);
        if (entries < 0) {
            state.SkipWithError("a selector or label differs from the board");
            break;
        }
        blue = 0;
        for (const Slot &slot : allSlots())
            blue += program->board.colour(slot.index) == LabelColour::Blue;
        program.reset();  // closing down is not part of the start-up
    }
    state.counters["entries"] = double(entries);
    state.counters["blue"] = blue;
}

// Keeps the real time of each benchmark: the median of its repetitions when there are
// several, else its one run.
class Capture : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medianMs;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            const double ms = r.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    medianMs[name] = ms;
            } else {
                m_single[name].push_back(ms);
                if (m_single[name].size() == 1)
                    medianMs[name] = ms;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, std::vector<double>> m_single;
};

void printRatios(const Capture &c)
{
    const auto figure = [&](const char *bench, int sets) {
        const std::string name = std::string(bench) + "/" + std::to_string(sets);
        for (const char *suffix : {"", "/real_time", "/manual_time"}) {
            const auto it = c.medianMs.find(name + suffix);
            if (it != c.medianMs.end())
                return it->second;
        }
        return -1.0;
    };
    std::printf("\nStart-up through the main window beside a bare traversal of the same tree, same run "
                "(medians; the fixed start-up pause skipped):\n");
    for (int sets : kSizes) {
        const double start = figure("BM_StartupToMainWindow", sets), walk = figure("BM_BareTraversal", sets);
        if (start < 0 || walk < 0)
            continue;
        std::printf("  %6d sets: start-up %8.1f ms, traversal %7.1f ms, ratio %5.2fx%s\n", sets, start, walk,
                    start / walk, sets == 10000 ? (start <= 2 * walk ? "  (goal <= 2x: met)" : "  (goal <= 2x: MISSED)") : "");
    }
    const double small = figure("BM_StartupToMainWindow", 1000), big = figure("BM_StartupToMainWindow", 10000);
    if (small > 0 && big > 0)
        std::printf("  1,000 -> 10,000 sets: start-up grows %.2fx%s\n", big / small,
                    big <= 12 * small ? "  (goal <= 12x: met)" : "  (goal <= 12x: MISSED)");
}

// ------------------------------------------------------------------ whole processes

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Processor time of this process so far, user and system.
long cpuMs()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return long((u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000);
}

// A child process: the program as main() makes it, on `ownFolder`, without the fixed
// pause. Prints one line once the main window is up, then ends at once (no close
// step: nothing is written).
int childMain(int argc, char **argv, const QString &ownFolder)
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VTM Kitrack"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ui::PictureStore::programIcon());
    audio::WavePlayer player;
    setSoundPlayer(&player);
    setDelayScale(0);
    const qint64 appMs = clock.elapsed();
    app::Program program(ownFolder);
    const qint64 builtMs = clock.elapsed();
    const bool up = startUp(program);
    const qint64 shownMs = clock.elapsed();
    std::printf("%s rss_kb=%ld hwm_kb=%ld cpu_ms=%ld entries=%lld app_ms=%lld built_ms=%lld shown_ms=%lld\n",
                up ? "shown" : "failed", statusKb("VmRSS"), statusKb("VmHWM"), cpuMs(),
                static_cast<long long>(up ? checkShown(program) : -1), appMs, builtMs, shownMs);
    std::fflush(stdout);
    std::_Exit(up ? 0 : 1);
}

struct ChildResult {
    double ms = -1;     // process start to main window shown, measured by the parent
    long cpuMs = -1;    // processor time the child had used by then
    long rssKb = -1, hwmKb = -1;
};

ChildResult runChild(const QString &ownFolder)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), ownFolder});
    QByteArray out;
    while (!out.contains('\n') && child.waitForReadyRead(120000))
        out += child.readAllStandardOutput();
    ChildResult r;
    r.ms = double(clock.nsecsElapsed()) / 1e6;
    child.waitForFinished(30000);
    if (!out.startsWith("shown"))
        return {};
    for (const QByteArray &word : out.trimmed().split(' ')) {
        const QList<QByteArray> kv = word.split('=');
        if (kv.size() != 2)
            continue;
        if (kv[0] == "rss_kb")
            r.rssKb = kv[1].toLong();
        else if (kv[0] == "hwm_kb")
            r.hwmKb = kv[1].toLong();
        else if (kv[0] == "cpu_ms")
            r.cpuMs = kv[1].toLong();
    }
    return r;
}

template <typename T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void runProcesses(int count)
{
    if (count <= 0)
        return;
    std::printf("\nWhole processes (this program started again as the program; the fixed start-up pause "
                "skipped), %d of each:\n", count);
    for (int sets : {0, 10000}) {
        std::vector<double> times;
        std::vector<long> cpu, rss, hwm;
        for (int i = 0; i < count; ++i) {
            const ChildResult r = runChild(ownFolderOf(bench::library(sets)));
            if (r.ms < 0) {
                std::printf("  %d sets: the child process failed\n", sets);
                return;
            }
            times.push_back(r.ms);
            cpu.push_back(r.cpuMs);
            rss.push_back(r.rssKb);
            hwm.push_back(r.hwmKb);
        }
        const double ms = median(times);
        const long peak = *std::max_element(hwm.begin(), hwm.end());
        std::printf("  %5d sets: process start to main window shown %.0f ms (median; fastest %.0f), "
                    "processor time %ld ms; resident %.1f MB, peak %.1f MB (largest)",
                    sets, ms, *std::min_element(times.begin(), times.end()), median(cpu),
                    *std::max_element(rss.begin(), rss.end()) / 1024.0, peak / 1024.0);
        if (sets == 0)
            std::printf("%s\n", ms < 300 ? "  (goal < 300 ms: met)" : "  (goal < 300 ms: MISSED)");
        else
            std::printf("%s\n", peak < 80 * 1024 ? "  (goal < 80 MB: met)" : "  (goal < 80 MB: MISSED)");
    }
}

// The offscreen platform's notes on what it cannot do are no news here.
void quietOffscreenNotes()
{
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (message.contains(QLatin1String("does not support raise")) ||
            message.contains(QLatin1String("XDG_RUNTIME_DIR")))
            return;
        previous(type, context, message);
    });
}

}  // namespace

BENCHMARK(BM_BareTraversal)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupToMainWindow)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    quietOffscreenNotes();
    if (argc == 3 && std::string(argv[1]) == "--child")
        return childMain(argc, argv, QString::fromLocal8Bit(argv[2]));

    // Our own option, taken out before the benchmark library reads the rest.
    int processes = 5;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--processes=", 0) == 0)
            processes = std::atoi(a.c_str() + 12);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    setDelayScale(0);
    std::printf("The fixed pause at the end of start-up (2 s, 1 s without a library) is skipped: waitWhileResponsive runs at "
                "scale 0. Windows on the offscreen platform.\n");
    std::printf("Making libraries of 0, 1,000 and 10,000 sets...\n");
    std::fflush(stdout);
    for (int sets : kSizes)
        bench::library(sets);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Capture capture;
    benchmark::RunSpecifiedBenchmarks(&capture);
    printRatios(capture);
    runProcesses(processes);
    benchmark::Shutdown();
    return 0;
}
