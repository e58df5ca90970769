#include "sound_output.h"

#include "sound_stream.h"

#include <QByteArray>

#include <pulse/pulseaudio.h>

#include <chrono>

namespace kt::audio {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long the server may take to accept the connection and the stream.
constexpr auto kAnswerTime = 3s;
// What the server holds of a sound ahead of the loudspeaker, and what this thread keeps
// decoded beyond it: together they carry a sound through half a second of a machine so
// busy that neither the server nor this thread gets the processor.
constexpr int kServerMs = 300;
constexpr int kAheadMs = 250;
// Silence after the last sample: it carries the sound's end through the buffers
// between the stream and the loudspeaker before the stream is closed.
constexpr int kTailMs = 200;
// The longest single wait; `stopNow` is asked at least this often.
constexpr int kPollUs = 100000;

// Everything one sound holds on the server side, let go in the right order.
struct Connection {
    pa_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;

    ~Connection()
    {
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_mainloop_free(loop);
    }
};

// Waits for the server's next word or `kPollUs`; false when the loop has ended.
bool step(pa_mainloop *loop)
{
    if (pa_mainloop_prepare(loop, kPollUs) < 0 || pa_mainloop_poll(loop) < 0)
        return false;
    return pa_mainloop_dispatch(loop) >= 0;
}

}  // namespace

Played playToServer(SoundStream &stream, const SoundOutputHooks &hooks)
{
    Connection c;
    c.loop = pa_mainloop_new();
    if (!c.loop)
        return Played::Failed;
    pa_mainloop *loop = c.loop;
    hooks.wakeUp([loop] { pa_mainloop_wakeup(loop); });
    struct Unhook {
        const SoundOutputHooks &hooks;
        ~Unhook() { hooks.wakeUp(nullptr); }
    } unhook{hooks};

    c.context = pa_context_new(pa_mainloop_get_api(c.loop), "VTM Kitrack");
    if (!c.context || pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return Played::NoServer;
    const Clock::time_point connectBy = Clock::now() + kAnswerTime;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(c.context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state) || Clock::now() > connectBy)
            return Played::NoServer;
        if (hooks.stopNow())
            return Played::CutOff;
        if (!step(c.loop))
            return Played::Failed;
    }

    const PcmFormat format = stream.format();
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16NE;
    sampleFormat.rate = uint32_t(format.sampleRate());
    sampleFormat.channels = uint8_t(format.channelCount());
    pa_channel_map map;
    pa_channel_map_init_auto(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
    c.stream = pa_stream_new(c.context, "Preview", &sampleFormat, &map);
    if (!c.stream)
        return Played::Failed;
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(format.bytesForDuration(kServerMs * 1000));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    if (pa_stream_connect_playback(c.stream, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
        return Played::Failed;
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(c.stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            return Played::Failed;
        if (Clock::now() > connectBy)
            return Played::NoServer;
        if (hooks.stopNow())
            return Played::CutOff;
        if (!step(c.loop))
            return Played::Failed;
    }

    // Decoded ahead of what the server took; topped up before every wait.
    const qint64 frameBytes = format.bytesPerFrame();
    const qint64 aheadBytes = format.bytesForDuration(kAheadMs * 1000);
    QByteArray ahead;
    bool tailed = false;
    bool first = true;
    bool drained = false;
    pa_operation *drain = nullptr;
    // A server that stops taking samples for longer than the sound itself lasts, and
    // then some, has stalled: the sound is given up.
    const qint64 soundMs = format.sampleRate() > 0 ? stream.frames() * 1000 / format.sampleRate() : 0;
    const Clock::time_point playBy = Clock::now() + std::chrono::milliseconds(soundMs) + 2 * kAnswerTime;
    Played result = Played::Whole;
    while (!drained) {
        if (hooks.stopNow()) {
            result = Played::CutOff;
            break;
        }
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(c.stream)) || Clock::now() > playBy) {
            result = Played::Failed;
            break;
        }
        const qint64 writable = qint64(pa_stream_writable_size(c.stream));
        while (!stream.atEnd() && ahead.size() < writable + aheadBytes) {
            const QByteArray more = stream.read(std::max<qint64>(writable + aheadBytes - ahead.size(), frameBytes));
            if (more.isEmpty())
                break;
            ahead += more;
        }
        if (stream.atEnd() && !tailed) {
            ahead.append(QByteArray(format.bytesForDuration(kTailMs * 1000), '\0'));
            tailed = true;
        }
        const qint64 n = std::min<qint64>(writable, ahead.size()) / frameBytes * frameBytes;
        if (n > 0) {
            if (pa_stream_write(c.stream, ahead.constData(), size_t(n), nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                result = Played::Failed;
                break;
            }
            ahead.remove(0, n);
            if (first) {
                first = false;
                hooks.firstSamples();
            }
        }
        if (!drain && stream.atEnd() && ahead.isEmpty()) {
            // Played to its end even when it is shorter than what the server waits for
            // before it starts a stream.
            drain = pa_stream_drain(c.stream, [](pa_stream *, int, void *done) { *static_cast<bool *>(done) = true; },
                                    &drained);
            if (!drain) {
                result = Played::Failed;
                break;
            }
        }
        if (!step(c.loop)) {
            result = Played::Failed;
            break;
        }
    }
    if (drain) {
        if (pa_operation_get_state(drain) == PA_OPERATION_RUNNING)
            pa_operation_cancel(drain);
        pa_operation_unref(drain);
    }
    return result;
}

}  // namespace kt::audio
