// Apply of all 55 slots against `cp --preserve=timestamps` of the same files.
//
// Every slot is set to a model set whose files are KITRACK_BENCH_MB megabytes each
// (30 unless set), so the walk copies 55 files; cp copies the same 55 files into a
// second tree laid out like the mod folder. Both overwrite files from a warm-up run.
// BM_CopyFiles measures the file layer's copy alone, plain and flushed to disk.
//
//   build/bench/apply_bench                       # the default short run
//   KITRACK_BENCH_MB=30 build/bench/apply_bench --benchmark_filter=Apply\|Cp

#include "apply/apply.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "state/board.h"
#include "state/dialogs.h"
#include "state/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace kt;

const QString kSet = QStringLiteral("bench");

class CountingDialogs : public Dialogs {
public:
    int messages = 0;
    void showMessage(const QString &, const QString &, MessageIcon) override { ++messages; }
    bool askYesNo(const QString &, const QString &, MessageIcon) override { return true; }
    ModelChoice runModelDialog(const QString &, const QString &, const QString &,
                               const std::function<bool(const QString &)> &) override
    {
        return ModelChoice::Overwrite;
    }
};

void writeBig(const QString &path, qint64 size, char seed)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(seed + i % 251);
    for (qint64 left = size; left > 0; left -= chunk.size())
        f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
}

// One copy job: a set file and where Apply puts it (relative to {M}).
struct Job {
    QString source;
    QString modRel;
};

struct Fixture {
    QTemporaryDir temp;
    QString P, M, cpRoot;
    QList<Job> jobs;
    Board board;
    CountingDialogs dialogs;
    Session session;

    Fixture()
    {
        const qint64 mb = qEnvironmentVariableIsSet("KITRACK_BENCH_MB") ? qEnvironmentVariableIntValue("KITRACK_BENCH_MB") : 30;
        const QString root = withTrailingSep(temp.path());
        P = root + QStringLiteral("kitrack/");
        M = root + QStringLiteral("game/vantor/");
        cpRoot = root + QStringLiteral("cp/");
        QDir().mkpath(M + QStringLiteral("models"));
        QDir().mkpath(M + QStringLiteral("sprites"));
        for (const Slot &s : allSlots()) {
            Job j;
            if (s.isSound()) {
                j.source = paths::setSoundDir(P, s.cls->classFolder, kSet) + s.file;
                j.modRel = QStringLiteral("sound/") + s.cls->soundFolder + QLatin1Char('/') + s.file;
                QDir().mkpath(M + QStringLiteral("sound/") + s.cls->soundFolder);
            } else {
                j.source = paths::setDir(P, classFolderForBaseName(modelBaseName(s.file)), kSet) + s.file;
                j.modRel = QStringLiteral("models/") + s.file;
            }
            QDir().mkpath(cpRoot + j.modRel.left(j.modRel.lastIndexOf(QLatin1Char('/'))));
            writeBig(j.source, mb << 20, char('a' + s.index % 26));
            jobs.append(j);
        }
        session.programFolder = P;
        session.settings.modFolder = M;
        session.settings.sprites = SpriteSwitch::Off;
        session.board = &board;
        session.dialogs = &dialogs;
        for (const Slot &s : allSlots()) {
            board.addEntry(s.index, kDefaultEntry);
            board.addEntry(s.index, kSet);
            board.selectText(s.index, kSet, Qt::CaseSensitive);
        }
        // Warm-up: both targets hold the files once, so every timed run replaces them.
        apply();
        runCp();
    }

    void apply()
    {
        for (int i = 0; i < Board::kSlotCount; ++i)
            board.setLabel(i, kDefaultCaption, LabelColour::Green);
        applyChoices(session);
        if (dialogs.messages)
            throw std::runtime_error("Apply reported a failed copy");
    }

    // cp with argument lists, one process per target folder, as few as the layout allows.
    void runCp()
    {
        QMap<QString, QStringList> byFolder;
        for (const Job &j : jobs)
            byFolder[cpRoot + j.modRel.left(j.modRel.lastIndexOf(QLatin1Char('/')))].append(j.source);
        for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
            QStringList args{QStringLiteral("--preserve=timestamps"), QStringLiteral("-t"), it.key()};
            args += it.value();
            QProcess p;
            p.start(QStringLiteral("cp"), args);
            if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                throw std::runtime_error("cp failed: " + p.readAllStandardError().toStdString());
        }
    }
};

Fixture &fixture()
{
    static std::unique_ptr<Fixture> f = std::make_unique<Fixture>();
    return *f;
}

// Each timed run starts with nothing waiting to be written, so no run pays for the
// write-back of the one before it.
void settle(benchmark::State &state)
{
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
}

// Real time and runs by benchmark, summed over repetitions.
QMap<QString, double> g_seconds;
QMap<QString, qint64> g_runs;

double meanSeconds(const QString &name) { return g_seconds.value(name) / double(g_runs.value(name)); }

void record(benchmark::State &state, const QString &name, double total)
{
    g_seconds[name] += total;
    g_runs[name] += state.iterations();
    state.SetBytesProcessed(state.iterations() * qint64(fixture().jobs.size()) *
                            QFileInfo(fixture().jobs.first().source).size());
}

// Times `run` once per iteration, each after the disk has settled, and records the
// total under `name`.
template <typename Run>
void timeRuns(benchmark::State &state, const QString &name, Run run)
{
    double total = 0;
    for (auto _ : state) {
        settle(state);
        QElapsedTimer t;
        t.start();
        run();
        total += t.nsecsElapsed() / 1e9;
    }
    record(state, name, total);
}

void BM_Apply(benchmark::State &state)
{
    Fixture &f = fixture();
    timeRuns(state, QStringLiteral("apply"), [&] { f.apply(); });
}

void BM_Cp(benchmark::State &state)
{
    Fixture &f = fixture();
    timeRuns(state, QStringLiteral("cp"), [&] { f.runCp(); });
}

// The file layer's copy over the same 55 files; durable:1 flushes each file and its folder.
void BM_CopyFiles(benchmark::State &state)
{
    Fixture &f = fixture();
    const fs::CopyOptions options{state.range(0) != 0};
    timeRuns(state, options.durable ? QStringLiteral("durable") : QStringLiteral("plain"), [&] {
        for (const Job &j : f.jobs)
            if (!fs::copy(j.source, f.M + j.modRel, options).ok())
                state.SkipWithError("copy failed");
    });
}

BENCHMARK(BM_Cp)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Apply)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFiles)->Arg(0)->Arg(1)->ArgName("durable")->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_seconds.contains(QStringLiteral("apply")) && g_seconds.contains(QStringLiteral("cp")))
        std::printf("Apply / cp: %.3f\n", meanSeconds(QStringLiteral("apply")) / meanSeconds(QStringLiteral("cp")));
    if (g_seconds.contains(QStringLiteral("plain")) && g_seconds.contains(QStringLiteral("durable")))
        std::printf("durable / plain copy: %.3f\n", meanSeconds(QStringLiteral("durable")) / meanSeconds(QStringLiteral("plain")));
    return 0;
}
