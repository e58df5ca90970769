// The Preview's models: reading a model of 5,000 triangles with two textures from disk,
// and a change of model in a preview half (buffers and textures made, drawn, the picture
// read back) with the model read already (the cache's case) and read fresh; the memory
// the preview holds after ten models were seen; posing a frame of a model of 15,000
// triangles on 40 bones (the bones, then the vertices). Drawn offscreen by Mesa's software
// renderer through an X server (a private Xvfb when DISPLAY is unset).
#include "model/model_file.h"
#include "model/pose.h"
#include "render/offscreen.h"
#include "support/model_writer.h"
#include "support/x_server.h"
#include "ui/model_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace kt;

namespace {

QTemporaryDir *g_dir = nullptr;
QStringList g_paths;  // ten models of 5,000 triangles, two textures each
qint64 g_baseline = 0;  // resident bytes before the first drawing

void writeModels()
{
    g_dir = new QTemporaryDir;
    const QString folder = g_dir->path() + "/home/.wine/drive_c/Program Files/Game/vantor/models";
    for (int i = 0; i < 10; ++i) {
        test::MdlShape shape = test::grid(5000);
        shape.bones[0].angles = {0, 0, 0.1f * i};  // ten different files
        g_paths.append(test::writeMdlFiles(folder, QStringLiteral("v_model%1.mdl").arg(i), shape));
    }
}

qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Resident memory the preview adds (the drawing context, two halves, the cache) after
// ten models were seen in turn on both sides, over the process before any drawing. It
// runs first, before the other cases have grown the heap.
void BM_MemoryTenModels(benchmark::State &state)
{
    for (auto _ : state) {
        {
            ui::ModelView left, right;
            left.resize(360, 300);
            right.resize(360, 300);
            // The drawing itself: context, shaders, framebuffers, with nothing to draw.
            benchmark::DoNotOptimize(left.picture().constBits());
            benchmark::DoNotOptimize(right.picture().constBits());
            const qint64 drawing = residentBytes();
            for (int i = 0; i < 10; ++i) {
                left.setModel(model::sharedModelCache().load(g_paths[i]).model);
                right.setModel(model::sharedModelCache().load(g_paths[(i + 1) % 10]).model);
                benchmark::DoNotOptimize(left.picture().constBits());
                benchmark::DoNotOptimize(right.picture().constBits());
            }
            const qint64 after = residentBytes();
            state.counters["resident_MB"] = double(after - g_baseline) / (1024 * 1024);
            state.counters["drawing_MB"] = double(drawing - g_baseline) / (1024 * 1024);
            state.counters["models_MB"] = double(after - drawing) / (1024 * 1024);
            state.counters["cached_models"] = model::sharedModelCache().size();
        }
    }
}
BENCHMARK(BM_MemoryTenModels)->Iterations(1)->Unit(benchmark::kMillisecond);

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
