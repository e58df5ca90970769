#include "wave_player.h"

#include "platform/files.h"
#include "sound_output.h"
#include "sound_stream.h"

#include <QBuffer>
#include <QFile>

#include <condition_variable>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::ui {

struct WavePlayer::Request {
    enum Kind { File, Memory, Stop } kind = Stop;
    QString path;
    QByteArray wave;  // shares the caller's image; safe to read from the worker
};

struct WavePlayer::Mailbox {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<Request> next;
    bool quit = false;
    std::function<void()> wakeUp;  // the playing sound's, while there is one
};

namespace {

// The file at `path` when it is a regular file, opened for reading; nullptr for a pipe,
// a device or a socket, which are never opened for reading at all (a pipe would wait for
// a writer), and for anything that cannot be opened.
std::unique_ptr<QIODevice> openRegular(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st{};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // Whatever was put there since, opening does not wait, and it must still be a file.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_RDONLY) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

}  // namespace

WavePlayer::WavePlayer(QObject *parent) : QObject(parent), m_mailbox(std::make_shared<Mailbox>())
{
    m_worker = std::thread([this] { work(); });
}

WavePlayer::~WavePlayer()
{
    {
        std::lock_guard guard(m_mailbox->lock);
        m_mailbox->quit = true;
        if (m_mailbox->wakeUp)
            m_mailbox->wakeUp();
    }
    m_mailbox->changed.notify_all();
    // Every wait of the worker is short (a tenth of a second at most): it ends at once.
    m_worker.join();
}

void WavePlayer::playFile(const QString &path)
{
    post({Request::File, fs::resolve(path), {}});
}

void WavePlayer::playMemory(const QByteArray &wave)
{
    post({Request::Memory, {}, wave});
}

void WavePlayer::stop() { post({Request::Stop, {}, {}}); }

void WavePlayer::post(Request request)
{
    {
        std::lock_guard guard(m_mailbox->lock);
        m_mailbox->next = std::move(request);  // a note not yet taken is replaced
        if (m_mailbox->wakeUp)
            m_mailbox->wakeUp();  // the playing sound ends at once
    }
    m_mailbox->changed.notify_all();
}

void WavePlayer::work()
{
    for (;;) {
        Request request;
        {
            std::unique_lock guard(m_mailbox->lock);
            m_mailbox->changed.wait(guard, [this] { return m_mailbox->quit || m_mailbox->next; });
            if (m_mailbox->quit)
                return;
            request = std::move(*m_mailbox->next);
            m_mailbox->next.reset();
        }
        if (request.kind != Request::Stop) {
            play(request);
            QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
        }
    }
}

void WavePlayer::play(const Request &request)
{
    std::unique_ptr<QIODevice> source;
    if (request.kind == Request::File) {
        source = openRegular(request.path);
    } else {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(request.wave);
        buffer->open(QIODevice::ReadOnly);
        source = std::move(buffer);
    }
    std::unique_ptr<SoundStream> stream = SoundStream::open(std::move(source));
    if (!stream)
        return;
    Mailbox &box = *m_mailbox;
    SoundOutputHooks hooks;
    hooks.stopNow = [&box] {
        std::lock_guard guard(box.lock);
        return box.quit || box.next.has_value();
    };
    hooks.firstSamples = [this] { QMetaObject::invokeMethod(this, [this] { emit samplesHanded(); }, Qt::QueuedConnection); };
    hooks.wakeUp = [&box](std::function<void()> wake) {
        std::lock_guard guard(box.lock);
        box.wakeUp = std::move(wake);
    };
    playToServer(*stream, hooks);
    stream.reset();  // the decoder, its buffers and the file go with the sound
}

}  // namespace kt::ui
