// Adding sets from a large archive beside `bsdtar -xf` of the same archive followed by
// `sync`, which puts its files on disk as the add leaves its own.
//
// The archive holds a pack of ten model files of three classes, KITRACK_BENCH_MB
// megabytes in all (300 unless set), of bytes that pack to about three quarters (six
// bits of noise a byte), made by the real programs: `zip -r` (deflate), `7z a`
// (LZMA2), `tar -cf` then `xz -T2 -6` or `zstd -T2 -3`, and a stored zip (`zip -0`).
// Each iteration is one round of both in turns (the add first in even rounds, bsdtar
// first in odd ones), each after a `sync` and into an empty target; the counters are
// the means of both over the rounds and their ratio (goal: ratio at most 1.2).
// KITRACK_BENCH_BUSY=N keeps N busy programs spinning for the whole run (children of
// the benchmark: under `taskset` they share its cores). KITRACK_BENCH_FIXTURES=folder
// keeps the archives there between runs.
//
//   ninja -C build add_bench
//   taskset -c 0,1 build/bench/add_bench --benchmark_filter=Beside
//   KITRACK_BENCH_BUSY=2 taskset -c 0,1 build/bench/add_bench --benchmark_filter=Beside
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
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kt;

enum Format { Zip, SevenZip, TarXz, TarZst, ZipStored, FormatCount };
const char *const kFormatNames[FormatCount] = {"zip", "7z", "tar.xz", "tar.zst", "zip-stored"};

// Runs a program in `folder`, its output into `out` when given; throws when it fails.
void run(const QString &program, const QStringList &args, const QString &folder, const QString &out = QString())
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setStandardOutputFile(out.isEmpty() ? QProcess::nullDevice() : out);
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + " failed (scripts/setup installs it)").toStdString());
}

struct Fixture {
    QTemporaryDir temp;
    QString P, store;
    qint64 total = 0;
    QString archives[FormatCount];

    Fixture()
    {
        const QByteArray env = qgetenv("KITRACK_BENCH_MB");
        total = qint64(env.isEmpty() ? 300 : env.toInt()) << 20;
        P = temp.path() + "/kitrack/";
        for (const QString &c : classFolders())
            QDir().mkpath(P + c + "/VTM Default");
        const QByteArray keep = qgetenv("KITRACK_BENCH_FIXTURES");
        store = keep.isEmpty() ? temp.path() + "/archives/" : QString::fromLocal8Bit(keep) + "/";
        QDir().mkpath(store);
    }

    // The pack's files, in `folder`/Big Pack.
    void writePack(const QString &folder)
    {
        const QStringList names = {"v_m4.mdl",    "w_m4.mdl",    "p_m4.mdl",   "p_m4_nv.mdl", "v_knife.mdl",
                                   "w_knife.mdl", "p_knife.mdl", "v_hkmp5.mdl", "w_hkmp5.mdl", "p_hkmp5.mdl"};
        QDir().mkpath(folder + "/Big Pack");
        quint32 seed = 7;
        for (const QString &n : names) {
            QFile f(folder + "/Big Pack/" + n);
            if (!f.open(QIODevice::WriteOnly) || f.write(test::noise(int(total / names.size()), seed++)) < 0)
                throw std::runtime_error("cannot write the pack");
            f.close();
            f.setFileTime(QDateTime::fromSecsSinceEpoch(1650000000), QFileDevice::FileModificationTime);
        }
    }

    // Each archive is made when a benchmark first asks for it, by the program players
    // use for its kind.
    const QString &archive(int kind)
    {
        QString &path = archives[kind];
        if (!path.isEmpty())
            return path;
        const QString name = store + QStringLiteral("pack-%1MB.").arg(total >> 20) + kFormatNames[kind];
        if (!QFileInfo::exists(name)) {
            const QString work = temp.path() + "/pack";
            if (!QFileInfo::exists(work + "/Big Pack"))
                writePack(work);
            const QString part = name + ".part";
            QFile::remove(part);
            switch (kind) {
            case Zip: run("zip", {"-q", "-r", part, "Big Pack"}, work); break;
            case ZipStored: run("zip", {"-q", "-0", "-r", part, "Big Pack"}, work); break;
            case SevenZip: run("7z", {"a", "-bd", "-t7z", part, "Big Pack"}, work); break;
            default:
                run("tar", {"-cf", part + ".tar", "Big Pack"}, work);
                if (kind == TarXz)
                    run("xz", {"-T2", "-6", "-c", part + ".tar"}, work, part);
                else
                    run("zstd", {"-q", "-T2", "-3", "-c", part + ".tar"}, work, part);
                QFile::remove(part + ".tar");
            }
            if (!QFile::rename(part, name))
                throw std::runtime_error("cannot keep the archive");
        }
        path = name;
        return path;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Programs that keep a core busy until the benchmark ends (KITRACK_BENCH_BUSY).
struct BusyPrograms {
    std::vector<pid_t> pids;
    BusyPrograms()
    {
        const int n = qEnvironmentVariableIntValue("KITRACK_BENCH_BUSY");
        for (int i = 0; i < n; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long x = 0;
                for (;;)
                    x = x + 1;
            }
            if (pid > 0)
                pids.push_back(pid);
        }
    }
    ~BusyPrograms()
    {
        for (pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

qint64 timeAdd(Fixture &f, const QString &archive, std::string *error)
{
    for (const QString &c : classFolders())
        QDir(f.P + c + "/Big Pack").removeRecursively();
    ::sync();
    QElapsedTimer timer;
    timer.start();
    library::Inspection in = library::inspect(f.P, archive);
    QList<library::NewSet> sets = library::groupSets(in.plan);
    library::nameSets(sets, QStringLiteral("Big Pack"));
    const library::AddResult r = library::addSets(f.P, in, sets);
    if (!r.ok() || r.added.size() != 3)
        *error = (in.error + r.error).toStdString();
    in = library::Inspection{};  // the scratch folder goes, as the dialog's does
    return timer.elapsed();
}

qint64 timeBsdtar(Fixture &f, const QString &archive, std::string *error)
{
    const QString target = f.temp.path() + "/bsdtar";
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    ::sync();
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start("bsdtar", {"-xf", archive, "-C", target});
    const bool ran = p.waitForStarted() && p.waitForFinished(-1) && p.exitCode() == 0;
    ::sync();  // on disk, as the add leaves its files
    const qint64 ms = timer.elapsed();
    if (!ran)
        *error = "bsdtar failed (scripts/setup installs libarchive-tools)";
    return ms;
}

void BM_AddBesideBsdtar(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString archive = f.archive(int(state.range(0)));
    const BusyPrograms busy;
    qint64 add = 0, bsdtar = 0;
    int round = 0;
    for (auto _ : state) {
        std::string error;
        qint64 a = 0, b = 0;
        if (round % 2 == 0) {
            a = timeAdd(f, archive, &error);
            b = timeBsdtar(f, archive, &error);
        } else {
            b = timeBsdtar(f, archive, &error);
            a = timeAdd(f, archive, &error);
        }
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            state.SkipWithError("the add or bsdtar failed");
            break;
        }
        state.SetIterationTime(double(a) / 1000.0);
        add += a;
        bsdtar += b;
        ++round;
    }
    QDir(f.temp.path() + "/bsdtar").removeRecursively();
    for (const QString &c : classFolders())
        QDir(f.P + c + "/Big Pack").removeRecursively();
    if (round == 0)
        return;
    state.counters["add_ms"] = double(add) / round;
    state.counters["bsdtar_sync_ms"] = double(bsdtar) / round;
    state.counters["ratio"] = double(add) / double(bsdtar);
    state.counters["busy"] = double(busy.pids.size());
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);  // the readers' and bsdtar's, the largest
    state.counters["child_peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
    state.SetLabel(kFormatNames[state.range(0)]);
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

BENCHMARK(BM_AddBesideBsdtar)
    ->ArgName("format")
    ->DenseRange(0, FormatCount - 1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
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
