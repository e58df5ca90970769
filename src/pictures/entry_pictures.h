#pragma once
// The pictures room draws the small pictures beside the entries of the selectors'
// lists: a set's model drawn as the Preview draws it first (the idle sequence's first
// frame, the three-quarter view, framed on the model's body), the set's own
// preview.png, preview.jpg or preview.webp when it ships one, and a sound's waveform.
// It uses the render, audio and model rooms and QtGui, never a widget.
//
// The pictures are drawn on a worker thread of their own, with an OpenGL context of
// its own, and kept twice: in memory for the run and as files in a hidden cache folder
// in the program folder ({P}.thumbnails/), named by a hash of the file's path, length
// and time (and those of its textures companion and the set's own picture), the
// picture's size and the drawing's version. The folder is bounded by the bytes its
// files hold, oldest out first; a cache file that cannot be read, or that belongs to
// another key, is drawn again. A start whose pictures are all cached reads no model.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace kt::pictures {

enum class PictureKind { Model, Sound };

// The picture's size in logical pixels; it is drawn at the screen's pixel ratio.
inline constexpr QSize kPictureSize(64, 48);
// The cache folder's name inside the program folder.
inline const QString kCacheFolderName = QStringLiteral(".thumbnails");
inline constexpr qint64 kDefaultCacheBytes = 128ll * 1024 * 1024;

struct EntryPicture {
    QImage image;      // at the pixel size asked for; null while it is drawn or when it cannot be
    QString problem;   // why the file has no picture, in words
    bool ready = false;
};

class EntryPictures : public QObject {
    Q_OBJECT
public:
    // `cacheFolder`: where the cache files go (made when the first one is written).
    explicit EntryPictures(const QString &cacheFolder, QObject *parent = nullptr);
    ~EntryPictures() override;

    // The picture known for `id` (a name the caller gives the entry's file); when there
    // is none yet the worker is asked to find the file (`whereIs` runs on the worker and
    // gives its path) and draw it, and pictureReady(id) follows. `ahead`: the entry is
    // not on screen yet, so it waits behind those that are. The newest request on screen
    // is drawn first.
    EntryPicture picture(const QString &id, PictureKind kind, QSize pixelSize, std::function<QString()> whereIs,
                         bool ahead = false);

    void setCacheLimit(qint64 bytes);
    qint64 cacheLimit() const;
    // Bytes the cache files hold, as last counted by the worker (-1: not counted yet).
    qint64 cacheBytes() const { return m_cacheBytes; }
    // Counts the cache files' bytes again on the worker; cacheBytesChanged follows.
    void countCache();
    // Removes every cache file and forgets the pictures in memory; cacheBytesChanged(0)
    // follows once the files are gone.
    void emptyCache();
    QString cacheFolder() const;
    // Another cache folder (the program folder became known); the pictures in memory
    // are forgotten and the new folder counted.
    void setCacheFolder(const QString &folder);

    // Files (models and sounds) the worker read to draw pictures so far.
    int filesRead() const;
    // Requests waiting for the worker or being drawn.
    int pending() const { return int(m_pending.size()); }

signals:
    void pictureReady(const QString &id);
    void cacheBytesChanged(qint64 bytes);

private:
    struct Worker;
    void start();
    void arrived(const QString &memoryKey, const QString &id, const EntryPicture &picture);
    std::unique_ptr<Worker> m_worker;
    QHash<QString, EntryPicture> m_known;  // by id, kind and size
    qint64 m_knownBytes = 0;
    QHash<QString, bool> m_pending;
    qint64 m_cacheBytes = -1;
    QString m_folder;
};

}  // namespace kt::pictures
