// How long the window's thread is kept from answering during the long commands, run
// through the real program (offscreen): the longest gap between the ticks of a 10 ms
// timer on the window's thread while
//   Apply installs two large model files (KITRACK_BENCH_MB megabytes each, 400 unless set),
//   Reset all puts them back to the standard files,
//   the first-run backup saves two such files of the player's own and installs the
//   standard ones (through the same worker the first-run window uses).
// The gaps are the counters max_gap_ms (the longest over all iterations); wall time is
// the whole command, message boxes included.
//
//   build/bench/window_bench
//   KITRACK_BENCH_MB=50 build/bench/window_bench   # a quick run

#include "apply/backup.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/delay.h"
#include "state/board.h"
#include "support/tree.h"
#include "ui/busy.h"
#include "ui/message_box.h"
#include "ui/program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace kt;

qint64 megabytesFrom(const char *name, qint64 fallback)
{
    const QByteArray env = qgetenv(name);
    return (env.isEmpty() ? fallback : env.toLongLong()) << 20;
}

// The longest time between two ticks of a 10 ms timer on the window's thread.
class GapMeter {
public:
    GapMeter()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_last = 0;
        m_timer.start(10);
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_max) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_max = std::max(m_max, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_max = 0;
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
    std::unique_ptr<ui::Program> program;
    qint64 size = megabytesFrom("KITRACK_BENCH_MB", 400);

    Fixture()
    {
        inst.addDefaultSets();
        inst.installDefaults();
        inst.addSet("m4", "big", {"v_m4.mdl", "w_m4.mdl"}, size);
        inst.writeSettings(inst.M());
        QString own = inst.P();
        own.chop(1);
        program = std::make_unique<ui::Program>(own);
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

void report(benchmark::State &state, double worst)
{
    state.counters["max_gap_ms"] = worst;
    state.counters["MB"] = double(fixture().size >> 20);
}

void BM_ApplyTwoLargeFiles(benchmark::State &state)
{
    Fixture &f = fixture();
    Answerer answers;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.select(kDefaultEntry);
        f.program->main.cmd_apply_Click();  // the standard files back, not measured
        f.select(QStringLiteral("big"));
        state.ResumeTiming();
        GapMeter meter;
        f.program->main.cmd_apply_Click();
        worst = std::max(worst, meter.stop());
    }
    report(state, worst);
}

void BM_ResetAll(benchmark::State &state)
{
    Fixture &f = fixture();
    Answerer answers;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.select(QStringLiteral("big"));
        f.program->main.cmd_apply_Click();  // the large files in, not measured
        ui::MessageBox::setNextAnswer(QMessageBox::Yes);
        state.ResumeTiming();
        GapMeter meter;
        f.program->main.m_reset_Click();
        worst = std::max(worst, meter.stop());
    }
    report(state, worst);
}

void BM_FirstRunBackup(benchmark::State &state)
{
    Fixture &f = fixture();
    double worst = 0;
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
                         [&] { result = Backup(f.inst.P(), f.inst.M()); });
        worst = std::max(worst, meter.stop());
        if (!result.usable())
            state.SkipWithError("the backup failed");
    }
    report(state, worst);
}

}  // namespace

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
