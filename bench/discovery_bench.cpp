// The search for mod folders on a home folder with 100,000 unrelated files, most of
// them inside the places it searches (a large Wine prefix, a game library with ten
// games and twenty compatibility prefixes), the rest beside them; and on a library of
// 200 games with the mod folder in the last of them, while both cores are kept busy.
//
//   ninja -C build discovery_bench && ./build/bench/discovery_bench
#include "discovery/discovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_files = 0;

// `count` empty files in folders of 50 below `folder`, nested two levels deep.
void fill(const QString &folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString dir = folder + QStringLiteral("/d%1/e%2").arg(i / 500).arg(i / 50 % 10);
        if (i % 50 == 0)
            QDir().mkpath(dir);
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("/file%1.dll").arg(i));
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
        ++g_files;
    }
}

struct Home {
    Home()
    {
        const QString h = dir.path();
        // A Wine prefix with a large system folder, and the game.
        fill(h + "/.wine/drive_c/windows/system32", 20000);
        QDir().mkpath(h + "/.wine/drive_c/Program Files/Game/vantor/models");
        fill(h + "/.wine/drive_c/Program Files/Game/data", 5000);
        // A game library: ten games and twenty compatibility prefixes.
        const QString lib = h + "/.local/share/Steam/steamapps";
        for (int g = 0; g < 10; ++g)
            fill(lib + QStringLiteral("/common/Game %1").arg(g), 3000);
        for (int a = 0; a < 20; ++a)
            fill(lib + QStringLiteral("/compatdata/%1/pfx/drive_c/windows").arg(1000 + a), 1000);
        // Outside every place.
        fill(h + "/Documents", 15000);
        fill(h + "/.cache", 10000);
    }
    QTemporaryDir dir;
};

void BM_Discover(benchmark::State &state)
{
    static Home home;
    std::size_t found = 0;
    bool timedOut = false;
    for (auto _ : state) {
        const kt::discovery::Found f = kt::discovery::discover(home.dir.path());
        found = std::size_t(f.modFolders.size());
        timedOut = timedOut || f.timedOut;
        benchmark::DoNotOptimize(found);
    }
    state.counters["files"] = g_files;
    state.counters["mod_folders"] = double(found);
    if (found != 1 || timedOut)
        state.SkipWithError("the game's mod folder was not found within the time bound");
}
BENCHMARK(BM_Discover)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A library of 200 games, each with 500 files and folders six levels deep, the mod
// folder in the last game (common/Game 199/vantor), and a library list of 1 MiB that
// names the library and thousands of missing ones.
struct BigLibrary {
    BigLibrary()
    {
        const QString lib = dir.path() + "/.local/share/Steam/steamapps";
        for (int g = 0; g < 200; ++g) {
            const QString game = lib + QStringLiteral("/common/Game %1").arg(g, 3, 10, QLatin1Char('0'));
            fill(game + "/data", 500);
            QDir().mkpath(game + "/bin/x64/plugins/data/levels/maps");
        }
        QDir().mkpath(lib + "/common/Game 199/vantor/models");
        QByteArray vdf = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                         QFile::encodeName(dir.path()) + "/.local/share/Steam\"\n\t}\n";
        for (int i = 1; vdf.size() < kt::discovery::kMaxLibraryList; ++i)
            vdf += "\t\"" + QByteArray::number(i) + "\"\n\t{\n\t\t\"path\"\t\t\"/mnt/disk" + QByteArray::number(i) +
                   "/Library\"\n\t}\n";
        QFile f(lib + "/libraryfolders.vdf");
        if (f.open(QIODevice::WriteOnly))
            f.write(vdf + "}\n");
    }
    QTemporaryDir dir;
};

// Two threads that keep both cores of the machine busy while they live.
class BusyCores {
public:
    BusyCores()
    {
        for (int i = 0; i < 2; ++i)
            m_threads.emplace_back([this] {
                unsigned long x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    benchmark::DoNotOptimize(++x);
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void BM_Discover200GamesBusy(benchmark::State &state)
{
    static BigLibrary home;
    const BusyCores busy;
    int runs = 0, found = 0, timedOut = 0;
    for (auto _ : state) {
        const kt::discovery::Found f =
            kt::discovery::discover(home.dir.path(), std::chrono::milliseconds(state.range(0)));
        ++runs;
        found += f.modFolders.size() == 1 ? 1 : 0;
        timedOut += f.timedOut ? 1 : 0;
        benchmark::DoNotOptimize(f);
    }
    state.counters["runs"] = runs;
    state.counters["found"] = found;
    state.counters["timed_out"] = timedOut;
    if (found != runs)
        state.SkipWithError("the mod folder in the last game was missed");
}
// The argument is the time budget in ms: the full one, and a tenth of it (the mod folder
// is found by the first, cheap look, long before the deep walk ends).
BENCHMARK(BM_Discover200GamesBusy)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
