// Pictures beside the selectors' entries: opening a model selector's list of 10,000
// sets, with an empty cache folder (the worker and its drawing context made, every
// picture on screen still to draw) and with a full one (a fresh start: nothing in
// memory, the pictures read from the cache files), and how long until every picture
// on screen is there; one picture drawn of a model of 15,000 triangles with 3.9 Mpx of
// textures (read, textures made, drawn at twice the size, brought down, written to the
// cache). The window's thread is watched by a 10 ms timer: its longest gap while the
// pictures arrive. Drawn offscreen by Mesa's software renderer through an X server (a
// private Xvfb when DISPLAY is unset).
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "pictures/entry_pictures.h"
#include "render/offscreen.h"
#include "state/board.h"
#include "state/session.h"
#include "support/model_writer.h"
#include "support/tree.h"
#include "support/x_server.h"
#include "ui/main_window.h"
#include "ui/selector_pictures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kt;

namespace {

constexpr int kSets = 10000;

struct Library {
    tree::Installation inst;
    Board board;
    Session session;
    const Slot *slot = nullptr;
};
Library *g_lib = nullptr;
QString g_large;  // a model of 15,000 triangles with 3.9 Mpx of textures

// The size of the largest models players have: 15,000 triangles, two textures of
// 1,400 x 1,400 texels (3.9 Mpx), one of them masked.
test::MdlShape largeModel()
{
    test::MdlShape shape = test::grid(15000);
    for (int t = 0; t < 2; ++t) {
        test::MdlTexture &tex = shape.textures[t];
        tex = test::twoColourTexture(tex.name, 1400, 1400, {200, 50, 50}, {50, 200, 50}, t ? 0x40 : 0);
        for (int k = 0; k < tex.indices.size(); k += 7)
            tex.indices[k] = char((k / 7) % 256);
    }
    return shape;
}

void writeLibrary()
{
    g_lib = new Library;
    const WeaponClass *m4 = classByTabKey("m4");
    g_lib->slot = m4->slot(SlotCode::V);
    // Every set holds a model of its own (a box of 12 triangles, its colour by number).
    for (int i = 0; i < kSets; ++i) {
        const QString set = QStringLiteral("Set %1").arg(i, 5, 10, QLatin1Char('0'));
        test::MdlShape box = test::texturedBox();
        const auto c = quint8(i * 37 % 256);
        box.textures = {test::twoColourTexture(QStringLiteral("paint.bmp"), 16, 16, {c, 90, 200}, {200, c, 90})};
        test::writeMdlFiles(paths::setDir(g_lib->inst.P(), m4->classFolder, set), g_lib->slot->file, box);
        g_lib->board.addEntry(g_lib->slot->index, set);
    }
    g_lib->board.addEntry(g_lib->slot->index, kDefaultEntry);
    g_lib->board.select(g_lib->slot->index, 0);
    g_lib->session.programFolder = g_lib->inst.P();
    g_lib->session.board = &g_lib->board;
    g_lib->session.settings.modFolder = g_lib->inst.M();
    g_large = test::writeMdlFiles(g_lib->inst.root() + QStringLiteral("large/"), QStringLiteral("v_large.mdl"),
                                  largeModel());
}

// The longest gap between ticks of a 10 ms timer on the window's thread.
struct TickWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    TickWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start(10);
    }
};

// Opens the list of 10,000 sets in a fresh main window: the time until the open list's
// rows are painted, then until every picture on screen has arrived.
void openList(benchmark::State &state, bool cached)
{
    const QString cache = g_lib->inst.P() + pictures::kCacheFolderName;
    double arrivedMs = 0, longestGap = 0, slowest = 0;
    int read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!cached)
            QDir(cache).removeRecursively();
        auto main = std::make_unique<ui::MainWindow>(g_lib->session);
        main->show();
        main->tabClick("m4");
        auto *combo = main->findChild<QComboBox *>(g_lib->slot->selectorName());
        if (!QTest::qWaitForWindowExposed(main.get())) {
            state.SkipWithError("the main window was never shown");
            return;
        }
        QApplication::processEvents();
        ui::EntryPictureDelegate *d = main->selectorPictures()->delegateOf(combo);
        state.ResumeTiming();

        // Timed until the list's rows have been painted once.
        struct PaintSeen : QObject {
            bool seen = false;
            bool eventFilter(QObject *, QEvent *e) override
            {
                seen = seen || e->type() == QEvent::Paint;
                return false;
            }
        } paint;
        combo->view()->viewport()->installEventFilter(&paint);
        QElapsedTimer clock;
        clock.start();
        combo->showPopup();
        while (!paint.seen && clock.elapsed() < 10000)
            QCoreApplication::processEvents();
        state.PauseTiming();
        combo->view()->viewport()->removeEventFilter(&paint);
        slowest = std::max(slowest, double(clock.nsecsElapsed()) / 1e6);
        TickWatch watch;
        const int rows = std::min(combo->count(), combo->view()->viewport()->height() /
                                                      std::max(1, combo->view()->sizeHintForRow(0)));
        const bool allThere = QTest::qWaitFor(
            [&] {
                for (int row = 0; row < rows; ++row)
                    if (!d->pictureOf(combo->itemText(row)).ready)
                        return false;
                return true;
            },
            60000);
        if (!allThere) {
            state.SkipWithError("the pictures on screen did not all arrive within a minute");
            return;
        }
        arrivedMs = double(clock.nsecsElapsed()) / 1e6;
        longestGap = double(watch.longest);
        read = main->selectorPictures()->pictures()->filesRead();
        combo->hidePopup();
        main.reset();
        state.ResumeTiming();
    }
    state.counters["sets"] = kSets;
    state.counters["slowest_open_ms"] = slowest;
    state.counters["on_screen_ready_ms"] = arrivedMs;
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["models_read"] = read;
}

// The first open of a run: no OpenGL context in the process yet, so the program's and
// the worker's are both made while the list opens.
void BM_OpenListFirstOfTheRun(benchmark::State &state)
{
    openList(state, false);
}
BENCHMARK(BM_OpenListFirstOfTheRun)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenListEmptyCache(benchmark::State &state)
{
    openList(state, false);
}
BENCHMARK(BM_OpenListEmptyCache)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OpenListFullCache(benchmark::State &state)
{
    openList(state, true);
}
BENCHMARK(BM_OpenListFullCache)->Iterations(5)->Unit(benchmark::kMillisecond);

// One picture of a large model, from the request to its arrival on the window's thread.
void BM_PictureOfLargeModel(benchmark::State &state)
{
    QTemporaryDir cacheRoot;
    pictures::EntryPictures service(cacheRoot.path() + QStringLiteral("/.thumbnails/"));
    int n = 0;
    QString arrived;
    QObject::connect(&service, &pictures::EntryPictures::pictureReady, [&](const QString &id) { arrived = id; });
    // The worker and its context made first, as after the first list opened.
    service.picture(QStringLiteral("warm"), pictures::PictureKind::Model, pictures::kPictureSize,
                    [] { return g_large; });
    if (!QTest::qWaitFor([&] { return !arrived.isEmpty(); }, 60000)) {
        state.SkipWithError("the worker drew no first picture");
        return;
    }
    bool drawn = true;
    for (auto _ : state) {
        state.PauseTiming();
        service.emptyCache();
        drawn = drawn && QTest::qWaitFor([&] { return service.cacheBytes() == 0; }, 10000);
        const QString id = QStringLiteral("large %1").arg(n++);
        state.ResumeTiming();
        service.picture(id, pictures::PictureKind::Model, pictures::kPictureSize, [] { return g_large; });
        drawn = drawn && QTest::qWaitFor([&] { return arrived == id; }, 60000);
        state.PauseTiming();
        drawn = drawn && !service.picture(id, pictures::PictureKind::Model, pictures::kPictureSize, {}).image.isNull();
        state.ResumeTiming();
    }
    if (!drawn)
        state.SkipWithError("the large model was not drawn, or its picture or the emptied cache never came");
    state.counters["triangles"] = 15000;
}
BENCHMARK(BM_PictureOfLargeModel)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!test::ensureXServer()) {
        std::fprintf(stderr, "no X server for OpenGL and Xvfb could not be started\n");
        return 1;
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        // OpenGL is first asked for by the first open (BM_OpenListFirstOfTheRun).
        writeLibrary();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        delete g_lib;
        if (!render::openGLAvailable()) {
            std::fprintf(stderr, "no OpenGL on this display: no model was drawn\n");
            rc = 1;
        }
    }
    test::stopXServer();
    return rc;
}
