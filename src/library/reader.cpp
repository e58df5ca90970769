#include "reader.h"

#include "reader_process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>
#include <lzma.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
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

// One layer of a compressed archive: the file itself, or what a compression unpacks
// from the layer below it. A layer reports damage as -1 with its reason; a layer above
// a damaged one passes the reason on.
class Layer {
public:
    virtual ~Layer() = default;

    // The next piece of data: its length, 0 at the end, -1 on damage (error()).
    la_ssize_t read(const char **data)
    {
        if (m_peekAt < m_peeked.size()) {
            *data = m_peeked.constData() + m_peekAt;
            const la_ssize_t n = la_ssize_t(m_peeked.size() - m_peekAt);
            m_peekAt = m_peeked.size();
            return n;
        }
        if (m_peekEnd) {
            *data = nullptr;
            return m_peekEndCode;
        }
        return pull(data);
    }
    // The first `n` bytes (fewer where it holds fewer); read() gives them again.
    QByteArray peek(qsizetype n)
    {
        while (m_peeked.size() < n && !m_peekEnd) {
            const char *d = nullptr;
            const la_ssize_t k = pull(&d);
            if (k <= 0) {
                m_peekEnd = true;
                m_peekEndCode = k;
            } else {
                m_peeked.append(d, k);
            }
        }
        return m_peeked.left(n);
    }
    const QString &error() const { return m_error; }

    // The libarchive read callback over a layer.
    static la_ssize_t readCallback(archive *a, void *self, const void **buffer)
    {
        auto *layer = static_cast<Layer *>(self);
        const char *data = nullptr;
        const la_ssize_t n = layer->read(&data);
        if (n < 0)
            archive_set_error(a, EIO, "%s", layer->m_error.toLocal8Bit().constData());
        *buffer = data;
        return n;
    }

protected:
    virtual la_ssize_t pull(const char **data) = 0;
    la_ssize_t fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return -1;
    }

private:
    QByteArray m_peeked;
    qsizetype m_peekAt = 0;
    bool m_peekEnd = false;
    la_ssize_t m_peekEndCode = 0;
    QString m_error;
};

class FileLayer : public Layer {
public:
    explicit FileLayer(const QString &path) : m_file(path), m_buf(256 * 1024, Qt::Uninitialized)
    {
        m_open = m_file.open(QIODevice::ReadOnly);
    }
    bool isOpen() const { return m_open; }
    qint64 consumed() const { return m_consumed; }

protected:
    la_ssize_t pull(const char **data) override
    {
        const qint64 n = m_file.read(m_buf.data(), m_buf.size());
        if (n < 0)
            return fail(m_file.errorString());
        m_consumed += n;
        *data = m_buf.constData();
        return la_ssize_t(n);
    }

private:
    QFile m_file;
    QByteArray m_buf;
    bool m_open = false;
    qint64 m_consumed = 0;
};

// A gzip stream unpacked with zlib, which checks the CRC-32 and the length that end
// each member: libarchive's own gzip reader does not, so a flipped byte in a .tar.gz
// would pass unnoticed. Members may follow each other; what lies after the last one
// must be another member.
class GzipLayer : public Layer {
public:
    explicit GzipLayer(Layer &below) : m_below(below), m_out(256 * 1024, Qt::Uninitialized)
    {
        m_ok = inflateInit2(&m_z, 16 + MAX_WBITS) == Z_OK;
    }
    ~GzipLayer() override { inflateEnd(&m_z); }

protected:
    la_ssize_t pull(const char **data) override
    {
        if (!m_ok)
            return fail(QStringLiteral("gzip: out of memory"));
        m_z.next_out = reinterpret_cast<Bytef *>(m_out.data());
        m_z.avail_out = uInt(m_out.size());
        while (m_z.avail_out == uInt(m_out.size())) {
            if (m_z.avail_in == 0) {
                const char *in = nullptr;
                const la_ssize_t n = m_below.read(&in);
                if (n < 0)
                    return fail(m_below.error());
                if (n == 0) {
                    if (!m_inMember)
                        break;
                    return fail(QStringLiteral("the gzip data ends early"));
                }
                m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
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
        *data = m_out.constData();
        return la_ssize_t(m_out.size() - m_z.avail_out);
    }

private:
    Layer &m_below;
    QByteArray m_out;
    z_stream m_z{};
    bool m_ok = false, m_inMember = false;
};

// An xz stream unpacked with liblzma on up to four threads: a stream made of several
// blocks (as xz writes them when it packs on more than one thread) has its blocks
// unpacked side by side, in order; a stream of one block is unpacked on one thread.
// liblzma verifies every block's check, the index and the stream footer; streams may
// follow each other, and what lies after the last one must be another stream or the
// zero padding the format allows.
class XzLayer : public Layer {
public:
    explicit XzLayer(Layer &below) : m_below(below), m_out(256 * 1024, Qt::Uninitialized)
    {
        lzma_mt mt{};
        mt.flags = LZMA_CONCATENATED;
        mt.threads = threadsToUse();
        mt.timeout = 0;
        // Memory for unpacking blocks side by side: a stream whose blocks need more is
        // unpacked on one thread, and one that needs more than 1 GiB on one thread
        // fails (the reader's address space limit bounds everything else).
        mt.memlimit_threading = quint64(256) << 20;
        mt.memlimit_stop = quint64(1) << 30;
        m_ok = lzma_stream_decoder_mt(&m_z, &mt) == LZMA_OK;
    }
    ~XzLayer() override { lzma_end(&m_z); }

protected:
    la_ssize_t pull(const char **data) override
    {
        if (!m_ok)
            return fail(QStringLiteral("xz: out of memory"));
        if (m_ended)
            return 0;
        m_z.next_out = reinterpret_cast<uint8_t *>(m_out.data());
        m_z.avail_out = size_t(m_out.size());
        while (m_z.avail_out == size_t(m_out.size())) {
            if (m_z.avail_in == 0 && !m_inputEnded) {
                const char *in = nullptr;
                const la_ssize_t n = m_below.read(&in);
                if (n < 0)
                    return fail(m_below.error());
                m_inputEnded = n == 0;
                m_z.next_in = reinterpret_cast<const uint8_t *>(in);
                m_z.avail_in = size_t(n);
            }
            const lzma_ret r = lzma_code(&m_z, m_inputEnded ? LZMA_FINISH : LZMA_RUN);
            if (r == LZMA_STREAM_END) {
                m_ended = true;  // every check, the index and the footer matched
                break;
            }
            if (r != LZMA_OK)
                return fail(QStringLiteral("xz: ") + words(r));
        }
        *data = m_out.constData();
        return la_ssize_t(m_out.size() - m_z.avail_out);
    }

private:
    static uint32_t threadsToUse()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        return uint32_t(std::clamp(cores, 1, 4));
    }
    static QString words(lzma_ret r)
    {
        switch (r) {
        case LZMA_MEM_ERROR: return QStringLiteral("out of memory");
        case LZMA_MEMLIMIT_ERROR: return QStringLiteral("the data needs more memory than the reader may use");
        case LZMA_FORMAT_ERROR: return QStringLiteral("not xz data");
        case LZMA_OPTIONS_ERROR: return QStringLiteral("unsupported compression options");
        case LZMA_DATA_ERROR: return QStringLiteral("damaged compressed data");
        case LZMA_BUF_ERROR: return QStringLiteral("truncated input, the xz data ends early");
        default: return QStringLiteral("damaged compressed data (%1)").arg(int(r));
        }
    }

    Layer &m_below;
    QByteArray m_out;
    lzma_stream m_z = LZMA_STREAM_INIT;
    bool m_ok = false, m_inputEnded = false, m_ended = false;
};

enum class Compression { None, Gzip, Bzip2, Xz, Zstd, Lz4 };

Compression compressionOf(const QByteArray &head)
{
    const auto starts = [&head](const char *magic, int size) { return head.startsWith(QByteArray(magic, size)); };
    if (starts("\x1f\x8b", 2))
        return Compression::Gzip;
    if (starts("BZh", 3) && head.size() >= 4 && head[3] >= '1' && head[3] <= '9')
        return Compression::Bzip2;
    if (starts("\xfd" "7zXZ\0", 6))
        return Compression::Xz;
    if (starts("\x28\xb5\x2f\xfd", 4))
        return Compression::Zstd;
    if (starts("\x04\x22\x4d\x18", 4))
        return Compression::Lz4;
    return Compression::None;
}

// A bzip2, zstd or lz4 stream unpacked by libarchive's filter of that kind alone.
// Read to its end, the stream's own checks are verified: bzip2's block and stream
// CRCs, zstd's and lz4's content checksums, and that it ends where its format says.
class FilterLayer : public Layer {
public:
    FilterLayer(Layer &below, Compression kind) : m_below(below), m_a(archive_read_new())
    {
        switch (kind) {
        case Compression::Bzip2: archive_read_support_filter_bzip2(m_a.get()); break;
        case Compression::Zstd: archive_read_support_filter_zstd(m_a.get()); break;
        case Compression::Lz4: archive_read_support_filter_lz4(m_a.get()); break;
        default: break;
        }
        archive_read_support_format_raw(m_a.get());
        archive_entry *e = nullptr;
        m_ok = archive_read_open(m_a.get(), &m_below, nullptr, Layer::readCallback, nullptr) == ARCHIVE_OK &&
               archive_read_next_header(m_a.get(), &e) == ARCHIVE_OK;
        if (!m_ok)
            setFailure();
    }

protected:
    la_ssize_t pull(const char **data) override
    {
        if (!m_ok)
            return -1;
        for (;;) {
            const void *buf = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(m_a.get(), &buf, &size, &offset);
            if (r == ARCHIVE_EOF)
                return 0;
            if (r != ARCHIVE_OK) {
                m_ok = false;
                setFailure();
                return -1;
            }
            if (size > 0) {
                *data = static_cast<const char *>(buf);
                return la_ssize_t(size);
            }
        }
    }

private:
    void setFailure()
    {
        const char *s = archive_error_string(m_a.get());
        fail(!m_below.error().isEmpty() ? m_below.error()
                                        : s ? QString::fromLocal8Bit(s) : QStringLiteral("damaged compressed data"));
    }

    Layer &m_below;
    ArchivePtr m_a;
    bool m_ok = false;
};

// The compression layers of a compressed archive, outermost first, and the file below
// them. The archive inside is read from the innermost layer; once it ends, the rest is
// read too (drain), so that every layer's checks at its end are verified even where
// the archive inside ends earlier (tar pads its end to whole records).
class Layers {
public:
    explicit Layers(const QString &path) : m_file(path) {}

    bool isOpen() const { return m_file.isOpen(); }
    // Unpacks every compression the data starts with, up to a depth; false when the
    // file is no compressed data at all.
    bool peel()
    {
        Layer *top = &m_file;
        for (int depth = 0; depth < 16; ++depth) {
            const Compression kind = compressionOf(top->peek(6));
            if (kind == Compression::None)
                break;
            if (kind == Compression::Gzip)
                m_layers.push_back(std::make_unique<GzipLayer>(*top));
            else if (kind == Compression::Xz)
                m_layers.push_back(std::make_unique<XzLayer>(*top));
            else
                m_layers.push_back(std::make_unique<FilterLayer>(*top, kind));
            top = m_layers.back().get();
        }
        return !m_layers.empty();
    }
    Layer &top() { return m_layers.empty() ? static_cast<Layer &>(m_file) : *m_layers.back(); }
    // The reason of the lowest layer that failed; empty when none did.
    QString failure() const
    {
        if (!m_file.error().isEmpty())
            return m_file.error();
        for (const auto &l : m_layers)
            if (!l->error().isEmpty())
                return l->error();
        return {};
    }
    qint64 consumed() const { return m_file.consumed(); }

    // Reads to the end of every layer. False, with the reason, on damage or on more
    // than `maxBytes` unpacked after the archive's end.
    bool drain(qint64 maxBytes, QString *error)
    {
        la_ssize_t n;
        qint64 after = 0;
        const char *data = nullptr;
        while ((n = top().read(&data)) > 0)
            if ((after += n) > maxBytes) {
                *error = QStringLiteral("more data after the end of the archive");
                return false;
            }
        if (n < 0)
            *error = failure();
        return n == 0;
    }

private:
    FileLayer m_file;
    std::vector<std::unique_ptr<Layer>> m_layers;
};

// What an archive file starts with says which kind of archive it is, even where it is
// cut or damaged further on.
bool knownArchiveStart(const QByteArray &head)
{
    if (compressionOf(head) != Compression::None)
        return true;
    for (const QByteArray &magic : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x05\x06", 4), QByteArray("PK\x07\x08", 4),
                                    QByteArray("7z\xbc\xaf\x27\x1c", 6), QByteArray("Rar!\x1a\x07", 6)})
        if (head.startsWith(magic))
            return true;
    if (head.mid(257, 5) == "ustar")
        return true;
    // A tar header cut before its magic: a name, then the mode in octal digits.
    if (head.size() >= 108 && head[0] != '\0') {
        for (int i = 100; i < 106; ++i)
            if (!(head[i] == ' ' || (head[i] >= '0' && head[i] <= '7')))
                return false;
        return true;
    }
    return false;
}

// An archive open for reading: libarchive over the file, or over the innermost
// compression layer of a compressed one.
struct Opened {
    ArchivePtr a;
    std::unique_ptr<Layers> layers;  // for a compressed archive
    bool knownStart = false;         // its data starts as an archive this program knows
};

// Only the formats players meet, and only filters built into the library: nothing
// here may start another program to read an archive.
ArchivePtr newReader()
{
    ArchivePtr a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_lzma(a.get());
    archive_read_support_filter_zstd(a.get());
    archive_read_support_filter_lz4(a.get());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_empty(a.get());
    return a;
}

// Opens `path`; on failure `opened.a` is null and `error` says why.
Opened openArchive(const QString &path, QString *error)
{
    Opened o;
    auto layers = std::make_unique<Layers>(path);
    if (!layers->isOpen()) {
        *error = QStringLiteral("cannot open the file");
        return o;
    }
    const bool compressed = volumesOf(path).size() == 1 && layers->peel();
    o.knownStart = knownArchiveStart(layers->top().peek(512));
    ArchivePtr a = newReader();
    if (compressed) {
        // Each layer is unpacked here, where its checks are verified.
        o.layers = std::move(layers);
        if (archive_read_open(a.get(), &o.layers->top(), nullptr, Layer::readCallback, nullptr) != ARCHIVE_OK) {
            const QString failure = o.layers->failure();
            *error = !failure.isEmpty() ? failure : QString::fromLocal8Bit(archive_error_string(a.get()));
            return o;
        }
        o.a = std::move(a);
        return o;
    }
    layers.reset();
    // A rar in volumes ("name.part1.rar", "name.part2.rar", ...) is read from its first
    // part through the last one beside it.
    QList<QByteArray> parts;
    for (const QString &part : volumesOf(path))
        parts.append(QFile::encodeName(part));
    std::vector<const char *> names;
    for (const QByteArray &p : parts)
        names.push_back(p.constData());
    names.push_back(nullptr);
    if (archive_read_open_filenames(a.get(), names.data(), 256 * 1024) != ARCHIVE_OK) {
        *error = QString::fromLocal8Bit(archive_error_string(a.get()));
        return o;
    }
    o.a = std::move(a);
    return o;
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

// libarchive's words for a feature of a known format that it lacks: a compression
// method, a filter, a kind of entry.
bool looksUnsupported(const QString &message)
{
    return message.contains(QLatin1String("unsupported"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("not supported"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("unknown codec"), Qt::CaseInsensitive);
}

// An error while reading, after `where` (an entry path, or empty at the start): a
// password question, a compression this program lacks, a file that is no archive at
// all, or damage. Damage found by a compression layer is damage whatever the archive
// inside made of it.
ReadResult readFailure(archive *a, const Opened &o, const QString &where)
{
    const QString layerFailure = o.layers ? o.layers->failure() : QString();
    const QString message = !layerFailure.isEmpty() ? layerFailure : errorOf(a);
    const QString detail = where.isEmpty() ? message : where + QStringLiteral(": ") + message;
    if (layerFailure.isEmpty()) {
        if (looksLikePassword(message) || archive_read_has_encrypted_entries(a) > 0)
            return {ReadError::Password, message};
        if (looksUnsupported(message))
            return {ReadError::Unsupported, detail};
        if (!o.knownStart && message.contains(QLatin1String("Unrecognized archive format"), Qt::CaseInsensitive))
            return {ReadError::NotArchive, message};
    }
    return {ReadError::Damaged, detail.isEmpty() ? QStringLiteral("the archive ends early") : detail};
}

// A failure while reading the data of `entry`.
ReadResult entryFailure(archive *a, const Opened &o, const Entry &entry) { return readFailure(a, o, entry.path); }

// A failure to read the next header, after the entry `previous` (empty at the start).
ReadResult headerFailure(archive *a, const Opened &o, const QString &previous)
{
    return readFailure(a, o, previous.isEmpty() ? QString() : QStringLiteral("after ") + previous);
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
qint64 bytesRead(const Opened &o) { return o.layers ? o.layers->consumed() : archive_filter_bytes(o.a.get(), -1); }

QString sizeText(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 0) + QStringLiteral(" MB"); }

// The data of the entry just read (`e`) into `sink`, checked against its stated size
// and the limits; `written` counts the bytes really unpacked so far.
ReadResult readEntryData(const Opened &o, archive_entry *e, const Entry &entry, const Source::Sink &sink,
                         const Limits &limits, qint64 &written, const Progress &progress, qint64 total)
{
    archive *a = o.a.get();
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
            return entryFailure(a, o, entry);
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
        if (progress && !progress(bytesRead(o), total))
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
    const Opened o = openArchive(m_path, &error);
    if (!o.a) {
        if (!QFileInfo(m_path).isReadable())
            return {ReadError::NotFound, error};
        if (o.layers && !o.layers->failure().isEmpty())
            return {ReadError::Damaged, error};
        return {o.knownStart ? ReadError::Damaged : ReadError::NotArchive, error};
    }
    archive *a = o.a.get();
    const qint64 total = info.size();
    qint64 unpacked = 0, written = 0;
    archive_entry *e = nullptr;
    QString previous;  // the path of the entry before
    for (int index = 0;; ++index) {
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF)
            break;
        // A warning here is a header that did not add up (a checksum, a size, a name
        // field), or a damaged tar header skipped to find the next one: what follows
        // is not what the author packed.
        if (r != ARCHIVE_OK)
            return headerFailure(a, o, previous);
        if (index >= m_limits.maxEntries)
            return {ReadError::TooMany, QString::number(m_limits.maxEntries)};
        Entry entry = entryOf(a, e, index);
        previous = entry.path;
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
            const ReadResult data = readEntryData(o, e, entry, prefetch->sink, m_limits, written, progress, total);
            if (!data.ok())
                return data;
        }
        if (progress && !progress(bytesRead(o), total))
            return {ReadError::Cancelled, {}};
    }
    // Every compression layer to its end, where its last checks are.
    if (o.layers && !o.layers->drain(16 << 20, &error))
        return {ReadError::Damaged, previous.isEmpty() ? error : QStringLiteral("after ") + previous + QStringLiteral(": ") + error};
    if (archive_read_has_encrypted_entries(a) > 0) {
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
    const Opened o = openArchive(m_path, &error);
    if (!o.a)
        return {QFileInfo(m_path).isReadable() ? ReadError::Damaged : ReadError::NotFound, error};
    archive *a = o.a.get();
    const qint64 total = QFileInfo(m_path).size();
    qint64 written = 0;
    int left = wanted.size();
    archive_entry *e = nullptr;
    QString previous;
    for (int index = 0; left > 0; ++index) {
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF)
            return {ReadError::Damaged, QStringLiteral("entries are missing on the second reading")};
        if (r != ARCHIVE_OK)
            return headerFailure(a, o, previous);
        previous = entryPath(a, e);
        if (!wanted.contains(index))
            continue;
        --left;
        const Entry entry = entryOf(a, e, index);
        if (entry.kind != EntryKind::File)
            return {ReadError::Damaged, entry.path};
        if (entry.encrypted)
            return {ReadError::Password, entry.path};
        const ReadResult data = readEntryData(o, e, entry, sink, m_limits, written, progress, total);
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
