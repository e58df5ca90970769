// The start-up scans and detection over generated libraries of 1,000 and 10,000 model
// sets, beside a bare traversal of the same trees (every folder listed, every file's
// length and time read once).
//
//   ninja -C build scan_bench && ./build/bench/scan_bench
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/delay.h"
#include "startup/lists.h"
#include "startup/model_scan.h"
#include "startup/sequence.h"
#include "state/board.h"
#include "state/session.h"
#include "library.h"
#include "support/scripted_dialogs.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace kt;

namespace {

using bench::Library;
using bench::library;

void BM_BareTraversal(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    qint64 files = 0;
    for (auto _ : state)
        files = bench::bareTraversal(lib);
    state.counters["files"] = double(files);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// List set-up, the subfolders of {P}, the model and sound scans and detection, as
// start-up runs them, without the closing wait.
void BM_StartupScan(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    setDelayScale(0);
    test::ScriptedDialogs dialogs;
    int blue = 0;
    for (auto _ : state) {
        Board board;
        Session s;
        s.programFolder = lib.inst.P();
        s.settings.modFolder = lib.inst.M();
        s.board = &board;
        s.dialogs = &dialogs;
        colourLabelsGreen(board);
        offerDefaultEntries(board);
        QStringList dirlist;
        addSubfoldersSorted(s.P(), dirlist);
        if (!scanDetectAndPause(s, dirlist))
            state.SkipWithError("start-up ended early");
        blue = 0;
        for (const Slot &slot : allSlots())
            blue += board.colour(slot.index) == LabelColour::Blue;
    }
    state.counters["blue"] = blue;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_BareTraversal)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
