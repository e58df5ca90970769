// Finding a set by typing in a selector of 10,000 sets: the time of one keystroke.
//   BM_FilterKeystroke: the slot's filter alone (state/entry_filter.h), a player typing
//     "desert storm", taking it back and typing "gold" (each iteration one keystroke);
//   BM_SelectorKeystroke: the same keys into the open list of a real selector
//     (offscreen), up to the list drawn again.
// The counter max_keystroke_ms is the slowest keystroke of the run.
//
//   build/bench/filter_bench

#include "state/board.h"
#include "state/entry_filter.h"
#include "ui/main_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace kt;

constexpr int kSets = 10000;

// Names as a large library has them: a few words and a number, some with accents.
void fill(Board &board, int slot)
{
    const QStringList words = {"Desert", "Storm", "Urban", "Night", "Arctic", "Forêt", "Gold", "Chrome",
                               "Tactical", "Camo", "Café", "Digital", "Tiger", "Snow", "Carbon", "Rusty"};
    board.addEntry(slot, QStringLiteral("-- VTM Default --"));
    board.select(slot, 0);
    for (int i = 0; i < kSets; ++i)
        board.addEntry(slot, QStringLiteral("%1 %2 %3 %4")
                                 .arg(words[i % 16], words[(i / 16) % 16], words[(i * 7) % 16])
                                 .arg(i, 5, 10, QLatin1Char('0')));
}

// The text after each keystroke.
QStringList keystrokes()
{
    QStringList out;
    const QString typed = QStringLiteral("desert storm");
    for (int i = 1; i <= typed.size(); ++i)
        out << typed.left(i);
    for (int i = typed.size() - 1; i >= 0; --i)
        out << typed.left(i);
    const QString next = QStringLiteral("gold");
    for (int i = 1; i <= next.size(); ++i)
        out << next.left(i);
    out << QString();
    return out;
}

void BM_FilterKeystroke(benchmark::State &state)
{
    Board board;
    fill(board, 0);
    EntryFilter filter(board.model(0));
    const QStringList keys = keystrokes();
    int at = 0;
    qint64 slowest = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        filter.setFilterText(keys[at]);
        benchmark::DoNotOptimize(filter.rowCount());
        slowest = std::max(slowest, clock.nsecsElapsed());
        at = (at + 1) % int(keys.size());
    }
    state.counters["max_keystroke_ms"] = double(slowest) / 1e6;
}

void BM_SelectorKeystroke(benchmark::State &state)
{
    Board board;
    fill(board, 0);
    QWidget window;
    window.resize(800, 600);
    auto *selector = new ui::main_parts::Selector(&window);
    selector->setGeometry(40, 40, 170, 22);
    selector->search()->setEntries(board.model(0));
    window.show();
    selector->showPopup();
    QAbstractItemView *list = selector->view();
    QApplication::processEvents();
    // Keys as the player presses them: letters, blanks, Backspace.
    const QString typed = QStringLiteral("desert storm");
    QList<std::pair<int, QString>> keys;
    for (const QChar c : typed)
        keys.append({c == QLatin1Char(' ') ? int(Qt::Key_Space) : int(Qt::Key_A), QString(c)});
    for (int i = 0; i < typed.size(); ++i)
        keys.append({int(Qt::Key_Backspace), QString()});
    int at = 0;
    qint64 slowest = 0;
    int fewest = selector->count();
    QElapsedTimer clock;
    for (auto _ : state) {
        const auto &[key, text] = keys[at];
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(list, &press);
        list->viewport()->repaint();
        QApplication::processEvents();
        slowest = std::max(slowest, clock.nsecsElapsed());
        fewest = std::min(fewest, selector->count());
        at = (at + 1) % int(keys.size());
    }
    state.counters["max_keystroke_ms"] = double(slowest) / 1e6;
    state.counters["fewest_rows"] = fewest;  // "desert storm" leaves a few of the 10,001
    selector->hidePopup();
}

}  // namespace

BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectorKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
