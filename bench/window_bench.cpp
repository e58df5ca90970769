// How long the window's thread is kept from answering during the long commands, run
// through the real program (offscreen): the longest gap between the ticks of a 10 ms
// timer on the window's thread while
//   Apply installs two large model files (KITRACK_BENCH_MB megabytes each, 400 unless set),
//   Reset all puts them back to the standard files,
//   the first-run backup saves two such files of the player's own and installs the
//   standard ones (through the same worker the first-run window uses),
//   "Add sets" reads a large .tar.xz (KITRACK_BENCH_ADD_MB megabytes of model files,
//   500 unless set; made once by `xz -T2 -0`) and writes its sets, the add dialog
//   answered with Add and the summary with OK.
// The gaps are the counters max_gap_ms (the longest over all iterations); wall time is
// the whole command, message boxes included.
//
//   build/bench/window_bench
//   KITRACK_BENCH_MB=50 KITRACK_BENCH_ADD_MB=50 build/bench/window_bench   # a quick run

#include "app/program.h"
#include "apply/backup.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/delay.h"
#include "state/board.h"
#include "support/archives.h"
#include "support/tree.h"
#include "ui/add_dialog.h"
#include "ui/busy.h"
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>

namespace {

using namespace kt;

qint64 megabytesFrom(const char *name, qint64 fallback)
{
    const QByteArray env = qgetenv(name);
    return (env.isEmpty() ? fallback : env.toLongLong()) << 20;
}

// The longest time between two ticks of a 10 ms timer on the window's thread, and the
// most CPU time the window's thread itself spent between two ticks. The first is what the
// player feels; the second is the program's own share of it, the rest being time the
// thread waited for a core (other jobs on the machine, the program's own workers).
class GapMeter {
public:
    GapMeter()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_lastCpu = threadCpu();
        m_timer.start(10);
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_max) / 1e6;
    }
    double busiest() const { return double(m_maxCpu) / 1e6; }

private:
    static qint64 threadCpu()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpu();
        m_max = std::max(m_max, now - m_last);
        m_maxCpu = std::max(m_maxCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_max = 0, m_lastCpu = 0, m_maxCpu = 0;
};

// Presses Return in the exit window as soon as it shows.
class Answerer {
public:
    Answerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible())
                    continue;
                const char *button = w->objectName() == QLatin1String("confirm") ? "cmdreturn" : nullptr;
                if (auto *b = button ? w->findChild<QAbstractButton *>(QLatin1String(button)) : nullptr)
                    if (b->isEnabled())
                        b->click();
            }
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

struct Fixture {
    tree::Installation inst;
    std::unique_ptr<app::Program> program;
    qint64 size = megabytesFrom("KITRACK_BENCH_MB", 400);

    Fixture()
    {
        inst.addDefaultSets();
        inst.installDefaults();
        inst.addSet("m4", "big", {"v_m4.mdl", "w_m4.mdl"}, size);
        inst.writeSettings(inst.M());
        QString own = inst.P();
        own.chop(1);
        program = std::make_unique<app::Program>(own);
        program->start();
        if (!QTest::qWaitFor([&] { return program->main.isVisible(); }, 20000))
            std::abort();
    }
    void select(const QString &entry)
    {
        for (const char *s : {"list_vm4", "list_wm4"})
            program->board.selectText(program->board.slotOfSelector(QLatin1String(s)), entry, Qt::CaseSensitive);
    }
};

// Made on first use, gone before the application (its windows need it).
std::unique_ptr<Fixture> g_fixture;

Fixture &fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

// The worst of the iterations.
struct Worst {
    double gap = 0, busy = 0;
    void take(GapMeter &meter)
    {
        gap = std::max(gap, meter.stop());
        busy = std::max(busy, meter.busiest());
    }
    void report(benchmark::State &state) const
    {
        state.counters["max_gap_ms"] = gap;
        state.counters["max_busy_ms"] = busy;
    }
};

void report(benchmark::State &state, const Worst &worst)
{
    worst.report(state);
    state.counters["MB"] = double(fixture().size >> 20);
}

// The same meter over 3 s in which the program does nothing: what the machine alone
// takes from the window's thread at the load of the run.
void BM_NothingRunning(benchmark::State &state)
{
    fixture();
    Worst worst;
    for (auto _ : state) {
        GapMeter meter;
        QTest::qWait(3000);
        worst.take(meter);
    }
    report(state, worst);
}

void BM_ApplyTwoLargeFiles(benchmark::State &state)
{
    Fixture &f = fixture();
    Answerer answers;
    Worst worst;
    for (auto _ : state) {
        state.PauseTiming();
        f.select(kDefaultEntry);
        f.program->main.applySelection();  // the standard files back, not measured
        f.select(QStringLiteral("big"));
        state.ResumeTiming();
        GapMeter meter;
        f.program->main.applySelection();
        worst.take(meter);
    }
    report(state, worst);
}

void BM_ResetAll(benchmark::State &state)
{
    Fixture &f = fixture();
    Answerer answers;
    Worst worst;
    for (auto _ : state) {
        state.PauseTiming();
        f.select(QStringLiteral("big"));
        f.program->main.applySelection();  // the large files in, not measured
        ui::MessageBox::setNextAnswer(QMessageBox::Yes);
        state.ResumeTiming();
        GapMeter meter;
        f.program->main.resetAllFromMenu();
        worst.take(meter);
    }
    report(state, worst);
}

void BM_FirstRunBackup(benchmark::State &state)
{
    Fixture &f = fixture();
    Worst worst;
    for (auto _ : state) {
        state.PauseTiming();
        // The player's own files installed, no backups yet.
        QDir(f.inst.P() + "backups").removeRecursively();
        for (const char *m : {"v_m4.mdl", "w_m4.mdl"})
            tree::writeSized(f.inst.M(), QStringLiteral("models/") + QLatin1String(m), f.size, tree::kBaseTime + 5, 'q');
        state.ResumeTiming();
        GapMeter meter;
        BackupResult result;
        ui::runOffWindow(f.program->session, &f.program->main, ui::backupText(),
                         [&] { result = backUpAndInstallStandardFiles(f.inst.P(), f.inst.M()); });
        worst.take(meter);
        if (!result.usable())
            state.SkipWithError("the backup failed");
    }
    report(state, worst);
}

// The pack "Big Pack" of two classes as a .tar.xz of `size` bytes, made on first use.
const QString &largeTarXz(qint64 size)
{
    static QString path;
    if (!path.isEmpty())
        return path;
    // Bytes of four bits of randomness each: xz packs them to about half.
    const QStringList names = {"v_m4.mdl", "w_m4.mdl", "p_m4.mdl", "v_knife.mdl", "w_knife.mdl"};
    QList<test::ArchiveItem> items;
    std::mt19937 rng(7);
    for (const QString &n : names) {
        QByteArray b(int(size / names.size()), Qt::Uninitialized);
        for (char &c : b)
            c = char('a' + (rng() & 15));
        items.append(test::file("Big Pack/" + n, b));
    }
    const QString tar = fixture().inst.root() + "Down loads/pack.tar";
    QDir().mkpath(fixture().inst.root() + "Down loads");
    test::writeArchive(tar, "tar", items);
    if (test::runProgram("xz", {"-T2", "-0", "-f", tar}) != 0)
        std::abort();
    path = tar + ".xz";
    return path;
}

void BM_AddSetsFromLargeTarXz(benchmark::State &state)
{
    Fixture &f = fixture();
    const qint64 size = megabytesFrom("KITRACK_BENCH_ADD_MB", 500);
    const QString archive = largeTarXz(size);
    Worst worst;
    QStringList written;  // the set folders the last add wrote
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString &folder : std::as_const(written))
            QDir(folder).removeRecursively();
        written.clear();
        ui::AddDialog::setNextAnswer([&](ui::AddDialog &d) {
            for (const library::NewSet &s : d.sets())
                written.append(paths::classDir(f.inst.P(), s.classFolder) + s.name);
            return true;
        });
        ui::MessageBox::setNextAnswer(QMessageBox::Ok);  // "Sets added"
        state.ResumeTiming();
        GapMeter meter;
        f.program->main.addSets({archive});
        worst.take(meter);
        if (written.isEmpty() || !QFileInfo::exists(written.first())) {
            state.SkipWithError("the add did not write its sets");
            break;
        }
    }
    worst.report(state);
    state.counters["MB"] = double(size >> 20);
}

}  // namespace

BENCHMARK(BM_NothingRunning)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyTwoLargeFiles)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResetAll)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstRunBackup)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kt::setDelayScale(0.01);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.reset();
    return 0;
}
BENCHMARK(BM_AddSetsFromLargeTarXz)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
