#include "wave_player.h"

#include "platform/files.h"
#include "sound_output.h"
#include "sound_stream.h"

#include <QBuffer>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::audio {

// A note for the worker: the sound to play next, or none.
struct PlayRequest {
    enum Kind { File, Memory, Stop } kind = Stop;
    QString path;
    QByteArray wave;  // shares the caller's image; safe to read from the worker
};

struct PlayerMailbox {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<PlayRequest> next;
    bool quit = false;
    bool ended = false;            // the worker has returned
    WavePlayer *player = nullptr;  // what its signals come from; nullptr once it is gone
    std::function<void()> wakeUp;  // the playing sound's, while there is one

    // Leaves a note for the worker; a note not yet taken is replaced, and the sound that
    // plays ends at once.
    void post(PlayRequest request)
    {
        {
            std::lock_guard guard(lock);
            next = std::move(request);
            if (wakeUp)
                wakeUp();
        }
        changed.notify_all();
    }

    // Emits `signal` of the player on the player's own thread, if the player is still there.
    void notify(void (WavePlayer::*signal)())
    {
        std::lock_guard guard(lock);
        if (player)
            QMetaObject::invokeMethod(player, [p = player, signal] { (p->*signal)(); }, Qt::QueuedConnection);
    }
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

void play(PlayerMailbox &box, const PlayRequest &request);

// The worker: takes the newest note and plays it, until the player goes.
void work(const std::shared_ptr<PlayerMailbox> &box)
{
    for (;;) {
        PlayRequest request;
        {
            std::unique_lock guard(box->lock);
            box->changed.wait(guard, [&] { return box->quit || box->next; });
            if (box->quit)
                break;
            request = std::move(*box->next);
            box->next.reset();
        }
        if (request.kind != PlayRequest::Stop) {
            play(*box, request);
            box->notify(&WavePlayer::finished);
        }
    }
    std::lock_guard guard(box->lock);
    box->ended = true;
    box->changed.notify_all();
}

void play(PlayerMailbox &box, const PlayRequest &request)
{
    std::unique_ptr<QIODevice> source;
    if (request.kind == PlayRequest::File) {
        // The name is matched to the disk's letter case here, off the window's thread:
        // a look-up in a slow or hung folder must not hold the window.
        source = openRegular(fs::resolve(request.path));
    } else {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(request.wave);
        buffer->open(QIODevice::ReadOnly);
        source = std::move(buffer);
    }
    std::unique_ptr<SoundStream> stream = SoundStream::open(std::move(source));
    if (!stream)
        return;
    SoundOutputHooks hooks;
    hooks.stopNow = [&box] {
        std::lock_guard guard(box.lock);
        return box.quit || box.next.has_value();
    };
    hooks.firstSamples = [&box] { box.notify(&WavePlayer::samplesHanded); };
    hooks.wakeUp = [&box](std::function<void()> wake) {
        std::lock_guard guard(box.lock);
        box.wakeUp = std::move(wake);
    };
    playToServer(*stream, hooks);
}

}  // namespace

WavePlayer::WavePlayer(QObject *parent) : QObject(parent), m_mailbox(std::make_shared<PlayerMailbox>())
{
    m_mailbox->player = this;
    m_worker = std::thread(work, m_mailbox);
}

WavePlayer::~WavePlayer()
{
    std::unique_lock guard(m_mailbox->lock);
    m_mailbox->quit = true;
    m_mailbox->player = nullptr;
    if (m_mailbox->wakeUp)
        m_mailbox->wakeUp();
    m_mailbox->changed.notify_all();
    // Every wait on the audio server is short (a tenth of a second at most), so the
    // worker ends at once; only a disk that does not answer can hold it, and then the
    // program's end does not wait for it.
    if (m_mailbox->changed.wait_for(guard, std::chrono::seconds(2), [this] { return m_mailbox->ended; })) {
        guard.unlock();
        m_worker.join();
    } else {
        guard.unlock();
        m_worker.detach();
    }
}

void WavePlayer::playFile(const QString &path) { m_mailbox->post({PlayRequest::File, path, {}}); }

void WavePlayer::playMemory(const QByteArray &wave) { m_mailbox->post({PlayRequest::Memory, {}, wave}); }

void WavePlayer::stop() { m_mailbox->post({PlayRequest::Stop, {}, {}}); }

}  // namespace kt::audio
