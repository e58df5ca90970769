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
#include "support/scripted_dialogs.h"
#include "support/tree.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace kt;

namespace {

// A program folder with default sets and `sets` model sets spread over the class
// folders, beside a mod folder holding a file for every slot. Each set holds three of
// its folder's model files and, for the classes with sounds, some fire sounds; about
// one set in 35 has the installed files' length and time, so labels turn blue and
// ties are decided.
struct Library {
    explicit Library(int sets)
    {
        inst.addDefaultSets();
        const qint64 installedSize = 103;
        const qint64 installedTime = tree::kBaseTime + 1;
        for (const Slot &slot : allSlots()) {
            const QString rel = slot.isSound()
                ? QStringLiteral("sound/") + slot.cls->soundFolder + kSep + slot.file
                : QStringLiteral("models/") + slot.file;
            tree::writeSized(inst.M(), rel, installedSize, installedTime);
        }
        const QStringList folders = classFolders();
        for (int i = 0; i < sets; ++i) {
            const QString C = folders[i % folders.size()];
            // Names in no particular order and in mixed case.
            const quint32 h = quint32(i) * 2654435761u;
            const QString S = (i % 2 ? QStringLiteral("Set ") : QStringLiteral("set ")) + QString::number(h, 36);
            QStringList models, sounds;
            for (const WeaponClass *cls : classesByFolder(C)) {
                for (const Slot *slot : cls->modelSlots())
                    models.append(slot->file);
                for (const Slot *slot : cls->soundSlots())
                    sounds.append(slot->file);
            }
            QStringList files;
            for (int k = 0; k < 3; ++k)
                files.append(models[(i / int(folders.size()) + k) % models.size()]);
            if (!sounds.isEmpty() && i % 2 == 0)
                files.append(QStringLiteral("sound/") + sounds.first());
            if (i % 3 == 0)
                files.append(QStringLiteral("sound/sl_fire.wav"));
            const qint64 size = 100 + i % 7;
            const qint64 mtime = i % 5 == 0 ? installedTime : installedTime + 1;
            for (const QString &f : files)
                tree::writeSized(inst.P(), C + kSep + S + kSep + f, size, mtime, 's');
        }
    }
    tree::Installation inst;
};

Library &library(int sets)
{
    static QHash<int, std::shared_ptr<Library>> made;
    auto &l = made[sets];
    if (!l)
        l = std::make_shared<Library>(sets);
    return *l;
}

// Every folder listed, every plain file's length and time read, once.
void walk(const QByteArray &folder, qint64 *files)
{
    DIR *d = ::opendir(folder.constData());
    if (!d)
        return;
    const int fd = ::dirfd(d);
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, 0) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            walk(folder + '/' + e->d_name, files);
        } else if (S_ISREG(st.st_mode)) {
            benchmark::DoNotOptimize(st.st_size + st.st_mtim.tv_sec);
            ++*files;
        }
    }
    ::closedir(d);
}

void BM_BareTraversal(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    qint64 files = 0;
    for (auto _ : state) {
        files = 0;
        walk(QFile::encodeName(lib.inst.P()).chopped(1), &files);
        walk(QFile::encodeName(lib.inst.M()).chopped(1), &files);
    }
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
        reset_models(board);
        Init_lists(board);
        QStringList dirlist;
        ListSubfolders(s.P(), dirlist);
        if (!FinishStartup(s, dirlist))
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
