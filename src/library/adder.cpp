#include "adder.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "platform/staging.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <optional>

namespace kt::library {

namespace {

QString quoted(const QString &s) { return QStringLiteral("\"") + s + QStringLiteral("\""); }

QString scratchName(int index) { return QStringLiteral("e%1").arg(index); }

// A zip is read entry by entry from its directory; everything else from its start.
bool readsOnce(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return !f.read(4).startsWith("PK");
}

// The time a written file gets: the entry's, else the archive's own.
struct FileTime {
    qint64 seconds;
    long nanoseconds;
};
FileTime timeOf(const Entry &e, qint64 fallback)
{
    if (e.mtime != 0 || e.mtimeNsec != 0)
        return {e.mtime, e.mtimeNsec};
    return {fallback, 0};
}

// Copies the file `from` to `rel` in `folder`.
bool copyInto(const QString &from, fs::StagingFolder &folder, const QString &rel, FileTime time, QString *error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    fs::StagingFolder::File out = folder.createFile(rel);
    QByteArray buf(1 << 20, Qt::Uninitialized);
    qint64 offset = 0;
    for (qint64 n; out.isOpen() && (n = in.read(buf.data(), buf.size())) > 0; offset += n)
        if (!out.writeAt(offset, buf.constData(), n))
            break;
    if (!out.isOpen() || in.error() != QFile::NoError || !out.finish(offset, time.seconds, time.nanoseconds)) {
        *error = out.error().isEmpty() ? in.errorString() : out.error();
        return false;
    }
    return true;
}

}  // namespace

QString readErrorMessage(const QString &sourceName, const ReadResult &r)
{
    const QString n = quoted(sourceName);
    const QString detail = r.detail.isEmpty() ? QString() : QStringLiteral(" (") + r.detail + QLatin1Char(')');
    switch (r.error) {
    case ReadError::None:
        return QString();
    case ReadError::NotFound:
        return QStringLiteral("Cannot open ") + n + detail + QStringLiteral(". Check that it is there and readable.");
    case ReadError::NotArchive:
        return n + QStringLiteral(" is not an archive this program can read") + detail +
               QStringLiteral(". Add a zip, 7z, rar or tar archive, or a folder.");
    case ReadError::Damaged:
        return n + QStringLiteral(" is damaged or incomplete") + detail +
               QStringLiteral(". Nothing was added; download it again and add it anew.");
    case ReadError::Password:
        return n + QStringLiteral(" is password-protected. Nothing was added; unpack it with its password and add "
                                  "the unpacked folder instead.");
    case ReadError::TooLarge:
        return n + QStringLiteral(" is too large to add") + detail +
               QStringLiteral(". Files over 1 GiB and archives over 4 GiB unpacked are refused; nothing was added.");
    case ReadError::TooMany:
        return n + QStringLiteral(" holds more than 100,000 entries and is refused; nothing was added.");
    case ReadError::Cancelled:
        return QStringLiteral("Adding ") + n + QStringLiteral(" was cancelled; nothing was added.");
    case ReadError::Unreadable:
        return n + QStringLiteral(" could not be read") + detail +
               QStringLiteral(". Nothing was added; the archive may be damaged or made to do harm. Download it again, "
                              "or unpack it with another tool and add the unpacked folder.");
    case ReadError::WriteFailed:
        return QStringLiteral("The sets of ") + n + QStringLiteral(" could not be written") + detail +
               QStringLiteral("; nothing was added. Check the free space and the program folder's write permission.");
    }
    return QString();
}

void sweepLeftovers(const QString &P)
{
    fs::sweepStaleStaging(P);
    for (const QString &folder : classFolders())
        fs::sweepStaleStaging(paths::classDir(P, folder));
}

Inspection inspect(const QString &P, const QString &sourcePath, const Progress &progress, Limits limits)
{
    sweepLeftovers(P);
    Inspection in;
    in.source = std::make_shared<Source>(sourcePath, limits);
    QList<Entry> entries;
    // Candidates' data while listing, for archives read from their start.
    Source::Prefetch once;
    std::optional<fs::StagingFolder::File> file;
    QString writeError;
    const qint64 fallbackTime = QFileInfo(sourcePath).lastModified().toSecsSinceEpoch();
    if (!in.source->isFolder() && readsOnce(sourcePath)) {
        in.scratch = std::make_shared<fs::StagingFolder>(fs::resolve(P));
        if (!in.scratch->isValid()) {
            in.error = readErrorMessage(in.source->displayName(), {ReadError::WriteFailed, in.scratch->error()});
            return in;
        }
        once.want = isCandidate;
        once.sink.begin = [&](const Entry &e) {
            file = in.scratch->createFile(scratchName(e.index));
            writeError = file->error();
            return file->isOpen();
        };
        once.sink.block = [&](const char *data, qint64 size, qint64 offset) {
            const bool ok = file->writeAt(offset, data, size);
            writeError = file->error();
            return ok;
        };
        once.sink.end = [&](const Entry &e, qint64 length) {
            const FileTime t = timeOf(e, fallbackTime);
            if (!file->finish(length, t.seconds, t.nanoseconds)) {
                writeError = file->error();
                return false;
            }
            in.prefetched.insert(e.index);
            return true;
        };
    }
    ReadResult r = in.source->list(entries, progress, in.scratch ? &once : nullptr);
    file.reset();
    if (r.error == ReadError::WriteFailed && !writeError.isEmpty())
        r.detail = writeError;
    const QString name = in.source->displayName();
    in.plan.source = sourcePath;
    in.plan.sourceName = name;
    if (!r.ok()) {
        in.error = readErrorMessage(name, r);
        in.cancelled = r.error == ReadError::Cancelled;
        in.scratch.reset();
        in.prefetched.clear();
        return in;
    }
    in.plan = makePlan(sourcePath, name, in.source->isFolder(), entries);
    for (const Placement &p : std::as_const(in.plan.placements))
        if (in.plan.entries[p.entry].encrypted) {
            in.error = readErrorMessage(name, {ReadError::Password, {}});
            return in;
        }
    if (in.plan.placements.isEmpty())
        in.error = QStringLiteral("Nothing in ") + quoted(name) +
                   QStringLiteral(" has the name of a game file, so nothing was added. The readme lists the file "
                                  "names each weapon class expects.");
    return in;
}

AddResult addSets(const QString &P, const Inspection &inspection, const QList<NewSet> &sets, const Progress &progress)
{
    AddResult result;
    const Plan &plan = inspection.plan;
    const QString source = quoted(plan.sourceName);
    if (!inspection.ok() || !inspection.source) {
        result.error = inspection.error;
        return result;
    }
    if (sets.isEmpty()) {
        result.error = QStringLiteral("Nothing of ") + source + QStringLiteral(" was chosen to add.");
        return result;
    }
    sweepLeftovers(P);

    // Check every name first: nothing is written while one of them is refused.
    const QString problem = checkSetNames(P, sets);
    if (!problem.isEmpty()) {
        result.error = problem;
        return result;
    }

    std::vector<std::unique_ptr<fs::StagingFolder>> staging;
    struct Target {
        fs::StagingFolder *folder;
        QString rel;
    };
    QHash<int, QList<Target>> targets;  // entry index -> where its bytes go
    for (const NewSet &s : sets) {
        const QString classDir = paths::classDir(P, s.classFolder);
        if (!fs::isDir(classDir) && !fs::makeDir(classDir)) {
            result.error = readErrorMessage(plan.sourceName, {ReadError::WriteFailed, QStringLiteral("cannot make ") + classDir});
            return result;
        }
        staging.push_back(std::make_unique<fs::StagingFolder>(fs::resolve(classDir)));
        if (!staging.back()->isValid()) {
            result.error = readErrorMessage(plan.sourceName, {ReadError::WriteFailed, staging.back()->error()});
            return result;
        }
        for (int i : s.placements) {
            const Placement &p = plan.placements[i];
            targets[plan.entries[p.entry].index].append({staging.back().get(), p.relTarget});
        }
    }

    std::vector<fs::StagingFolder::File> open;
    QString writeError;
    const qint64 fallbackTime = QFileInfo(plan.source).lastModified().toSecsSinceEpoch();

    // Files read while listing move into their first set; further sets get copies.
    const qint64 moves = qint64(targets.size());
    qint64 moved = 0;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
        if (!inspection.prefetched.contains(it.key()) || !inspection.scratch)
            continue;
        if (progress && !progress(moved++, moves)) {
            result.cancelled = true;
            result.error = readErrorMessage(plan.sourceName, {ReadError::Cancelled, {}});
            return result;
        }
        const Entry &e = plan.entries[it.key()];
        const FileTime time = timeOf(e, fallbackTime);
        const QList<Target> &to = it.value();
        const QString name = scratchName(it.key());
        bool ok = inspection.scratch->moveFileTo(name, *to[0].folder, to[0].rel) ||
                  copyInto(inspection.scratch->path() + name, *to[0].folder, to[0].rel, time, &writeError);
        for (qsizetype i = 1; ok && i < to.size(); ++i)
            ok = copyInto(to[0].folder->path() + to[0].rel, *to[i].folder, to[i].rel, time, &writeError);
        if (!ok) {
            result.error = readErrorMessage(plan.sourceName, {ReadError::WriteFailed, e.path + QStringLiteral(": ") + writeError});
            return result;
        }
    }
    Source::Sink sink;
    sink.begin = [&](const Entry &e) {
        open.clear();
        for (const Target &t : targets.value(e.index)) {
            open.push_back(t.folder->createFile(t.rel));
            if (!open.back().isOpen()) {
                writeError = open.back().error();
                return false;
            }
        }
        return true;
    };
    sink.block = [&](const char *data, qint64 size, qint64 offset) {
        for (fs::StagingFolder::File &f : open)
            if (!f.writeAt(offset, data, size)) {
                writeError = f.error();
                return false;
            }
        return true;
    };
    sink.end = [&](const Entry &e, qint64 length) {
        const FileTime t = timeOf(e, fallbackTime);
        for (fs::StagingFolder::File &f : open)
            if (!f.finish(length, t.seconds, t.nanoseconds)) {
                writeError = f.error();
                return false;
            }
        open.clear();
        return true;
    };

    QSet<int> wanted;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        if (!inspection.prefetched.contains(it.key()))
            wanted.insert(it.key());
    ReadResult r = wanted.isEmpty() ? ReadResult{} : inspection.source->extract(wanted, sink, progress);
    open.clear();
    if (r.error == ReadError::WriteFailed && !writeError.isEmpty())
        r.detail = writeError;
    if (!r.ok()) {
        result.cancelled = r.error == ReadError::Cancelled;
        result.error = readErrorMessage(plan.sourceName, r);
        return result;  // the staging folders go with `staging`
    }

    // Every set is whole on disk: now each appears under its name in one step.
    for (size_t i = 0; i < staging.size(); ++i) {
        const NewSet &s = sets[int(i)];
        if (nameTaken(P, s.classFolder, s.name) || !staging[i]->commit(s.name)) {
            const QString why = staging[i]->error().isEmpty() ? QStringLiteral("the name was taken meanwhile")
                                                              : staging[i]->error();
            // Take back the sets that appeared already: an add is whole or nothing.
            for (size_t j = 0; j < i; ++j)
                fs::removeTree(fs::resolve(paths::setDir(P, sets[int(j)].classFolder, sets[int(j)].name)));
            result.error = readErrorMessage(plan.sourceName,
                                            {ReadError::WriteFailed, s.classFolder + kSep + s.name + QStringLiteral(": ") + why});
            return result;
        }
    }
    for (const NewSet &s : sets)
        result.added.append({s.classFolder, s.name, int(s.placements.size())});
    return result;
}

}  // namespace kt::library
