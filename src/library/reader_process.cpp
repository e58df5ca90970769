#include "reader_process.h"

#include "plan.h"

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QMap>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace kt::library {

namespace {

const char *const kReaderArg = "--kitrack-reader";
constexpr int kPipeBytes = 1 << 20;  // the system's most for a pipe, unless raised

bool g_available = false;
ReaderLimits g_limits;
QByteArray g_fault;  // tests: what the reader is to do wrong

// Messages from the reader: one kind byte, a 32-bit length, the payload.
enum Kind : char {
    KEntry = 'E',     // an entry of the list
    KBegin = 'B',     // data of an entry begins: its index
    KData = 'D',      // offset, bytes
    KEnd = 'F',       // length
    KProgress = 'P',  // done, total
    KResult = 'R',    // error, detail: the last message
};

// ------------------------------------------------------------------ the reader's side

// Writes the pieces, in one call where the pipe takes them all.
bool writeAll(int fd, iovec *pieces, int count)
{
    while (count > 0) {
        const ssize_t n = ::writev(fd, pieces, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        size_t left = size_t(n);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char *>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return true;
}

bool send(Kind kind, const QByteArray &payload, const char *extra = nullptr, qint64 extraSize = 0)
{
    char head[5];
    head[0] = kind;
    const quint32 length = quint32(payload.size() + extraSize);
    std::memcpy(head + 1, &length, 4);
    iovec pieces[3] = {{head, 5},
                       {const_cast<char *>(payload.constData()), size_t(payload.size())},
                       {const_cast<char *>(extra), size_t(extraSize)}};
    return writeAll(1, pieces, extraSize > 0 ? 3 : 2);
}

template <typename... T>
QByteArray pack(const T &...values)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    (s << ... << values);
    return b;
}

QByteArray entryBytes(const Entry &e)
{
    return pack(qint32(e.index), e.path, qint32(e.kind), e.size, e.mtime, qint64(e.mtimeNsec), e.encrypted);
}

bool readStdin(QByteArray &out)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, n);
    }
}

[[noreturn]] void readerMain(const QByteArray &mode, const QString &path, const QByteArray &limitsArg,
                             const QByteArray &fault)
{
    ::signal(SIGPIPE, SIG_DFL);
    Limits limits;
    {
        const QList<QByteArray> parts = limitsArg.split(',');
        if (parts.size() == 3) {
            limits.maxFileBytes = parts[0].toLongLong();
            limits.maxTotalBytes = parts[1].toLongLong();
            limits.maxEntries = parts[2].toInt();
        }
    }
    limits.ownProcess = false;

    // Tests: a reader that misbehaves as a hostile archive can make it.
    if (fault == "hog") {
        for (;;) {
            char *p = static_cast<char *>(std::malloc(16 << 20));
            if (!p)
                std::abort();
            std::memset(p, 1, 16 << 20);
        }
    }
    if (fault == "hang")
        for (;;)
            ::pause();
    if (fault == "crash")
        std::abort();

    const Progress progress = [](qint64 done, qint64 total) { return send(KProgress, pack(done, total)); };
    ReadResult r;
    const auto dataSink = [](Source::Sink &sink) {
        sink.block = [](const char *data, qint64 size, qint64 offset) { return send(KData, pack(offset), data, size); };
        sink.end = [](const Entry &, qint64 length) { return send(KEnd, pack(length)); };
    };
    if (mode == "list" || mode == "list-once") {
        // Entries whose data follows are sent first, the others once all are listed.
        QSet<int> sent;
        Source::Prefetch once;
        once.want = isCandidate;
        dataSink(once.sink);
        once.sink.begin = [&sent](const Entry &e) {
            sent.insert(e.index);
            return send(KEntry, entryBytes(e)) && send(KBegin, pack(qint32(e.index)));
        };
        Source source(path, limits);
        QList<Entry> entries;
        r = source.list(entries, progress, mode == "list-once" ? &once : nullptr);
        for (const Entry &e : std::as_const(entries))
            if (!sent.contains(e.index) && !send(KEntry, entryBytes(e)))
                std::_Exit(3);
    } else {
        QByteArray input;
        QSet<int> wanted;
        if (readStdin(input)) {
            QDataStream s(input);
            QList<qint32> list;
            s >> list;
            for (qint32 i : std::as_const(list))
                wanted.insert(i);
        }
        Source source(path, limits);
        Source::Sink sink;
        sink.begin = [](const Entry &e) { return send(KBegin, pack(qint32(e.index))); };
        dataSink(sink);
        r = source.extract(wanted, sink, progress);
    }
    send(KResult, pack(qint32(r.error), r.detail));
    std::_Exit(0);
}

// ------------------------------------------------------------------ the parent's side

QByteArray ownExecutable()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

qint64 nowMs()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class Reader {
public:
    ~Reader() { stop(); }

    // Starts the reader; `input` goes to its standard input.
    bool start(const QByteArray &mode, const QString &path, const Limits &limits, const QByteArray &input,
               QString *error)
    {
        const QByteArray exe = ownExecutable();
        int out[2], in[2];
        if (exe.isEmpty() || ::pipe2(out, O_CLOEXEC) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // A pipe that holds several blocks of data, so that the reader goes on
        // unpacking while the files are written, and each side wakes the other
        // rarely; the system's default of 64 KiB holds less than one block.
        ::fcntl(out[0], F_SETPIPE_SZ, kPipeBytes);
        // A socket for the orders, so that a reader gone already is an error, not SIGPIPE.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(out[0]);
            ::close(out[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const QByteArray p = QFile::encodeName(path);
        const QByteArray lim = QByteArray::number(limits.maxFileBytes) + ',' + QByteArray::number(limits.maxTotalBytes) +
                               ',' + QByteArray::number(limits.maxEntries);
        const QByteArray mem = QByteArray::number(g_limits.memoryBytes), cpu = QByteArray::number(g_limits.cpuSeconds);
        const char *argv[] = {exe.constData(), kReaderArg, mode.constData(), p.constData(), lim.constData(),
                              mem.constData(), cpu.constData(), g_fault.isEmpty() ? "-" : g_fault.constData(), nullptr};
        // The program's own file through /proc, which still runs it after an update
        // replaced the file under this name. The reader takes the nice value of the
        // thread that starts it: started from a worker, it gives way to the window too.
        const int rc = ::posix_spawn(&m_pid, "/proc/self/exe", &actions, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_fd = out[0];
        if (rc != 0) {
            m_pid = -1;
            ::close(in[1]);
            *error = QString::fromLocal8Bit(std::strerror(rc));
            return false;
        }
        // The input is small (a list of entry numbers): written at once, then closed.
        bool ok = true;
        for (qsizetype at = 0; ok && at < input.size();) {
            const ssize_t n = ::send(in[1], input.constData() + at, size_t(input.size() - at), MSG_NOSIGNAL);
            ok = n > 0 || (n < 0 && errno == EINTR);
            at += std::max<ssize_t>(n, 0);
        }
        ::close(in[1]);
        if (!ok) {
            *error = QStringLiteral("the reader did not take its orders");
            return false;
        }
        m_lastWord = nowMs();
        return true;
    }

    // The next message; false when the reader ended, failed or fell silent (why()).
    bool next(char *kind, QByteArray *payload)
    {
        char head[5];
        if (!readExactly(head, 5))
            return false;
        quint32 length = 0;
        std::memcpy(&length, head + 1, 4);
        if (length > (64u << 20)) {
            m_why = QStringLiteral("the reader sent nonsense");
            return false;
        }
        payload->resize(qsizetype(length));
        if (!readExactly(payload->data(), length))
            return false;
        *kind = head[0];
        return true;
    }

    // Why the reader gave no answer: how it ended.
    QString why()
    {
        if (!m_why.isEmpty())
            return m_why;
        const int status = reap();
        if (WIFSIGNALED(status)) {
            const int sig = WTERMSIG(status);
            if (sig == SIGXCPU || sig == SIGKILL)
                return QStringLiteral("reading it took longer than the reader may take");
            return QStringLiteral("the reader stopped with signal %1, %2, which a damaged or hostile archive can cause")
                .arg(sig)
                .arg(QString::fromLocal8Bit(::strsignal(sig)));
        }
        return QStringLiteral("the reader ended without an answer (exit code %1); it may have run out of memory")
            .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }

    void stop()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            reap();
        }
    }

private:
    bool readExactly(char *dst, quint32 size)
    {
        while (size > 0) {
            pollfd pfd{m_fd, POLLIN, 0};
            const qint64 left = m_lastWord + qint64(g_limits.silentSeconds) * 1000 - nowMs();
            if (left <= 0) {
                m_why = QStringLiteral("the reader gave no sign of progress for %1 seconds").arg(g_limits.silentSeconds);
                stop();
                return false;
            }
            const int pr = ::poll(&pfd, 1, int(std::min<qint64>(left, 100)));
            if (pr < 0 && errno != EINTR) {
                m_why = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            // While the reader is quiet the window still answers, and Cancel works.
            if (pr == 0 && m_progress && !m_progress(m_done, m_total)) {
                m_cancelled = true;
                stop();
                return false;
            }
            if (pr <= 0)
                continue;
            const ssize_t n = ::read(m_fd, dst, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_lastWord = nowMs();
            dst += n;
            size -= quint32(n);
        }
        return true;
    }

    int reap()
    {
        if (m_pid <= 0)
            return m_status;
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return m_status;
    }

public:
    Progress m_progress;
    qint64 m_done = 0, m_total = 0;
    bool m_cancelled = false;

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    int m_status = 0;
    qint64 m_lastWord = 0;
    QString m_why;
};

template <typename... T>
bool unpack(const QByteArray &b, T &...values)
{
    QDataStream s(b);
    (s >> ... >> values);
    return s.status() == QDataStream::Ok;
}

ReadResult unreadable(const QString &why) { return {ReadError::Unreadable, why}; }

// Handles the messages every pass shares: progress and the result. True when the
// message was one of those; `done` is set by the result.
bool common(char kind, const QByteArray &payload, const Progress &progress, Reader &reader, ReadResult *result,
            bool *done)
{
    if (kind == KProgress) {
        qint64 d = 0, t = 0;
        if (!unpack(payload, d, t))
            return true;
        reader.m_done = d;
        reader.m_total = t;
        if (progress && !progress(d, t)) {
            reader.stop();
            *result = {ReadError::Cancelled, {}};
            *done = true;
        }
        return true;
    }
    if (kind == KResult) {
        qint32 error = 0;
        QString detail;
        *result = unpack(payload, error, detail) && error >= 0 && error <= qint32(ReadError::Unsupported)
                      ? ReadResult{ReadError(error), detail}
                      : unreadable(QStringLiteral("the reader sent nonsense"));
        *done = true;
        return true;
    }
    return false;
}

// Hands the data messages of the reader to `sink`. The reader checks sizes and limits;
// what reaches the files is checked here again.
class Relay {
public:
    Relay(const Limits &limits, const Source::Sink &sink) : m_limits(limits), m_sink(sink) {}

    // False with `result` set when the message is wrong or the sink failed; `entry`
    // finds a listed entry by its index (nullptr: not one whose data may come).
    bool take(char kind, const QByteArray &payload, const std::function<const Entry *(int)> &entry, ReadResult *result)
    {
        if (kind == KBegin) {
            qint32 index = -1;
            m_current = unpack(payload, index) && !m_current ? entry(index) : nullptr;
            if (!m_current)
                return nonsense(result);
            if (!m_sink.begin(*m_current))
                return failed(result);
        } else if (kind == KData) {
            qint64 offset = -1;
            if (!m_current || payload.size() < 8 || !unpack(payload.left(8), offset) || offset < 0)
                return nonsense(result);
            const qint64 size = payload.size() - 8;
            m_total += size;
            if ((m_current->size >= 0 && offset + size > m_current->size) || offset + size > m_limits.maxFileBytes ||
                m_total > m_limits.maxTotalBytes) {
                *result = unreadable(QStringLiteral("the reader sent more than the archive states"));
                return false;
            }
            if (size > 0 && !m_sink.block(payload.constData() + 8, size, offset))
                return failed(result);
        } else if (kind == KEnd) {
            qint64 length = -1;
            if (!m_current || !unpack(payload, length) || length < 0 || length > m_limits.maxFileBytes)
                return nonsense(result);
            if (!m_sink.end(*m_current, length))
                return failed(result);
            m_current = nullptr;
        } else {
            return nonsense(result);
        }
        return true;
    }

private:
    static bool nonsense(ReadResult *result)
    {
        *result = unreadable(QStringLiteral("the reader sent nonsense"));
        return false;
    }
    bool failed(ReadResult *result)
    {
        *result = {ReadError::WriteFailed, m_current->path};
        return false;
    }

    const Limits &m_limits;
    const Source::Sink &m_sink;
    const Entry *m_current = nullptr;
    qint64 m_total = 0;
};

}  // namespace

void runReaderIfAsked(int argc, char **argv)
{
    if (argc == 8 && std::strcmp(argv[1], kReaderArg) == 0) {
        // The limits first, before anything of the archive is read.
        const rlim_t mem = rlim_t(std::strtoll(argv[5], nullptr, 10));
        const rlimit as{mem, mem};
        ::setrlimit(RLIMIT_AS, &as);
        const rlim_t cpu = rlim_t(std::strtoll(argv[6], nullptr, 10));
        const rlimit cpuLimit{cpu, cpu + 1};
        ::setrlimit(RLIMIT_CPU, &cpuLimit);
        // Entry names are converted through the locale: without one (this runs before
        // any application object sets it) names marked as UTF-8 that hold more than
        // ASCII come out empty.
        if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
            std::setlocale(LC_CTYPE, "");
        readerMain(argv[2], QFile::decodeName(argv[3]), argv[4], std::strcmp(argv[7], "-") == 0 ? QByteArray() : QByteArray(argv[7]));
    }
    g_available = true;
}

bool readerAvailable() { return g_available; }

void setReaderLimits(const ReaderLimits &limits) { g_limits = limits; }

void setReaderFault(const QByteArray &fault) { g_fault = fault; }

ReadResult listInReader(const QString &path, const Limits &limits, QList<Entry> &entries, const Progress &progress,
                        const Source::Prefetch *prefetch)
{
    Reader reader;
    reader.m_progress = progress;
    QString error;
    if (!reader.start(prefetch ? "list-once" : "list", path, limits, {}, &error))
        return unreadable(error);
    char kind = 0;
    QByteArray payload;
    ReadResult result;
    bool done = false;
    QMap<int, Entry> byIndex;
    const Source::Sink none;
    Relay relay(limits, prefetch ? prefetch->sink : none);
    const auto listed = [&byIndex, prefetch](int index) -> const Entry * {
        const auto it = byIndex.constFind(index);
        return prefetch && it != byIndex.constEnd() && prefetch->want(*it) ? &*it : nullptr;
    };
    while (!done) {
        if (!reader.next(&kind, &payload))
            return reader.m_cancelled ? ReadResult{ReadError::Cancelled, {}} : unreadable(reader.why());
        if (common(kind, payload, progress, reader, &result, &done))
            continue;
        if (kind != KEntry) {
            if (!relay.take(kind, payload, listed, &result))
                return result;
            continue;
        }
        Entry e;
        qint32 index = 0, entryKind = 0;
        qint64 nsec = 0;
        if (!unpack(payload, index, e.path, entryKind, e.size, e.mtime, nsec, e.encrypted) || entryKind < 0 ||
            entryKind > qint32(EntryKind::Special) || index < 0 || index >= limits.maxEntries || byIndex.contains(index))
            return unreadable(QStringLiteral("the reader sent nonsense"));
        e.index = index;
        e.kind = EntryKind(entryKind);
        e.mtimeNsec = long(nsec);
        splitEntryPath(e.path, &e.folders, &e.name);
        byIndex.insert(index, e);
    }
    if (!result.ok())
        return result;
    // Numbered from 0 without a gap, as the archive holds them.
    if (!byIndex.isEmpty() && byIndex.lastKey() != byIndex.size() - 1)
        return unreadable(QStringLiteral("the reader sent nonsense"));
    entries = byIndex.values();
    return result;
}

ReadResult extractInReader(const QString &path, const Limits &limits, const QList<Entry> &listed,
                           const QSet<int> &wanted, const Source::Sink &sink, const Progress &progress)
{
    QList<qint32> order(wanted.cbegin(), wanted.cend());
    std::sort(order.begin(), order.end());
    Reader reader;
    reader.m_progress = progress;
    QString error;
    if (!reader.start("extract", path, limits, pack(order), &error))
        return unreadable(error);
    char kind = 0;
    QByteArray payload;
    ReadResult result;
    bool done = false;
    Relay relay(limits, sink);
    const auto entry = [&listed, &wanted](int index) {
        return wanted.contains(index) && index < listed.size() ? &listed[index] : nullptr;
    };
    while (!done) {
        if (!reader.next(&kind, &payload))
            return reader.m_cancelled ? ReadResult{ReadError::Cancelled, {}} : unreadable(reader.why());
        if (common(kind, payload, progress, reader, &result, &done))
            continue;
        if (!relay.take(kind, payload, entry, &result))
            return result;
    }
    return result;
}

}  // namespace kt::library
