#pragma once
// A sound as the peaks of a waveform picture: decoded with libsndfile and reduced to the
// lowest and highest sample of each column. It reads the whole file, so callers run it
// on a worker (any thread will do).

#include <QList>
#include <QString>

namespace kt::audio {

struct WavePeaks {
    QList<float> low, high;  // per column, -1..1
    double seconds = 0;
    QString error;           // why there is no waveform, in words
};

// Reads the sound at `path` and reduces it to `columns` peaks.
WavePeaks readWavePeaks(const QString &path, int columns);

}  // namespace kt::audio
