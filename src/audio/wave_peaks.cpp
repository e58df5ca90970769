/*
 * Reduces a sound file to the lowest and highest sample in each of `columns` equal stretches of
 * time, with all channels merged. It decodes in blocks, so memory does not grow with the sound's
 * length. On failure only the error text is set.
 */
#include "audio/wave_peaks.h"

#include "platform/files.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace kt::audio {

WavePeaks readWavePeaks(const QString &path, int columns)
{
    WavePeaks w;
    if (!fs::isFile(path)) {
        w.error = QStringLiteral("%1 is missing").arg(path);
        return w;
    }
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(fs::resolve(path)).constData(), SFM_READ, &info);
    if (!file) {
        w.error = QStringLiteral("%1 is no sound that can be read (%2)").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
        return w;
    }
    // Rules out division by zero below and bounds the buffer: 64 channels need 262144 floats.
    if (info.channels <= 0 || info.channels > 64 || info.samplerate <= 0 || info.frames <= 0) {
        sf_close(file);
        w.error = QStringLiteral("%1 holds no samples").arg(path);
        return w;
    }
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    w.seconds = double(info.frames) / info.samplerate;
    // Starting at zero keeps low <= 0 <= high, and a column no frame falls into stays flat.
    w.low.fill(0.0f, columns);
    w.high.fill(0.0f, columns);
    std::vector<float> buffer(size_t(4096) * info.channels);
    sf_count_t frame = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, buffer.data(), 4096);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i, ++frame) {
            // Of 1000 frames in 200 columns, frame 499 lands in column 99. The cap holds if more
            // frames decode than the header claims.
            const int column = int(std::min<qint64>(columns - 1, frame * columns / info.frames));
            for (int c = 0; c < info.channels; ++c) {
                const float v = std::clamp(buffer[size_t(i * info.channels + c)], -1.0f, 1.0f);
                w.low[column] = std::min(w.low[column], v);
                w.high[column] = std::max(w.high[column], v);
            }
        }
    }
    sf_close(file);
    return w;
}

}  // namespace kt::audio
