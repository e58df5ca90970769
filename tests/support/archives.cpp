/*
 * Writes fixture archives through libarchive, and adds small helpers that run outside programs and
 * make repeatable filler bytes. writeArchive settles format, options and filter before it opens
 * the output, then writes a header and any data for each item in list order, and closes. Each
 * checked libarchive result goes through check(), which turns a failure into an exception, so a
 * broken fixture stops the test at once.
 */
#include "archives.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace kt::test {

namespace {

void check(archive *a, int r, const char *what)
{
    // libarchive's codes fall as things get worse, so OK, RETRY and WARN pass and only FAILED and
    // FATAL throw. The message may be null, which a std::string must not be built from.
    if (r < ARCHIVE_WARN)
        throw std::runtime_error(std::string(what) + ": " + (archive_error_string(a) ? archive_error_string(a) : "?"));
}

}  // namespace

void writeArchive(const QString &path, const QString &format, const QList<ArchiveItem> &items)
{
    archive *a = archive_write_new();
    if (format.startsWith(QLatin1String("zip"))) {
        check(a, archive_write_set_format_zip(a), "zip");
        const char *options = format == QLatin1String("zip-stored") ? "zip:compression=store"
                              : format == QLatin1String("zip-fast") ? "zip:compression=deflate,zip:compression-level=1"
                                                                    : "zip:compression=deflate";
        check(a, archive_write_set_options(a, options), "zip options");
    } else if (format == QLatin1String("7z")) {
        check(a, archive_write_set_format_7zip(a), "7z");
    } else {
        // Every name that is neither zip nor 7z ends up here; one that matches no filter below
        // gives a plain tar.
        check(a, archive_write_set_format_pax_restricted(a), "tar");
        if (format == QLatin1String("tar.gz"))
            check(a, archive_write_add_filter_gzip(a), "gzip");
        else if (format == QLatin1String("tar.bz2"))
            check(a, archive_write_add_filter_bzip2(a), "bzip2");
        else if (format == QLatin1String("tar.xz"))
            check(a, archive_write_add_filter_xz(a), "xz");
    }
    check(a, archive_write_open_filename(a, QFile::encodeName(path).constData()), "open");
    // One shared block of 1 MiB serves all `zeros` items: 2.5 MiB goes out as 1, 1 and 0.5.
    QByteArray zeros(1 << 20, '\0');
    for (const ArchiveItem &item : items) {
        archive_entry *e = archive_entry_new();
        const QByteArray name = item.path.toUtf8();
        archive_entry_set_pathname(e, name.constData());
        archive_entry_set_mtime(e, time_t(item.mtime), 0);
        switch (item.kind) {
        case ArchiveItem::Folder:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case ArchiveItem::Symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink(e, item.linkTarget.toUtf8().constData());
            break;
        case ArchiveItem::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            // The size has to be known before the header is written, since a tar header precedes
            // its data.
            archive_entry_set_size(e, item.zeros >= 0 ? item.zeros : item.content.size());
            break;
        }
        check(a, archive_write_header(a, e), "header");
        if (item.kind == ArchiveItem::File) {
            if (item.zeros >= 0) {
                for (qint64 left = item.zeros; left > 0;) {
                    const qint64 n = std::min<qint64>(left, zeros.size());
                    if (archive_write_data(a, zeros.constData(), size_t(n)) != n)
                        check(a, ARCHIVE_FATAL, "data");
                    left -= n;
                }
            } else if (!item.content.isEmpty()) {
                if (archive_write_data(a, item.content.constData(), size_t(item.content.size())) != item.content.size())
                    check(a, ARCHIVE_FATAL, "data");
            }
        }
        archive_entry_free(e);
    }
    // Closing writes what is still due, such as a zip's central directory, so its result counts as
    // much as that of the writes.
    check(a, archive_write_close(a), "close");
    archive_write_free(a);
}

int runProgram(const QString &program, const QStringList &args, const QString &folder)
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    // A program that is missing, crashes or runs longer than two minutes gives -1.
    if (!p.waitForStarted() || !p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

bool haveProgram(const QString &program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    // The + 1 lets seed 0 start from 1: xorshift never leaves a state of zero.
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0x3f);
    }
    return out;
}

}  // namespace kt::test
