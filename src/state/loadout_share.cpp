/*
 * Packs a loadout and the set folders it names into one zip, and supplies the naming helpers for
 * taking such a zip in again. The export first lists the files with their sizes and times, then
 * writes the loadout's text and each file to a hidden temporary file, and at last flushes that
 * file and renames it to the zip's name. A failure or a cancel on the way removes the temporary
 * file and leaves an earlier zip alone. The renaming helpers work on names and texts and write
 * nothing.
 */
#include "loadout_share.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {

namespace {

// The deleters let every early return in the export release its libarchive objects. Freeing a
// writer also closes it if that has not been done yet.
struct WriterCloser {
    void operator()(archive *a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};

// Size and times are taken when the folder is listed. The size goes into the zip header before the
// data, so the copying loop is held to this figure.
struct SharedFile {
    QString zipPath;   // knife/Mac-10/sound/fire.wav
    QString diskPath;
    qint64 size = 0;
    qint64 mtime = 0;
    long mtimeNsec = 0;
};

// Every plain file below `folder` (hidden ones and links to folders left out), as
// `prefix` + its path below the folder.
void collectFiles(const QString &folder, const QString &prefix, QList<SharedFile> &out, int depth = 0)
{
    // The set's own folder is depth 0; folders down to depth 16 are listed, which bounds the
    // recursion.
    if (depth > 16)
        return;
    for (const fs::Item &item : fs::listItems(folder, fs::Filter::Directory)) {
        const QString path = folder + item.name;
        if (item.folder) {
            collectFiles(path + kSep, prefix + item.name + kSep, out, depth + 1);
            continue;
        }
        // stat follows links, so a link to a plain file is taken with its target's size and time.
        // What cannot be examined or is not a plain file is left out.
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        out.append({prefix + item.name, path, qint64(st.st_size), qint64(st.st_mtim.tv_sec), long(st.st_mtim.tv_nsec)});
    }
}

// Drops the caption's closing colon, so class "Knife" with caption "View Model:" gives "Knife,
// View Model".
QString slotText(const Slot &slot)
{
    QString caption = slotCaption(slot.code);
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return slot.cls->displayName + QStringLiteral(", ") + caption;
}

// Takes the error number as an argument, so the caller fixes it before a later system call can
// change errno.
QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

// Cuts one ending in any letter case: "Rush.ZIP" gives "Rush", and "a.zip.zip" gives "a.zip".
QString loadoutNameForZip(const QString &zipPath)
{
    QString name = QFileInfo(zipPath).fileName();
    if (name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// Returns early on a name that cannot name a loadout, before a file is touched. Entries without a
// set folder do not stop the export; they are gathered in notShared.
ExportResult exportLoadout(const QString &P, const QString &name, const Loadout &loadout, const QString &zipPath,
                           const std::function<bool(qint64, qint64)> &progress)
{
    ExportResult result;
    if (const auto problem = loadoutNameProblem(name)) {
        result.error = QStringLiteral("The zip's name cannot name a loadout: %1 Choose another file name.").arg(*problem);
        return result;
    }

    // The sets the loadout names, each once, under the names their folders have.
    QList<SharedFile> files;
    QSet<QString> seen;
    for (const Slot &slot : allSlots()) {
        const QString text = loadout.texts.value(slot.selectorName());
        if (text.isEmpty() || text == kDefaultEntry || text == kOriginalEntry)
            continue;
        const QString classDir = paths::classDir(P, slot.cls->classFolder);
        // The text is matched to a folder's stored name, and that name is used for the disk path
        // and the zip path. A text with a separator or a leading dot is reported instead, since it
        // would not name a plain, visible folder directly below the class folder.
        const QString stored = fs::storedName(classDir + text, fs::Filter::Directory);
        if (stored.isEmpty() || !fs::isDir(classDir + stored) || text.contains(kSep) || text.startsWith(QLatin1Char('.'))) {
            result.notShared.append(slotText(slot) + QStringLiteral(": ") + text);
            continue;
        }
        // The key, such as "knife/Mac-10", is also the set's path in the zip. Two slots of one
        // class naming the same set meet the same key, so its files are listed once and the set
        // counts once.
        const QString key = slot.cls->classFolder + kSep + stored;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        collectFiles(classDir + stored + kSep, key + kSep, files);
        ++result.sets;
    }
    qint64 total = 0;
    for (const SharedFile &f : std::as_const(files))
        total += f.size;

    // Written beside the zip under a hidden name, flushed, then renamed over it.
    const QFileInfo target(zipPath);
    // For /tmp/Rush.zip and process 42 this is /tmp/.Rush.zip.42.part. Staying in the target's
    // folder keeps the final rename within one file system, and the process number keeps two
    // running exports apart.
    const QString temp = target.absolutePath() + kSep + QStringLiteral(".") + target.fileName() +
                         QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    const QByteArray tempName = QFile::encodeName(temp);
    // Callers build the error text before the call, so the unlink in here cannot disturb errno or
    // the archive's message. The writer may still be open; its file loses its name now and goes
    // when the writer is freed.
    auto fail = [&](const QString &what) {
        ::unlink(tempName.constData());
        result.error = QStringLiteral("The loadout could not be exported to %1: %2. Nothing was written; check the free "
                                      "space and that the folder can be written to.")
                           .arg(zipPath, what);
        return result;
    };
    std::unique_ptr<archive, WriterCloser> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    // Names as UTF-8, marked so, whatever the system's locale.
    archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8");
    if (archive_write_open_filename(a.get(), tempName.constData()) != ARCHIVE_OK)
        return fail(QString::fromLocal8Bit(archive_error_string(a.get())));

    auto writeEntry = [&](const QString &path, qint64 size, qint64 mtime, long nsec) {
        std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
        archive_entry_set_pathname_utf8(e.get(), path.toUtf8().constData());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), size);
        archive_entry_set_mtime(e.get(), time_t(mtime), nsec);
        return archive_write_header(a.get(), e.get()) == ARCHIVE_OK;
    };

    const QByteArray text = formatLoadout(loadout);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The loadout goes in first, as "loadouts/Rush.txt" for the name "Rush", with its texts as
    // given, entries in notShared included. It counts in result.files but not in the progress
    // total.
    if (!writeEntry(kSharedLoadoutFolder + kSep + name + QStringLiteral(".txt"), text.size(), now, 0) ||
        archive_write_data(a.get(), text.constData(), size_t(text.size())) != text.size())
        return fail(QString::fromLocal8Bit(archive_error_string(a.get())));
    ++result.files;

    QByteArray buf(1 << 20, Qt::Uninitialized);
    qint64 done = 0;
    for (const SharedFile &f : std::as_const(files)) {
        QFile in(f.diskPath);
        if (!in.open(QIODevice::ReadOnly))
            return fail(f.diskPath + QStringLiteral(": ") + in.errorString());
        if (!writeEntry(f.zipPath, f.size, f.mtime, f.mtimeNsec))
            return fail(QString::fromLocal8Bit(archive_error_string(a.get())));
        qint64 written = 0;
        // Copies in pieces of at most 1 MiB and clips the last to the size in the header:
        // 1,500,000 bytes go as 1,048,576 and 451,424. An empty file skips the loop and passes the
        // check below with 0 equal to 0.
        for (qint64 n; (n = in.read(buf.data(), buf.size())) > 0 && written < f.size;) {
            n = qMin(n, f.size - written);
            if (archive_write_data(a.get(), buf.constData(), size_t(n)) != n)
                return fail(QString::fromLocal8Bit(archive_error_string(a.get())));
            written += n;
            done += n;
            // Asked after each piece is written. A cancel has its own message instead of the one
            // fail() builds, but it sets error as well, so ok() is false.
            if (progress && !progress(done, total)) {
                ::unlink(tempName.constData());
                result.cancelled = true;
                result.error = QStringLiteral("The export was cancelled; nothing was written.");
                return result;
            }
        }
        if (in.error() != QFile::NoError || written != f.size)
            return fail(f.diskPath + QStringLiteral(": ") +
                        (in.error() != QFile::NoError ? in.errorString() : QStringLiteral("it changed while it was read")));
        ++result.files;
    }
    // Closing writes the zip's directory at the end of the file, so an error here means an
    // unusable zip. The writer is freed before the file is opened again for flushing.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return fail(QString::fromLocal8Bit(archive_error_string(a.get())));
    a.reset();

    // The flush comes before the rename, so the old zip is not replaced until the new data has
    // reached the disk. errno is saved first because close() may change it.
    const int fd = ::open(tempName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        return fail(systemText(e));
    }
    ::close(fd);
    if (::rename(tempName.constData(), QFile::encodeName(zipPath).constData()) != 0)
        return fail(systemText(errno));
    return result;
}

// With "Rush" and "Rush (2)" saved, "Rush" gives "Rush (3)"; counting starts at 2 and ends at the
// first gap.
QString freeLoadoutName(const QString &P, const QString &name)
{
    if (existingLoadout(P, name).isEmpty())
        return name;
    for (int n = 2;; ++n) {
        const QString candidate = name + QStringLiteral(" (%1)").arg(n);
        if (existingLoadout(P, candidate).isEmpty())
            return candidate;
    }
}

// Works on its own copy and returns it. A rename applies where both the class folder and the exact
// text match, so the same set name in another class stays.
Loadout renameSets(Loadout loadout, const QList<SetRename> &renames)
{
    for (const Slot &slot : allSlots()) {
        auto it = loadout.texts.find(slot.selectorName());
        if (it == loadout.texts.end())
            continue;
        for (const SetRename &r : renames)
            if (r.classFolder == slot.cls->classFolder && r.from == *it) {
                *it = r.to;
                // One rename per slot: with A to B and B to C in the list, an entry A becomes B
                // and is not carried on to C.
                break;
            }
    }
    return loadout;
}

}  // namespace kt
