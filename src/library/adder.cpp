/*
 * Reads an archive or folder, works out which of its files make sets, and writes the chosen sets
 * so that an add is whole or leaves no set behind. inspectAll lists the source and the archives
 * one level inside it, and gives back Inspections that hold the plan, the source and any data
 * unpacked already. addSets later moves that data, or extracts what is lacking, into staging
 * folders, which get their set names only when all are complete. Unpacked data reaches sinks in
 * blocks with offsets; a sink returns false to refuse. Failures travel as ReadResult until
 * readErrorMessage words them.
 */
#include "adder.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "platform/staging.h"
#include "state/loadout_share.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <cstring>
#include <optional>

namespace kt::library {

namespace {

QString quoted(const QString &s) { return QStringLiteral("\"") + s + QStringLiteral("\""); }

// Entry 12 becomes "e12": no name from the archive is used in the scratch folder, and addSets
// finds the file again by index alone.
QString scratchName(int index) { return QStringLiteral("e%1").arg(index); }

// A zip is read entry by entry from its directory; everything else from its start.
bool readsOnce(const QString &path)
{
    // A file that cannot be opened answers false, so no scratch folder is made for it and the
    // listing gets to report the trouble.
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
    // `offset` is the place of the next write and, at the end, the length given to finish. With
    // full reads a file of 2.5 MiB is written at 0, 1 MiB and 2 MiB and finished at 2.5 MiB; an
    // empty one skips the loop and is finished at 0.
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

// The loadout file of a zip that "Export loadout...": its entry, or -1.
int sharedLoadoutEntry(const QList<Entry> &entries)
{
    // The result is the entry's own index, which inspectSource uses as a position in the list, so
    // the two must agree. Asking for more than 4 characters rules out a bare ".txt", which would
    // leave an empty loadout name once the ending is cut off.
    int found = -1;
    for (const Entry &e : entries)
        if (e.kind == EntryKind::File && e.folders == QStringList{kSharedLoadoutFolder} &&
            e.name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) && e.name.size() > 4) {
            if (found >= 0)
                return -1;  // two: no loadout of this program's making
            found = e.index;
        }
    return found;
}

// Reads the loadout file of a shared zip into `text`; a file too large for a loadout
// fails as WriteFailed.
ReadResult readSharedLoadout(Source &source, const Entry &entry, const Progress &progress, QByteArray *text)
{
    constexpr qint64 kMax = 64 * 1024;
    Source::Sink sink;
    sink.begin = [](const Entry &) { return true; };
    sink.block = [&](const char *data, qint64 size, qint64 offset) {
        // The limit is on where the block ends, not on its size: 600 bytes at offset 65,000 end at
        // 65,600, beyond 65,536, and are refused. Checking before the resize keeps the buffer from
        // growing past 64 KiB.
        if (offset + size > kMax)
            return false;
        if (text->size() < offset + size)
            text->resize(offset + size);
        std::memcpy(text->data() + offset, data, size_t(size));
        return true;
    };
    sink.end = [](const Entry &, qint64) { return true; };
    return source.extract({entry.index}, sink, progress);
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
    case ReadError::Unsupported:
        return n + QStringLiteral(" uses a kind of compression this program cannot read") + detail +
               QStringLiteral(". Nothing was added; try another archive of the set, or unpack it with another tool "
                              "and add the unpacked folder.");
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
    // Inspections put their staging folders in the program folder itself and addSets puts its own
    // in the class folders, so both levels are swept.
    fs::sweepStaleStaging(P);
    for (const QString &folder : classFolders())
        fs::sweepStaleStaging(paths::classDir(P, folder));
}

namespace {

// The shared body of inspect and inspectAll. `depth` is 0 for what the player gave and 1 for an
// archive found inside it, whose `shownName` replaces the name of its temporary file in messages.
// With `looksOnly` nothing is swept and no scratch folder is made, so nothing is unpacked ahead
// and `prefetched` stays empty. A failure comes back as an Inspection with its error set.
Inspection inspectSource(const QString &P, const QString &sourcePath, const QString &shownName, const Progress &progress,
                         Limits limits, bool looksOnly, int depth)
{
    if (!looksOnly)
        sweepLeftovers(P);
    Inspection in;
    in.source = std::make_shared<Source>(sourcePath, limits);
    if (!shownName.isEmpty())
        in.source->setDisplayName(shownName);
    QList<Entry> entries;
    // Candidates' data while listing, for archives read from their start.
    Source::Prefetch once;
    std::optional<fs::StagingFolder::File> file;
    QString writeError;
    const qint64 fallbackTime = QFileInfo(sourcePath).lastModified().toSecsSinceEpoch();
    if (!looksOnly && !in.source->isFolder() && readsOnce(sourcePath)) {
        in.scratch = std::make_shared<fs::StagingFolder>(fs::resolve(P));
        if (!in.scratch->isValid()) {
            in.error = readErrorMessage(in.source->displayName(), {ReadError::WriteFailed, in.scratch->error()});
            return in;
        }
        // What the player will choose is not known yet, so every candidate is unpacked during the
        // one listing pass; addSets then need not read the archive from its start again. An index
        // enters `prefetched` only after finish succeeded, so it stands for a whole file.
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
    // Set before the result is looked at, since a failed inspection still needs its name:
    // addSetsFlow lists it among the sources not added.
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
    // A zip that "Export loadout..." wrote: its sets by their folders, then its loadout.
    if (const int index = in.source->isFolder() ? -1 : sharedLoadoutEntry(entries); index >= 0) {
        QByteArray text;
        const ReadResult read = readSharedLoadout(*in.source, entries[index], progress, &text);
        if (!read.ok()) {
            in.cancelled = read.error == ReadError::Cancelled;
            in.error = read.error == ReadError::WriteFailed
                           ? quoted(name) + QStringLiteral(" holds a loadout file far too large for a loadout; nothing "
                                                           "was added.")
                           : readErrorMessage(name, read);
            return in;
        }
        const QString loadoutName = entries[index].name.chopped(4);
        if (text.contains("# VTM Kitrack loadout")) {
            const LoadoutRead parsed = parseLoadout(text);
            const auto nameProblem = loadoutNameProblem(loadoutName);
            if (!parsed.loadout || nameProblem) {
                // *nameProblem is read only when the loadout parsed, and then it must hold a
                // value, since one of the two conditions led here. When both fail, the parse error
                // is the one shown.
                in.error = quoted(name) + QStringLiteral(" holds the loadout ") + quoted(loadoutName) +
                           QStringLiteral(", which cannot be read: ") + (parsed.loadout ? *nameProblem : parsed.error) +
                           QStringLiteral(" Nothing was added; export the loadout again.");
                return in;
            }
            makeSharedPlan(in.plan, loadoutName, text);
        }
    }
    for (const Placement &p : std::as_const(in.plan.placements))
        if (in.plan.entries[p.entry].encrypted) {
            // Only an entry the plan wants counts; a locked file among the skipped ones does not
            // stop the add. The placements stay in the plan, which tells inspectAll that this
            // error is final.
            in.error = readErrorMessage(name, {ReadError::Password, {}});
            return in;
        }
    // Archives inside: read on their own (inspectAll), one level deep.
    QHash<QString, int> archives;  // entry path -> index
    for (const Entry &e : std::as_const(entries))
        if (!in.plan.shared() && e.kind == EntryKind::File && e.size != 0 && !archiveExtension(e.name).isEmpty())
            archives.insert(e.path, e.index);
    for (Skipped &s : in.plan.skipped)
        if (const auto it = archives.constFind(s.path); it != archives.constEnd() && s.reason != kSecondEntry) {
            // Take a.zip holding b.7z holding c.rar: at depth 0 b.7z is queued for inspectAll, at
            // depth 1 c.rar is marked too deep and goes no further. Entries of size 0 never got
            // into `archives`, so they keep the reason they had.
            s.reason = depth == 0 ? kInnerArchive : kTooDeep;
            if (depth == 0)
                in.innerArchives.append(*it);
        }
    // An outer archive that holds nothing but other archives gets an error here too. inspectAll
    // takes the empty placements as leave to look inside all the same, and drops this Inspection
    // once the inner ones are unpacked.
    if (in.plan.placements.isEmpty()) {
        QString deeper;
        for (const Skipped &s : std::as_const(in.plan.skipped))
            if (s.reason == kTooDeep && deeper.isEmpty())
                deeper = s.path;
        if (!deeper.isEmpty())
            in.error = quoted(name) + QStringLiteral(" holds no game files, only another archive (") + deeper +
                       QStringLiteral("). Archives are read one level deep; unpack it and add it on its own.");
        else
            in.error = QStringLiteral("Nothing in ") + quoted(name) +
                       QStringLiteral(" has the name of a game file, so nothing was added. The readme lists the file "
                                      "names each weapon class expects.");
    }
    return in;
}

}  // namespace

Inspection inspect(const QString &P, const QString &sourcePath, const Progress &progress, Limits limits, bool looksOnly)
{
    return inspectSource(P, sourcePath, QString(), progress, limits, looksOnly, 0);
}

QList<Inspection> inspectAll(const QString &P, const QString &sourcePath, const Progress &progress, Limits limits,
                             bool looksOnly)
{
    Inspection outer = inspect(P, sourcePath, progress, limits, looksOnly);
    // An error with placements, such as a password, ends the matter. An error without them may
    // only mean that the files sit in inner archives, so the work goes on when there are some.
    if (outer.innerArchives.isEmpty() || (!outer.ok() && !outer.plan.placements.isEmpty()))
        return {outer};
    const QString name = outer.plan.sourceName;

    // The inner archives' bytes, each in a file of its own in a hidden folder.
    QString folder;
    // Holds either kind of folder under one type, each still destroyed as what it is. Every inner
    // Inspection gets a share, because its source is a file in that folder which addSets may have
    // to read; the folder goes with the last share.
    std::shared_ptr<void> holder;
    if (looksOnly) {
        auto temp = std::make_shared<QTemporaryDir>();
        folder = temp->path() + kSep;
        holder = temp;
        if (!temp->isValid()) {
            outer.error = readErrorMessage(name, {ReadError::WriteFailed, temp->errorString()});
            return {outer};
        }
    } else {
        auto staging = std::make_shared<fs::StagingFolder>(fs::resolve(P));
        folder = staging->path();
        holder = staging;
        if (!staging->isValid()) {
            outer.error = readErrorMessage(name, {ReadError::WriteFailed, staging->error()});
            return {outer};
        }
    }
    QHash<int, QString> fileOf;
    // The index keeps the files apart: two inner archives both called set.zip, at entries 3 and 8,
    // become files whose names begin with a3 and a8.
    for (int index : std::as_const(outer.innerArchives))
        fileOf.insert(index, folder + QStringLiteral("a%1.").arg(index) +
                                 archiveExtension(outer.plan.entries[index].name));
    QFile out;
    Source::Sink sink;
    sink.begin = [&](const Entry &e) {
        out.setFileName(fileOf.value(e.index));
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    };
    sink.block = [&](const char *data, qint64 size, qint64 offset) {
        return out.seek(offset) && out.write(data, size) == size;
    };
    sink.end = [&](const Entry &, qint64) {
        out.close();
        return out.error() == QFile::NoError;
    };
    // All inner archives come out in one pass. If it fails, the outer Inspection alone is returned
    // with the error, even when it has placements of its own.
    ReadResult r = outer.source->extract(QSet<int>(outer.innerArchives.cbegin(), outer.innerArchives.cend()), sink, progress);
    if (r.error == ReadError::WriteFailed)
        r.detail = out.errorString();
    if (!r.ok()) {
        outer.error = readErrorMessage(name, r);
        outer.cancelled = r.error == ReadError::Cancelled;
        return {outer};
    }

    QList<Inspection> all;
    if (!outer.plan.placements.isEmpty())
        all.append(outer);
    for (int index : std::as_const(outer.innerArchives)) {
        const Entry &e = outer.plan.entries[index];
        // Shown as, say, pack.zip/inner.7z. The proposed name is then made anew from inner.7z
        // alone, so the outer name does not get into it.
        Inspection in = inspectSource(P, fileOf.value(index), name + kSep + e.name, progress, limits, looksOnly, 1);
        in.innerFiles = holder;
        in.plan.proposedName = proposeName(e.name, false, in.plan.entries);
        if (in.cancelled)
            return {in};
        // An inner archive that failed is kept too, with its error, so it is reported while the
        // others can still be added.
        all.append(in);
    }
    return all;
}

// Works in stages: check the names, fill a staging folder for each set, give the folders their
// names, and last save a shared loadout. Before the naming an error simply returns, and `staging`
// takes the unfinished sets with it; from then on takeBack has to undo the sets already named.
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

    // A shared loadout is saved last, under a name free now.
    const QString loadoutName = plan.shared() ? freeLoadoutName(P, plan.sharedLoadout) : QString();

    // staging[i] belongs to sets[i]; the naming loop and takeBack count on it. The unique_ptr
    // keeps each folder at a fixed address while the vector grows, which the raw pointers in
    // Target need.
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
        // These are positions in plan.placements. An entry wanted by two sets gets two targets
        // under one key, so it is unpacked once and written to both.
        for (int i : s.placements) {
            const Placement &p = plan.placements[i];
            targets[plan.entries[p.entry].index].append({staging.back().get(), p.relTarget});
        }
    }

    // Declared after `staging`, so on an early return these files are destroyed before the folders
    // they lie in.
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
        // A move spares writing the data twice; when it is refused the file is copied. A moved
        // file is gone from the scratch folder, so further sets copy from the first target
        // instead. The moved file got its time while listing, and the copies get the same one
        // here.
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
        // One open file for each target of the entry being read: every block goes to all of them,
        // and end finishes them all before the list is emptied for the next entry.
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
    // For an archive read from its start, listing may have unpacked everything already; the source
    // is then not read a second time.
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
    // Take back the sets that appeared already when one cannot: an add is whole or nothing.
    auto takeBack = [&](size_t count) {
        // `count` is how many sets carry their names already: when the third of three fails, i is
        // 2 and sets 0 and 1 are removed.
        for (size_t j = 0; j < count; ++j)
            fs::removeTree(fs::resolve(paths::setDir(P, sets[int(j)].classFolder, sets[int(j)].name)));
    };
    for (size_t i = 0; i < staging.size(); ++i) {
        const NewSet &s = sets[int(i)];
        // The names were checked before the extraction, which can take long, so each is looked at
        // once more right before its commit.
        if (nameTaken(P, s.classFolder, s.name) || !staging[i]->commit(s.name)) {
            const QString why = staging[i]->error().isEmpty() ? QStringLiteral("the name was taken meanwhile")
                                                              : staging[i]->error();
            takeBack(i);
            result.error = readErrorMessage(plan.sourceName,
                                            {ReadError::WriteFailed, s.classFolder + kSep + s.name + QStringLiteral(": ") + why});
            return result;
        }
    }
    if (plan.shared()) {
        // The player may have given a set another name than its `variant`. One that came as Red
        // and was added as Red 2 is passed on as that pair, so that the saved loadout can follow
        // the new name. Saving comes last because takeBack can still remove every set when it
        // fails.
        QList<SetRename> renames;
        for (const NewSet &s : sets)
            renames.append({s.classFolder, s.variant, s.name});
        const LoadoutRead read = parseLoadout(plan.sharedLoadoutText);
        QString error;
        if (!read.loadout || !saveLoadout(P, loadoutName, renameSets(*read.loadout, renames), &error)) {
            takeBack(staging.size());
            result.error = readErrorMessage(plan.sourceName, {ReadError::WriteFailed, QStringLiteral("the loadout ") +
                                                                                          quoted(loadoutName) + QStringLiteral(": ") + error});
            return result;
        }
        result.loadout = loadoutName;
    }
    // Filled only at the very end, so a failed add lists no set as added.
    for (const NewSet &s : sets)
        result.added.append({s.classFolder, s.name, int(s.placements.size())});
    return result;
}

}  // namespace kt::library
