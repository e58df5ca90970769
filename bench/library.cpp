/*
 * Builds a synthetic model library on disk and walks it with plain system calls, giving the
 * start-up benchmarks a floor to compare with. Set contents follow from the set's number alone, so
 * equal sizes give equal trees. library() builds a tree on first request and hands out the same
 * one afterwards; bareTraversal() then reads that tree without changing it.
 */
#include "library.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"

#include <QFile>
#include <QHash>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::bench {

Library::Library(int sets)
{
    inst.addDefaultSets();
    inst.writeSettings(inst.M());
    const qint64 installedSize = 103;
    const qint64 installedTime = tree::kBaseTime + 1;
    for (const Slot &slot : allSlots()) {
        const QString rel = slot.isSound() ? QStringLiteral("sound/") + slot.cls->soundFolder + kSep + slot.file
                                           : QStringLiteral("models/") + slot.file;
        tree::writeSized(inst.M(), rel, installedSize, installedTime);
    }
    const QStringList folders = classFolders();
    for (int i = 0; i < sets; ++i) {
        // An odd multiplier modulo 2^32 maps different numbers to different values, so no two sets
        // share a name.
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
        // The start moves on by one each time all class folders have had a set, so neighbouring
        // sets in a folder overlap without being equal.
        for (int k = 0; k < 3; ++k)
            files.append(models[(i / int(folders.size()) + k) % models.size()]);
        if (!sounds.isEmpty() && i % 2 == 0)
            files.append(QStringLiteral("sound/") + sounds.first());
        if (i % 3 == 0)
            files.append(QStringLiteral("sound/sl_fire.wav"));
        // Length 103 needs i % 7 == 3 and the installed time needs i % 5 == 0; both hold for i =
        // 10, 45, 80.
        const qint64 size = 100 + i % 7;
        const qint64 mtime = i % 5 == 0 ? installedTime : installedTime + 1;
        for (const QString &f : files)
            tree::writeSized(inst.P(), C + kSep + S + kSep + f, size, mtime, 's');
    }
}

Library &library(int sets)
{
    // The hash holds pointers, so returned references stay valid when it grows.
    static QHash<int, std::shared_ptr<Library>> made;
    auto &l = made[sets];
    if (!l)
        l = std::make_shared<Library>(sets);
    return *l;
}

namespace {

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
            // Keeps the compiler from dropping the values read.
            benchmark::DoNotOptimize(st.st_size + st.st_mtim.tv_sec);
            ++*files;
        }
    }
    ::closedir(d);
}

}  // namespace

qint64 bareTraversal(const Library &lib)
{
    qint64 files = 0;
    // walk() adds its own slash, so the trailing one goes.
    walk(QFile::encodeName(lib.inst.P()).chopped(1), &files);
    walk(QFile::encodeName(lib.inst.M()).chopped(1), &files);
    return files;
}

}  // namespace kt::bench
