// The Preview's models: the first picture of a running program; the program's memory
// after thirty large models (15,000 triangles, 3.9 Mpx of textures) were shown in turn;
// reading a model from disk and a change of model in a preview half (buffers and
// textures made, drawn, the picture read back), for models of 5,000 triangles with two
// small textures and for large ones; posing a frame of a model of 15,000 triangles on
// 40 bones (the bones, then the vertices). Drawn offscreen by Mesa's software
// renderer through an X server (a private Xvfb when DISPLAY is unset).
#include "model/model_file.h"
#include "platform/memory.h"
#include "model/pose.h"
#include "render/offscreen.h"
#include "support/model_writer.h"
#include "support/x_server.h"
#include "ui/model_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace kt;

namespace {

QTemporaryDir *g_dir = nullptr;
QStringList g_paths;  // ten models of 5,000 triangles, two textures each
QStringList g_large;  // thirty models of 15,000 triangles with 3.9 Mpx of textures each
qint64 g_baseline = 0;  // resident bytes before the first drawing

// The size of the largest models players have: 15,000 triangles, two textures of
// 1,400 x 1,400 texels (3.9 Mpx), one of them masked.
test::MdlShape largeModel(int i)
{
    test::MdlShape shape = test::grid(15000);
    shape.bones[0].angles = {0, 0, 0.1f * i};
    for (int t = 0; t < 2; ++t) {
        test::MdlTexture &tex = shape.textures[t];
        tex = test::twoColourTexture(tex.name, 1400, 1400, {200, 50, 50}, {50, 200, 50}, t ? 0x40 : 0);
        for (int k = 0; k < tex.indices.size(); k += 7)
            tex.indices[k] = char((k / 7 + i) % 256);
    }
    return shape;
}

void writeModels()
{
    g_dir = new QTemporaryDir;
    const QString folder = g_dir->path() + "/home/.wine/drive_c/Program Files/Game/vantor/models";
    for (int i = 0; i < 10; ++i) {
        test::MdlShape shape = test::grid(5000);
        shape.bones[0].angles = {0, 0, 0.1f * i};  // ten different files
        g_paths.append(test::writeMdlFiles(folder, QStringLiteral("v_model%1.mdl").arg(i), shape));
    }
    for (int i = 0; i < 30; ++i)
        g_large.append(test::writeMdlFiles(folder, QStringLiteral("v_large%1.mdl").arg(i), largeModel(i)));
}

qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The first picture of a running program: the drawing context made, the shaders built,
// a large model read and drawn in a 360 x 300 half. It runs first of all.
void BM_FirstPicture(benchmark::State &state)
{
    for (auto _ : state) {
        ui::ModelView view;
        view.resize(360, 300);
        const auto m = model::loadModelFile(g_large[29]).model;
        view.setModel(m, model::modelPixels(*m));
        benchmark::DoNotOptimize(view.picture().constBits());
    }
}
BENCHMARK(BM_FirstPicture)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory of the whole program after both halves showed thirty large models in
// turn, through the shared cache, as the Preview does.
void BM_MemoryThirtyLargeModels(benchmark::State &state)
{
    for (auto _ : state) {
        ui::ModelView left, right;
        left.resize(360, 300);
        right.resize(360, 300);
        for (int i = 0; i < 30; ++i) {
            // As the Preview's worker does: the model through the cache, its colours made.
            const auto a = model::sharedModelCache().load(g_large[i]).model;
            const auto b = model::sharedModelCache().load(g_large[(i + 1) % 30]).model;
            left.setModel(a, model::modelPixels(*a));
            right.setModel(b, model::modelPixels(*b));
            benchmark::DoNotOptimize(left.picture().constBits());
            benchmark::DoNotOptimize(right.picture().constBits());
        }
        // At rest: the program hands back freed memory once the player stops moving.
        QTest::qWait(platform::kQuietMilliseconds + 200);
        QThreadPool::globalInstance()->waitForDone();
        state.counters["program_MB"] = double(residentBytes()) / (1024 * 1024);
        state.counters["before_drawing_MB"] = double(g_baseline) / (1024 * 1024);
        state.counters["cache_MB"] = double(model::sharedModelCache().bytes()) / (1024 * 1024);
        state.counters["cached_models"] = model::sharedModelCache().size();
    }
    model::sharedModelCache().clear();
}
BENCHMARK(BM_MemoryThirtyLargeModels)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadModelFile(benchmark::State &state)
{
    int triangles = 0;
    for (auto _ : state) {
        const model::ReadResult r = model::loadModelFile(g_paths[0]);
        triangles = r.model ? r.model->triangles : 0;
        benchmark::DoNotOptimize(r.model.get());
    }
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_ReadModelFile)->Unit(benchmark::kMillisecond);

// A change of model in a 360 x 300 preview half: the new model's buffers and textures
// made, the picture drawn and read back. `fresh` reads the file as well.
void changeModel(benchmark::State &state, bool fresh)
{
    ui::ModelView view;
    view.resize(360, 300);
    QList<std::shared_ptr<const model::Model>> models;
    for (int i = 0; i < 2; ++i)
        models.append(model::loadModelFile(g_paths[i]).model);
    int n = 0;
    for (auto _ : state) {
        const int i = n++ % 2;
        view.setModel(fresh ? model::loadModelFile(g_paths[i]).model : models[i]);
        const QImage picture = view.picture();
        benchmark::DoNotOptimize(picture.constBits());
    }
}
void BM_ChangeModelRead(benchmark::State &state)
{
    changeModel(state, false);
}
// The same for large models: what the window's thread does when the worker has read
// the model (the picture's delay is this plus BM_ReadLargeModelFile).
void BM_ChangeLargeModelRead(benchmark::State &state)
{
    ui::ModelView view;
    view.resize(360, 300);
    QList<std::shared_ptr<const model::Model>> models;
    QList<std::shared_ptr<const model::ModelPixels>> pixels;
    for (int i = 0; i < 2; ++i) {
        models.append(model::loadModelFile(g_large[i]).model);
        pixels.append(model::modelPixels(*models.last()));
    }
    int n = 0;
    for (auto _ : state) {
        const int i = n++ % 2;
        view.setModel(models[i], pixels[i]);
        benchmark::DoNotOptimize(view.picture().constBits());
    }
}
BENCHMARK(BM_ChangeLargeModelRead)->Unit(benchmark::kMillisecond);

// One frame of a playing sequence on the window's thread, large model: the model posed,
// its vertices handed to the driver, drawn and read back in a 360 x 300 half.
void BM_AnimationFrameLarge(benchmark::State &state)
{
    const auto m = model::loadModelFile(g_large[0]).model;
    render::OffscreenRenderer renderer;
    renderer.setModel(m, model::modelPixels(*m));
    benchmark::DoNotOptimize(renderer.picture(QSize(360, 300), {}).constBits());
    QList<model::Batch> posed;
    float frame = 0;
    for (auto _ : state) {
        model::poseVertices(*m, model::poseBones(*m, 0, frame += 0.5f), posed);
        renderer.setPose(&posed);
        benchmark::DoNotOptimize(renderer.picture(QSize(360, 300), {}).constBits());
    }
}
BENCHMARK(BM_AnimationFrameLarge)->Unit(benchmark::kMillisecond);

void BM_ReadLargeModelFile(benchmark::State &state)
{
    for (auto _ : state) {
        // The worker's share: the file read, then the textures' colours and levels made.
        const auto m = model::loadModelFile(g_large[0]).model;
        benchmark::DoNotOptimize(model::modelPixels(*m).get());
    }
}
BENCHMARK(BM_ReadLargeModelFile)->Unit(benchmark::kMillisecond);
void BM_ChangeModelFromDisk(benchmark::State &state)
{
    changeModel(state, true);
}
BENCHMARK(BM_ChangeModelRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeModelFromDisk)->Unit(benchmark::kMillisecond);

// A grid of 15,000 triangles hung on a chain of 40 bones, band by band, with a looping
// sequence of 30 frames in which every bone turns and moves.
std::shared_ptr<const model::Model> animatedGrid()
{
    test::MdlShape shape = test::grid(15000);
    const int boneCount = 40;
    shape.bones.clear();
    for (int b = 0; b < boneCount; ++b)
        shape.bones.append({QStringLiteral("bone%1").arg(b), b - 1, {0, b ? 2.0f : 0.0f, 0}, {0, 0, 0}});
    test::MdlSubModel &grid = shape.parts[0].models[0];
    float rows = 0;
    for (const test::V3 &v : grid.vertices)
        rows = std::max(rows, v[1]);
    for (const test::V3 &v : grid.vertices)
        grid.vertexBones.append(std::min(boneCount - 1, int(v[1] / (rows + 1) * boneCount)));
    test::MdlSequence idle{QStringLiteral("idle"), 30, true, 1, 0, {}};
    for (int b = 0; b < boneCount; ++b) {
        QList<test::MdlFrame> frames;
        for (int f = 0; f < 30; ++f)
            frames.append({0.1f * f, b ? 2.0f : 0.0f, 0.05f * b, 0.02f * f, 0.01f * (f % 7), 0.03f * f - 0.4f});
        idle.frames.append(frames);
    }
    shape.sequences = {idle};
    const model::ReadResult r = model::readModel(test::writeMdl(shape).model);
    if (!r.model)
        std::fprintf(stderr, "the animated grid cannot be read: %s\n", qPrintable(r.error));
    return r.model;
}

// One frame of the Preview's animation: the bones of a fractional frame, then every
// corner posed into storage kept from the frame before.
void BM_PoseFrame(benchmark::State &state)
{
    const std::shared_ptr<const model::Model> m = animatedGrid();
    if (!m) {
        state.SkipWithError("no model");
        return;
    }
    QList<model::Batch> posed;
    float frame = 0;
    for (auto _ : state) {
        const QList<model::BoneMatrix> bones = model::poseBones(*m, 0, frame);
        model::poseVertices(*m, bones, posed);
        benchmark::DoNotOptimize(posed[0].vertices.constData());
        frame += 0.37f;
    }
    state.counters["triangles"] = m->triangles;
    state.counters["bones"] = double(m->skeleton.size());
}
BENCHMARK(BM_PoseFrame)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char **argv)
{
    platform::keepFreedMemoryForReuse();  // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!test::ensureXServer()) {
        std::fprintf(stderr, "no X server for OpenGL and Xvfb could not be started\n");
        return 1;
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        g_baseline = residentBytes();
        if (!render::openGLAvailable()) {
            std::fprintf(stderr, "no OpenGL on this display\n");
            rc = 1;
        } else {
            writeModels();
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            delete g_dir;
        }
    }
    test::stopXServer();
    return rc;
}
