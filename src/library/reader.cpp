#include "reader.h"

#include "reader_process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace kt::library {

namespace {

struct ArchiveCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// The files an archive is read from: the archive, or every volume of a rar in parts.
QStringList volumesOf(const QString &path)
{
    static const QRegularExpression volume(QStringLiteral("^(.*\\.part)(\\d+)(\\.rar)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = volume.match(path);
    if (!m.hasMatch())
        return {path};
    QStringList parts;
    const qsizetype width = m.captured(2).size();
    for (int n = 1;; ++n) {
        const QString part = m.captured(1) + QStringLiteral("%1").arg(n, int(width), 10, QLatin1Char('0')) + m.captured(3);
        if (!QFileInfo(part).isFile())
            break;
        parts.append(part);
    }
    return parts.isEmpty() ? QStringList{path} : parts;
}

// A gzip stream unpacked with zlib, which checks the CRC-32 and the length that end
// each member: libarchive's own gzip reader does not, so a flipped byte in a .tar.gz
// would pass unnoticed. Members may follow each other; what lies after the last one
// must be another member. Further filters inside (a gzip in a gzip) are libarchive's.
class GzipInput {
public:
    explicit GzipInput(const QString &path) : m_file(path), m_in(256 * 1024, Qt::Uninitialized), m_out(256 * 1024, Qt::Uninitialized)
    {
        if (m_file.open(QIODevice::ReadOnly)) {
            const QByteArray magic = m_file.peek(2);
            m_gzip = magic.size() == 2 && uchar(magic[0]) == 0x1f && uchar(magic[1]) == 0x8b;
        }
        m_ok = inflateInit2(&m_z, 16 + MAX_WBITS) == Z_OK;
    }
    ~GzipInput() { inflateEnd(&m_z); }
    bool isGzip() const { return m_gzip && m_ok; }
    // Bytes of the file read so far.
    qint64 consumed() const { return m_consumed; }

    static la_ssize_t read(archive *a, void *self, const void **buffer)
    {
        auto *g = static_cast<GzipInput *>(self);
        const la_ssize_t n = g->next();
        if (n < 0)
            archive_set_error(a, EIO, "%s", g->m_error.toLocal8Bit().constData());
        *buffer = g->m_out.constData();
        return n;
    }

    // Reads to the end of the file, so that the last member's CRC-32 is checked even
    // where the archive inside ends before it (tar pads its end to whole records).
    // False, with the reason, on damage or on more than `maxBytes` unpacked there.
    bool drain(qint64 maxBytes, QString *error)
    {
        la_ssize_t n;
        qint64 after = 0;
        while ((n = next()) > 0)
            if ((after += n) > maxBytes) {
                *error = QStringLiteral("more data after the end of the archive");
                return false;
            }
        if (n < 0)
            *error = m_error;
        return n == 0;
    }

private:
    // The next piece of unpacked data: its length, 0 at the end, -1 on damage.
    la_ssize_t next()
    {
        m_z.next_out = reinterpret_cast<Bytef *>(m_out.data());
        m_z.avail_out = uInt(m_out.size());
        while (m_z.avail_out == uInt(m_out.size())) {
            if (m_z.avail_in == 0) {
                const qint64 n = m_file.read(m_in.data(), m_in.size());
                if (n < 0)
                    return fail(m_file.errorString());
                if (n == 0) {
                    if (!m_inMember)
                        return 0;
                    return fail(QStringLiteral("the gzip data ends early"));
                }
                m_consumed += n;
                m_z.next_in = reinterpret_cast<Bytef *>(m_in.data());
                m_z.avail_in = uInt(n);
            }
            m_inMember = true;
            const int r = inflate(&m_z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                m_inMember = false;  // this member's CRC-32 and length matched
                inflateReset(&m_z);
            } else if (r != Z_OK && r != Z_BUF_ERROR) {
                return fail(QStringLiteral("gzip: ") + QString::fromLatin1(m_z.msg ? m_z.msg : "damaged data"));
            }
        }
        return la_ssize_t(m_out.size() - m_z.avail_out);
    }
    la_ssize_t fail(const QString &why)
    {
        m_error = why;
        return -1;
    }

    QFile m_file;
    QByteArray m_in, m_out;
    z_stream m_z{};
    bool m_gzip = false, m_ok = false, m_inMember = false;
    qint64 m_consumed = 0;
    QString m_error;
};

// Only the formats players meet, and only filters built into the library: nothing
// here may start another program to read an archive.
ArchivePtr openArchive(const QString &path, QString *error, std::unique_ptr<GzipInput> *gz)
{
    ArchivePtr a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_lzma(a.get());
    archive_read_support_filter_zstd(a.get());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_empty(a.get());
    // A rar in volumes ("name.part1.rar", "name.part2.rar", ...) is read from its first
    // part through the last one beside it.
    QList<QByteArray> parts;
    for (const QString &part : volumesOf(path))
        parts.append(QFile::encodeName(part));
    std::vector<const char *> names;
    for (const QByteArray &p : parts)
        names.push_back(p.constData());
    names.push_back(nullptr);
    // A gzip file is unpacked here, where each member's CRC-32 and length are checked.
    auto input = std::make_unique<GzipInput>(path);
    if (parts.size() == 1 && input->isGzip()) {
        if (archive_read_open(a.get(), input.get(), nullptr, GzipInput::read, nullptr) != ARCHIVE_OK) {
            *error = QString::fromLocal8Bit(archive_error_string(a.get()));
            return nullptr;
        }
        *gz = std::move(input);
        return a;
    }
    if (archive_read_open_filenames(a.get(), names.data(), 256 * 1024) != ARCHIVE_OK) {
        *error = QString::fromLocal8Bit(archive_error_string(a.get()));
        return nullptr;
    }
    return a;
}

QString errorOf(archive *a)
{
    const char *s = archive_error_string(a);
    return s ? QString::fromLocal8Bit(s) : QString();
}

bool looksLikePassword(const QString &message)
{
    return message.contains(QLatin1String("assphrase"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("encrypt"), Qt::CaseInsensitive);
}

// An error while reading: a password question, a format nobody recognised, or damage.
ReadResult readFailure(archive *a, bool firstHeader)
{
    const QString message = errorOf(a);
    if (looksLikePassword(message) || archive_read_has_encrypted_entries(a) > 0)
        return {ReadError::Password, message};
    if (firstHeader && message.contains(QLatin1String("Unrecognized archive format"), Qt::CaseInsensitive))
        return {ReadError::NotArchive, message};
    return {ReadError::Damaged, message};
}

// A failure while reading the data of `entry`: the entry named beside the library's words.
ReadResult entryFailure(archive *a, const Entry &entry)
{
    ReadResult r = readFailure(a, false);
    if (r.error == ReadError::Damaged)
        r.detail = r.detail.isEmpty() ? entry.path : entry.path + QStringLiteral(": ") + r.detail;
    return r;
}

// The upper half of the DOS code page 437, the one zip programs use for names unless
// they mark them as UTF-8.
QString fromCp437(const QByteArray &raw)
{
    static const QString upper = QString::fromUtf8(
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
        "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0");
    QString out;
    out.reserve(raw.size());
    for (const char c : raw)
        out += uchar(c) < 0x80 ? QChar(uchar(c)) : upper[uchar(c) - 0x80];
    return out;
}

QString entryPath(archive *a, archive_entry *e)
{
    // A zip name not marked as UTF-8 comes as the raw bytes the zip program wrote.
    if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP)
        if (const char *raw = archive_entry_pathname(e)) {
            const QByteArray bytes(raw);
            if (!bytes.isValidUtf8())
                return fromCp437(bytes);
        }
    if (const char *utf8 = archive_entry_pathname_utf8(e))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(e))
        return QString::fromLocal8Bit(raw);
    return QString();
}

Entry entryOf(archive *a, archive_entry *e, int index)
{
    Entry out;
    out.index = index;
    out.path = entryPath(a, e);
    splitEntryPath(out.path, &out.folders, &out.name);
    const mode_t type = archive_entry_filetype(e);
    if (archive_entry_hardlink(e) || type == AE_IFLNK)
        out.kind = EntryKind::Link;
    else if (type == AE_IFDIR)
        out.kind = EntryKind::Folder;
    else if (type == AE_IFREG)
        out.kind = EntryKind::File;
    else
        out.kind = EntryKind::Special;
    if (archive_entry_size_is_set(e))
        out.size = archive_entry_size(e);
    if (archive_entry_mtime_is_set(e)) {
        out.mtime = archive_entry_mtime(e);
        out.mtimeNsec = archive_entry_mtime_nsec(e);
    }
    out.encrypted = archive_entry_is_encrypted(e);
    return out;
}

// Bytes of the archive file read so far.
qint64 bytesRead(archive *a, const GzipInput *gz) { return gz ? gz->consumed() : archive_filter_bytes(a, -1); }

QString sizeText(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 0) + QStringLiteral(" MB"); }

// The data of the entry just read (`e`) into `sink`, checked against its stated size
// and the limits; `written` counts the bytes really unpacked so far.
ReadResult readEntryData(archive *a, const GzipInput *gz, archive_entry *e, const Entry &entry, const Source::Sink &sink,
                         const Limits &limits, qint64 &written, const Progress &progress, qint64 total)
{
    if (!sink.begin(entry))
        return {ReadError::WriteFailed, entry.path};
    // A sparse tar entry may end in a hole: the reader says where the entry ends.
    const bool sparse = archive_entry_sparse_count(e) > 0;
    qint64 length = 0;
    for (;;) {
        const void *buf = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int d = archive_read_data_block(a, &buf, &size, &offset);
        if (d == ARCHIVE_EOF) {
            if (sparse)
                length = std::max(length, qint64(offset));
            break;
        }
        // A warning while reading data is a checksum or a size that does not match:
        // the bytes are not the ones the author packed.
        if (d != ARCHIVE_OK)
            return entryFailure(a, entry);
        const qint64 end = qint64(offset) + qint64(size);
        if (entry.size >= 0 && end > entry.size)
            return {ReadError::Damaged, entry.path + QStringLiteral(": more bytes than its header states (") +
                                            QString::number(entry.size) + QLatin1Char(')')};
        if (end > limits.maxFileBytes)
            return {ReadError::TooLarge, entry.path + QStringLiteral(" (more than ") +
                                             sizeText(limits.maxFileBytes) + QLatin1Char(')')};
        written += qint64(size);
        if (written > limits.maxTotalBytes)
            return {ReadError::TooLarge,
                    QStringLiteral("more than ") + sizeText(limits.maxTotalBytes) + QStringLiteral(" unpacked")};
        if (size && !sink.block(static_cast<const char *>(buf), qint64(size), qint64(offset)))
            return {ReadError::WriteFailed, entry.path};
        length = std::max(length, end);
        if (progress && !progress(bytesRead(a, gz), total))
            return {ReadError::Cancelled, {}};
    }
    if (entry.size >= 0 && length < entry.size)
        return {ReadError::Damaged, entry.path + QStringLiteral(": %1 of the %2 bytes its header states")
                                                     .arg(length)
                                                     .arg(entry.size)};
    if (!sink.end(entry, length))
        return {ReadError::WriteFailed, entry.path};
    return {};
}

}  // namespace

void splitEntryPath(const QString &path, QStringList *folders, QString *name)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    parts.removeAll(QStringLiteral(".."));
    // A drive letter ("C:") says where the author kept the file, nothing more.
    if (!parts.isEmpty() && parts.first().size() == 2 && parts.first()[1] == QLatin1Char(':'))
        parts.removeFirst();
    *name = parts.isEmpty() ? QString() : parts.takeLast();
    *folders = parts;
}

Source::Source(const QString &path, Limits limits) : m_path(path), m_limits(limits)
{
    const QFileInfo info(path);
    m_folder = info.isDir();
}

QString Source::displayName() const
{
    if (!m_shownName.isEmpty())
        return m_shownName;
    QString p = m_path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return QFileInfo(p).fileName();
}

ReadResult Source::list(QList<Entry> &entries, const Progress &progress, const Prefetch *prefetch)
{
    entries.clear();
    if (m_folder)
        return listFolder(entries);
    const QFileInfo info(m_path);
    if (!info.isFile())
        return {ReadError::NotFound, m_path};
    if (m_limits.ownProcess && readerAvailable()) {
        const ReadResult r = listInReader(m_path, m_limits, entries, progress, prefetch);
        m_listed = entries;
        return r;
    }
    QString error;
    std::unique_ptr<GzipInput> gz;
    ArchivePtr a = openArchive(m_path, &error, &gz);
    if (!a)
        return {QFileInfo(m_path).isReadable() ? ReadError::NotArchive : ReadError::NotFound, error};
    const qint64 total = info.size();
    qint64 unpacked = 0, written = 0;
    archive_entry *e = nullptr;
    for (int index = 0;; ++index) {
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            return readFailure(a.get(), index == 0);
        if (index >= m_limits.maxEntries)
            return {ReadError::TooMany, QString::number(m_limits.maxEntries)};
        Entry entry = entryOf(a.get(), e, index);
        if (entry.kind == EntryKind::File && entry.size > 0) {
            if (entry.size > m_limits.maxFileBytes)
                return {ReadError::TooLarge, entry.path + QStringLiteral(" (") + sizeText(entry.size) + QLatin1Char(')')};
            unpacked += entry.size;
            if (unpacked > m_limits.maxTotalBytes)
                return {ReadError::TooLarge, QStringLiteral("more than ") + sizeText(m_limits.maxTotalBytes) +
                                                 QStringLiteral(" unpacked")};
        }
        entries.append(entry);
        if (prefetch && entry.kind == EntryKind::File && !entry.encrypted && prefetch->want(entry)) {
            const ReadResult data =
                readEntryData(a.get(), gz.get(), e, entry, prefetch->sink, m_limits, written, progress, total);
            if (!data.ok())
                return data;
        }
        if (progress && !progress(bytesRead(a.get(), gz.get()), total))
            return {ReadError::Cancelled, {}};
    }
    if (gz && !gz->drain(16 << 20, &error))
        return {ReadError::Damaged, error};
    if (archive_read_has_encrypted_entries(a.get()) > 0) {
        // The format marks some entries as encrypted without saying which.
        bool any = false;
        for (const Entry &en : entries)
            any = any || en.encrypted;
        if (!any)
            for (Entry &en : entries)
                en.encrypted = en.kind == EntryKind::File;
    }
    return {};
}

ReadResult Source::extract(const QSet<int> &wanted, const Sink &sink, const Progress &progress)
{
    if (m_folder)
        return extractFolder(wanted, sink, progress);
    if (m_limits.ownProcess && readerAvailable())
        return extractInReader(m_path, m_limits, m_listed, wanted, sink, progress);
    QString error;
    std::unique_ptr<GzipInput> gz;
    ArchivePtr a = openArchive(m_path, &error, &gz);
    if (!a)
        return {ReadError::NotFound, error};
    const qint64 total = QFileInfo(m_path).size();
    qint64 written = 0;
    int left = wanted.size();
    archive_entry *e = nullptr;
    for (int index = 0; left > 0; ++index) {
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF)
            return {ReadError::Damaged, QStringLiteral("entries are missing on the second reading")};
        if (r < ARCHIVE_WARN)
            return readFailure(a.get(), false);
        if (!wanted.contains(index))
            continue;
        --left;
        const Entry entry = entryOf(a.get(), e, index);
        if (entry.kind != EntryKind::File)
            return {ReadError::Damaged, entry.path};
        if (entry.encrypted)
            return {ReadError::Password, entry.path};
        const ReadResult data = readEntryData(a.get(), gz.get(), e, entry, sink, m_limits, written, progress, total);
        if (!data.ok())
            return data;
    }
    if (progress)
        progress(total, total);
    return {};
}

ReadResult Source::listFolder(QList<Entry> &entries)
{
    m_folderFiles.clear();
    const QString root = QDir(m_path).absolutePath();
    if (!QFileInfo(root).isReadable())
        return {ReadError::NotFound, m_path};
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    qint64 unpacked = 0;
    while (it.hasNext()) {
        const QString full = it.next();
        const QFileInfo info = it.fileInfo();
        const int index = int(entries.size());
        if (index >= m_limits.maxEntries)
            return {ReadError::TooMany, QString::number(m_limits.maxEntries)};
        Entry entry;
        entry.index = index;
        entry.path = full.mid(root.size() + 1);
        splitEntryPath(entry.path, &entry.folders, &entry.name);
        // Links are never followed, into a folder or to a file.
        if (info.isSymLink())
            entry.kind = EntryKind::Link;
        else if (info.isDir())
            entry.kind = EntryKind::Folder;
        else if (info.isFile())
            entry.kind = EntryKind::File;
        else
            entry.kind = EntryKind::Special;
        if (entry.kind == EntryKind::File) {
            entry.size = info.size();
            const qint64 ms = info.lastModified().toMSecsSinceEpoch();
            entry.mtime = ms / 1000;
            entry.mtimeNsec = long(ms % 1000) * 1000000L;
            if (entry.size > m_limits.maxFileBytes)
                return {ReadError::TooLarge, entry.path + QStringLiteral(" (") + sizeText(entry.size) + QLatin1Char(')')};
            unpacked += entry.size;
            if (unpacked > m_limits.maxTotalBytes)
                return {ReadError::TooLarge, QStringLiteral("more than ") + sizeText(m_limits.maxTotalBytes)};
        }
        entries.append(entry);
        m_folderFiles.append(full);
    }
    return {};
}

ReadResult Source::extractFolder(const QSet<int> &wanted, const Sink &sink, const Progress &progress)
{
    qint64 total = 0, done = 0;
    QList<int> order(wanted.cbegin(), wanted.cend());
    std::sort(order.begin(), order.end());
    for (int i : order)
        total += QFileInfo(m_folderFiles.value(i)).size();
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (int i : order) {
        const QString full = m_folderFiles.value(i);
        const QFileInfo info(full);
        if (info.isSymLink() || !info.isFile())
            return {ReadError::NotFound, full};
        QList<Entry> one;
        Entry entry;
        entry.index = i;
        entry.path = full;
        splitEntryPath(full, &entry.folders, &entry.name);
        entry.size = info.size();
        const qint64 ms = info.lastModified().toMSecsSinceEpoch();
        entry.mtime = ms / 1000;
        entry.mtimeNsec = long(ms % 1000) * 1000000L;
        QFile f(full);
        if (!f.open(QIODevice::ReadOnly))
            return {ReadError::NotFound, full + QStringLiteral(" (") + f.errorString() + QLatin1Char(')')};
        if (!sink.begin(entry))
            return {ReadError::WriteFailed, full};
        qint64 offset = 0;
        for (;;) {
            const qint64 n = f.read(buf.data(), buf.size());
            if (n < 0)
                return {ReadError::Damaged, full + QStringLiteral(" (") + f.errorString() + QLatin1Char(')')};
            if (n == 0)
                break;
            if (offset + n > m_limits.maxFileBytes)
                return {ReadError::TooLarge, full};
            if (!sink.block(buf.constData(), n, offset))
                return {ReadError::WriteFailed, full};
            offset += n;
            done += n;
            if (progress && !progress(done, total))
                return {ReadError::Cancelled, {}};
        }
        if (!sink.end(entry, offset))
            return {ReadError::WriteFailed, full};
    }
    return {};
}

}  // namespace kt::library
