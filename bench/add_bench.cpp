// Adding a set from a large archive beside `bsdtar -xf` of the same archive.
//
// The archive holds a pack of ten model files, KITRACK_BENCH_MB megabytes in all (500
// unless set), as a stored zip (deflated:0), a deflated zip (deflated:1) and a tar.xz
// (deflated:2, made by `xz -T2 -0`), which the add reads once. The add lists the archive, sorts it and
// writes every file through its staging folder (each file flushed to disk); bsdtar
// unpacks the same archive into an empty folder without flushing (sync:0), and with a
// `sync` after it (sync:1), which puts its files on disk as the add does. Each run
// starts after a `sync`, into an empty target.
//
//   ninja -C build add_bench && build/bench/add_bench
//   KITRACK_BENCH_MB=100 build/bench/add_bench --benchmark_filter=deflated
//
// BM_AddCorpus adds every archive of the tests' corpus of odd archives (cut, flipped,
// lying, nested, tiny, deep) in turn and reports the slowest add and the largest
// resident size any child process reached (run it alone: --benchmark_filter=Corpus).
// Goal: no add over 30 s or 1 GiB.

#include "catalogue/catalogue.h"
#include "library/adder.h"
#include "library/reader_process.h"
#include "support/archives.h"
#include "support/corpus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace kt;

struct Fixture {
    QTemporaryDir temp;
    QString P;
    QList<test::ArchiveItem> items;
    QString archives[3];

    Fixture()
    {
        const QByteArray env = qgetenv("KITRACK_BENCH_MB");
        const qint64 total = qint64(env.isEmpty() ? 500 : env.toInt()) << 20;
        P = temp.path() + "/kitrack/";
        for (const QString &c : classFolders())
            QDir().mkpath(P + c + "/VTM Default");
        // Ten model files of three classes; bytes that deflate to about half.
        const QStringList names = {"v_m4.mdl",    "w_m4.mdl",    "p_m4.mdl",   "p_m4_nv.mdl", "v_knife.mdl",
                                   "w_knife.mdl", "p_knife.mdl", "v_hkmp5.mdl", "w_hkmp5.mdl", "p_hkmp5.mdl"};
        std::mt19937 rng(7);
        for (const QString &n : names) {
            QByteArray b(int(total / names.size()), Qt::Uninitialized);
            for (char &c : b)
                c = char('a' + (rng() & 15));
            items.append(test::file("Big Pack/" + n, b));
        }
    }

    // Each archive is made when a benchmark first asks for it. The tar.xz is made by
    // `xz -T2 -0` from a plain tar: libarchive's own xz writer takes most of an hour
    // for 500 MB on a busy machine.
    const QString &archive(int kind)
    {
        QString &path = archives[kind];
        if (!path.isEmpty())
            return path;
        if (kind == 0) {
            path = temp.path() + "/stored.zip";
            test::writeArchive(path, "zip-stored", items);
        } else if (kind == 1) {
            path = temp.path() + "/deflated.zip";
            test::writeArchive(path, "zip", items);
        } else {
            const QString tar = temp.path() + "/pack.tar";
            test::writeArchive(tar, "tar", items);
            if (test::runProgram("xz", {"-T2", "-0", "-f", tar}) != 0)
                throw std::runtime_error("xz failed (scripts/setup installs xz-utils)");
            path = tar + ".xz";
        }
        return path;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

const QString &archiveOf(const benchmark::State &state) { return fixture().archive(int(state.range(0))); }

void BM_Add(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString archive = archiveOf(state);
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString &c : classFolders())
            QDir(f.P + c + "/Big Pack").removeRecursively();
        ::sync();
        state.ResumeTiming();
        library::Inspection in = library::inspect(f.P, archive);
        QList<library::NewSet> sets = library::groupSets(in.plan);
        library::nameSets(sets, QStringLiteral("Big Pack"));
        const library::AddResult r = library::addSets(f.P, in, sets);
        if (!r.ok() || r.added.size() != 3) {
            const std::string why = (in.error + r.error).toStdString();
            std::fprintf(stderr, "add failed: %s\n", why.c_str());
            state.SkipWithError("the add failed");
            break;
        }
    }

}

void BM_Bsdtar(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString archive = archiveOf(state);
    const QString target = f.temp.path() + "/bsdtar";
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        ::sync();
        state.ResumeTiming();
        QProcess p;
        p.start("bsdtar", {"-xf", archive, "-C", target});
        const bool ran = p.waitForStarted() && p.waitForFinished(600000) && p.exitCode() == 0;
        if (state.range(1))
            ::sync();  // on disk, as the add leaves its files
        if (!ran)
        {
            state.SkipWithError("bsdtar failed (scripts/setup installs libarchive-tools)");
            break;
        }
    }
}

void BM_AddCorpus(benchmark::State &state)
{
    QTemporaryDir temp;
    const QString P = temp.path() + "/kitrack/", odd = temp.path() + "/odd/";
    QDir().mkpath(odd);
    for (const QString &c : classFolders())
        QDir().mkpath(P + c + "/VTM Default");
    const QList<test::OddArchive> all =
        test::writeDamagedArchives(odd).archives + test::writeHostileArchives(odd).archives;
    qint64 slowest = 0;
    QString slowestName;
    for (auto _ : state) {
        for (const test::OddArchive &a : all) {
            QElapsedTimer timer;
            timer.start();
            library::Inspection in = library::inspect(P, a.path);
            if (in.ok()) {
                QList<library::NewSet> sets = library::groupSets(in.plan);
                library::nameSets(sets, QStringLiteral("Corpus"));
                library::addSets(P, in, sets);
            }
            in = library::Inspection{};
            if (timer.elapsed() > slowest) {
                slowest = timer.elapsed();
                slowestName = a.path.section('/', -1);
            }
            state.PauseTiming();
            for (const QString &c : classFolders())
                QDir(P + c + "/Corpus").removeRecursively();
            state.ResumeTiming();
        }
    }
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["archives"] = double(all.size());
    state.counters["slowest_ms"] = double(slowest);
    state.counters["child_peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
    state.SetLabel(("slowest: " + slowestName).toStdString());
}

}  // namespace

BENCHMARK(BM_Add)->ArgName("deflated")->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bsdtar)->ArgNames({"deflated", "sync"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddCorpus)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    kt::library::runReaderIfAsked(argc, argv);  // the add reads archives in a process of its own
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
