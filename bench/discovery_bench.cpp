// The search for mod folders on a home folder with 100,000 unrelated files, most of
// them inside the places it searches (a large Wine prefix, a game library with ten
// games and twenty compatibility prefixes), the rest beside them.
//
//   ninja -C build discovery_bench && ./build/bench/discovery_bench
#include "discovery/discovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
