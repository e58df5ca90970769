/*
 * Makes the pictures shown for model and sound entries on one background thread, and keeps them
 * both in memory and as PNG files in a cache folder. A call to picture() answers from memory or
 * queues a job and returns an empty picture. The worker loop then loads the job's cache file or
 * draws it anew, and posts the result to arrived(), which stores it and announces it by id. A
 * mutex guards the queue and the request flags between the two threads, while the tally of cache
 * files belongs to the worker alone. The worker counts the folder before it takes a first job, so
 * trimming starts from a true total.
 */
#include "pictures/entry_pictures.h"

#include "audio/wave_peaks.h"
#include "catalogue/paths.h"
#include "model/model_file.h"
#include "platform/files.h"
#include "render/offscreen.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QSaveFile>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <utility>
#include <deque>

namespace kt::pictures {

namespace {

// Changes whenever the drawing changes, so older cache files are drawn again.
constexpr int kDrawingVersion = 1;
// Requests kept waiting at most: older ones (rows scrolled past) are dropped.
constexpr size_t kMaxWaiting = 200;
// Pictures kept in memory at most, by their pixels' bytes.
constexpr qint64 kMemoryBytes = 24ll * 1024 * 1024;

// Names of the text entries inside each cache PNG. Changing the first makes the files already on
// disk fail the key check in draw(), so they are drawn again.
const QString kKeyText = QStringLiteral("kitrack-key");
const QString kProblemText = QStringLiteral("kitrack-problem");

const QColor kWaveBackground(48, 52, 60);
const QColor kWaveLine(90, 96, 108);
const QColor kWaveColour(140, 210, 150);

// One request on its way to the worker. `memoryKey` and `id` travel back with the answer, for
// arrived() to file and announce it; `whereIs` is called on the worker's thread, so it must be fit
// to run there.
struct Job {
    QString memoryKey;
    QString id;
    PictureKind kind = PictureKind::Model;
    QSize size;
    std::function<QString()> whereIs;
};

// A file's state as text for the cache key: 1200 bytes changed at second 1700000000 give
// "1200:1700000000". A missing file gives "-", so its later appearance changes the key too.
QString stampOf(const std::optional<fs::FileFacts> &f)
{
    return f ? QStringLiteral("%1:%2").arg(f->length).arg(f->modifiedSeconds) : QStringLiteral("-");
}

// The path up to and including its last slash: "a/b/c.mdl" gives "a/b/". Without a slash the
// result is empty, and ownPicturesIn() then finds nothing.
QString folderOf(const QString &file)
{
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : file.left(slash + 1);
}

// The set's own pictures beside the model, in the order they are tried.
QStringList ownPicturesIn(const QString &folder)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    const QStringList names = fs::list(folder, fs::Filter::Normal);
    // The wanted names form the outer loop, so their order decides and not the folder's listing.
    // Letter case is ignored in matching, but the path keeps the spelling found on disk.
    for (const QString &wanted : setPictureNames())
        for (const QString &name : names)
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                out.append(folder + name);
    return out;
}

// The image scaled into the picture whole, centred on the Preview's background.
QImage fitted(const QImage &image, QSize size)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(render::kPreviewBackground);
    // An image of 200 x 100 for a picture of 100 x 100 becomes 100 x 50 and is drawn 25 pixels
    // down, with background above and below.
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    p.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    return out;
}

// Draws one column a pixel from the pairs of highest and lowest peak; `low` must be at least as
// long as `high`. With fewer peaks than pixels, the rest shows the middle line alone.
QImage waveform(const audio::WavePeaks &peaks, QSize size)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(kWaveBackground);
    QPainter p(&out);
    const float mid = float(size.height()) / 2;
    p.fillRect(QRectF(0, mid - 0.5f, size.width(), 1), kWaveLine);
    for (qsizetype x = 0; x < peaks.high.size() && x < size.width(); ++x) {
        // Scaling by mid - 1 keeps a pixel free at the edge: at height 64, a peak of 1.0 reaches y
        // = 1 and one of -1.0 reaches y = 63. Silence has no height, so the bar is made at least
        // one pixel tall.
        const float top = mid - peaks.high[x] * (mid - 1);
        const float bottom = mid - peaks.low[x] * (mid - 1);
        p.fillRect(QRectF(float(x), top, 1, qMax(1.0f, bottom - top)), kWaveColour);
    }
    return out;
}

}  // namespace


// ---------------------------------------------------------------- the worker

namespace {
class WorkerThread : public QThread {
public:
    // Must be set before the thread starts, since run() calls it unchecked.
    std::function<void()> work;

protected:
    void run() override { work(); }
};
}  // namespace

struct EntryPictures::Worker {
    EntryPictures *owner = nullptr;
    QString folder;  // ends with a separator
    WorkerThread thread;
    std::unique_ptr<render::WorkerCanvas> canvas;

    // Guards `nextFolder`, `waiting`, `stop`, `emptyAsked` and `counted`. `files`, `order` and
    // `total` need no lock, as they are touched on the worker's thread alone.
    QMutex mutex;
    QWaitCondition wake;
    QString nextFolder;  // set by the window's thread; the worker takes it next
    std::deque<Job> waiting;  // on screen first, the newest at the front
    bool stop = false;
    bool emptyAsked = false;
    std::atomic<qint64> limit{kDefaultCacheBytes};
    std::atomic<int> filesRead{0};

    // The cache files, kept by the worker: their bytes and the order they came in.
    bool counted = false;
    // Holds the same names as `order`, and `total` is the sum of its values; keep(), trim(),
    // count() and empty() change the three together.
    QHash<QString, qint64> files;
    std::deque<QString> order;  // oldest first
    qint64 total = 0;

    void run();
    void count();
    void empty();
    void keep(const QString &name, qint64 bytes);
    void trim();
    EntryPicture draw(const Job &job, render::OffscreenRenderer &renderer);
    void post(const Job &job, const EntryPicture &picture);
    void postBytes();
};

// The worker's loop. Each pass handles one thing, in a fixed order: stop, a new folder, emptying,
// counting, then a job. The renderer lives in the inner block so that it is destroyed before the
// canvas is finished.
void EntryPictures::Worker::run()
{
    {
        render::OffscreenRenderer renderer(canvas.get());
        for (;;) {
            Job job;
            {
                QMutexLocker lock(&mutex);
                // An uncounted folder also ends the wait, which is how the first pass comes to
                // count. The condition is tested again after each wake, because a wait may end
                // without cause.
                while (waiting.empty() && !stop && !emptyAsked && counted && nextFolder.isNull())
                    wake.wait(&mutex);
                if (stop)
                    break;
                // setCacheFolder() hands over a path ending in a slash, so a null string can stand
                // for no change. Jobs still waiting are drawn into the new folder.
                if (!nextFolder.isNull()) {
                    // Another cache folder: counted afresh.
                    folder = std::exchange(nextFolder, QString());
                    counted = false;
                }
                if (emptyAsked) {
                    emptyAsked = false;
                    lock.unlock();
                    empty();
                    continue;
                }
                if (!counted) {
                    // count() locks the mutex itself to set `counted`, so holding it here would
                    // deadlock. Being unlocked also keeps picture() from waiting on the disk.
                    lock.unlock();
                    count();
                    continue;
                }
                job = std::move(waiting.front());
                waiting.pop_front();
            }
            // Drawing happens with the mutex released, so new requests can be queued meanwhile.
            post(job, draw(job, renderer));
        }
    }
    if (canvas)
        canvas->finish();
}

void EntryPictures::Worker::count()
{
    // Sorting by time puts the newest first; reversed, the oldest comes first, which is the order
    // keep() must receive them in for trim() to remove the oldest.
    const QFileInfoList found =
        QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
    files.clear();
    order.clear();
    total = 0;
    for (const QFileInfo &f : found)
        keep(f.fileName(), f.size());
    {
        QMutexLocker lock(&mutex);
        counted = true;
    }
    trim();
    postBytes();
}

// Works from the folder's listing and not from `files`, so it is complete even before the first
// count.
void EntryPictures::Worker::empty()
{
    QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Hidden))
        dir.remove(name);
    files.clear();
    order.clear();
    total = 0;
    postBytes();
}

void EntryPictures::Worker::keep(const QString &name, qint64 bytes)
{
    // A file written again under its name has its old size replaced in the total and keeps its
    // place in `order`, so no name stands there twice.
    auto it = files.find(name);
    if (it != files.end()) {
        total -= it.value();
        it.value() = bytes;
    } else {
        files.insert(name, bytes);
        order.push_back(name);
    }
    total += bytes;
}

// With a limit of 100 and files of 60, 50 and 30 bytes, oldest first, removing the first brings
// the total from 140 to 80 and the loop ends.
void EntryPictures::Worker::trim()
{
    // The oldest files go until the folder is within its bound; the newest stays.
    while (total > limit && order.size() > 1) {
        const QString name = order.front();
        order.pop_front();
        auto it = files.find(name);
        if (it == files.end())
            continue;
        QFile::remove(folder + name);
        total -= it.value();
        files.erase(it);
    }
}

// Answers a job from the cheapest source that has it: the cache file, the set's own picture, then
// the model or sound itself. A missing file returns before a key exists, so that answer is not
// written to the cache folder.
EntryPicture EntryPictures::Worker::draw(const Job &job, render::OffscreenRenderer &renderer)
{
    EntryPicture out;
    out.ready = true;
    const QString file = job.whereIs ? job.whereIs() : QString();
    const std::optional<fs::FileFacts> facts = file.isEmpty() ? std::nullopt : fs::fileFacts(file);
    if (!facts) {
        out.problem = file.isEmpty() ? QStringLiteral("There is no file for this entry.")
                                     : QStringLiteral("The file %1 is not there.").arg(QDir::toNativeSeparators(file));
        return out;
    }

    // The key: what was drawn, from which files as they are now.
    QStringList own;
    // The path and its stamp are filled in by a single call, so a percent sign and digit in the
    // path are not taken for a place to fill. A key begins like "1|model|96x96|".
    QString key = QStringLiteral("%1|%2|%3x%4|%5|%6")
                      .arg(kDrawingVersion)
                      .arg(job.kind == PictureKind::Model ? "model" : "sound")
                      .arg(job.size.width())
                      .arg(job.size.height())
                      .arg(file, stampOf(facts));
    if (job.kind == PictureKind::Model) {
        own = ownPicturesIn(folderOf(file));
        // A companion or own picture that is added, changed or removed alters the key, and the
        // model is drawn again.
        key += QLatin1Char('|') + stampOf(fs::fileFacts(model::companionPath(file)));
        for (const QString &picture : std::as_const(own))
            key += QLatin1Char('|') + picture + QLatin1Char('|') + stampOf(fs::fileFacts(picture));
    }
    // The key holds slashes and bars and has no fixed length, so its hash serves as the file name;
    // the full key is stored inside the file to be compared on loading.
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()) +
        QStringLiteral(".png");

    // From the cache when its file is whole and is this key's.
    {
        QImage cached;
        if (cached.load(folder + name, "PNG") && cached.text(kKeyText) == key) {
            // Tested before the size, because a kept problem is a 1 x 1 image and would fail the
            // size test.
            if (const QString problem = cached.text(kProblemText); !problem.isEmpty()) {
                out.problem = problem;
                return out;
            }
            if (cached.size() == job.size) {
                out.image = cached.convertToFormat(QImage::Format_RGB32);
                return out;
            }
        }
    }

    // Drawn: the set's own picture, else the model or the sound.
    QImage drawn;
    // The first of the set's own pictures that can be read; none that can: the model.
    for (const QString &picture : std::as_const(own)) {
        QImageReader reader(picture);
        // Applies the orientation stored in the image, so a photo taken sideways stands upright.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            drawn = fitted(image, job.size);
            break;
        }
    }
    if (drawn.isNull() && job.kind == PictureKind::Model) {
        // Counts models and sounds actually opened; cache hits and the set's own pictures leave it
        // as it was.
        ++filesRead;
        const model::ReadResult r = model::loadModelFile(file);
        if (!r.model) {
            out.problem = QStringLiteral("This model cannot be shown: ") + r.error + QLatin1Char('.');
        } else if (!canvas || !canvas->makeCurrent()) {
            out.problem = QStringLiteral("3D pictures need OpenGL, which this system does not offer.");
        } else {
            // Drawn at twice the size and brought down, for smooth edges.
            renderer.setModel(r.model, model::modelPixels(*r.model));
            const QImage big = renderer.picture(job.size * 2, render::ViewAngles{});
            // The renderer outlives this job, so it is told to let go of the model before the next
            // one.
            renderer.setModel(nullptr);
            if (big.isNull())
                out.problem = QStringLiteral("The model could not be drawn.");
            else
                drawn = big.convertToFormat(QImage::Format_RGB32)
                            .scaled(job.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    } else if (drawn.isNull()) {
        ++filesRead;
        // Asks for the picture's width in peaks, since waveform() draws one per pixel.
        const audio::WavePeaks peaks = audio::readWavePeaks(file, job.size.width());
        if (!peaks.error.isEmpty())
            out.problem = QStringLiteral("This sound cannot be shown: ") + peaks.error + QLatin1Char('.');
        else
            drawn = waveform(peaks, job.size);
    }

    // Kept: the picture, or the reason there is none, so the next start reads nothing.
    QImage kept = drawn.isNull() ? QImage(1, 1, QImage::Format_RGB32) : drawn;
    // A new QImage has undefined pixels, so the placeholder is filled before it is saved.
    if (drawn.isNull())
        kept.fill(Qt::black);
    kept.setText(kKeyText, key);
    if (drawn.isNull())
        kept.setText(kProblemText, out.problem);
    if (QDir().mkpath(folder)) {
        // QSaveFile puts the new file in place at commit, so a failed write leaves no half-written
        // picture. The tally changes after that success alone; on failure the picture is still
        // returned, just not kept.
        QSaveFile save(folder + name);
        if (save.open(QIODevice::WriteOnly) && kept.save(&save, "PNG") && save.commit()) {
            keep(name, QFileInfo(folder + name).size());
            trim();
            postBytes();
        }
    }
    out.image = drawn;
    return out;
}

void EntryPictures::Worker::post(const Job &job, const EntryPicture &picture)
{
    // The call is queued to the owner's thread, where the maps and signals belong. Everything is
    // captured by value, as the job is gone by the time it runs.
    QMetaObject::invokeMethod(
        owner, [o = owner, key = job.memoryKey, id = job.id, picture] { o->arrived(key, id, picture); },
        Qt::QueuedConnection);
}

void EntryPictures::Worker::postBytes()
{
    // `total` is copied now, because the worker may change it before the queued call runs.
    QMetaObject::invokeMethod(
        owner,
        [o = owner, bytes = total] {
            o->m_cacheBytes = bytes;
            emit o->cacheBytesChanged(bytes);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- the service

EntryPictures::EntryPictures(const QString &cacheFolder, QObject *parent)
    : QObject(parent), m_worker(std::make_unique<Worker>())
{
    m_worker->owner = this;
    // Paths are built as folder + name, so the slash at the end is required.
    m_folder = cacheFolder.endsWith(QLatin1Char('/')) ? cacheFolder : cacheFolder + QLatin1Char('/');
    m_worker->folder = m_folder;
    m_worker->thread.setObjectName(QStringLiteral("entry pictures"));
    m_worker->thread.work = [w = m_worker.get()] { w->run(); };
}

EntryPictures::~EntryPictures()
{
    // The thread must have ended before Worker is destroyed. Setting `stop` under the mutex means
    // the worker cannot miss it between testing its condition and going to sleep. Waiting jobs are
    // dropped, but one being drawn is finished first.
    if (m_worker->thread.isRunning()) {
        {
            QMutexLocker lock(&m_worker->mutex);
            m_worker->stop = true;
        }
        m_worker->wake.wakeAll();
        m_worker->thread.wait();
    }
}

QString EntryPictures::cacheFolder() const
{
    return m_folder;
}

void EntryPictures::setCacheFolder(const QString &folder)
{
    const QString f = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (f == m_folder)
        return;
    m_folder = f;
    m_known.clear();
    m_knownBytes = 0;
    // -1 stands until the worker has counted the new folder and posted its bytes.
    m_cacheBytes = -1;
    {
        QMutexLocker lock(&m_worker->mutex);
        // A running worker may be using `folder`, so it is left to make the change itself between
        // jobs; before the start nobody else reads it.
        if (m_worker->thread.isRunning())
            m_worker->nextFolder = f;
        else
            m_worker->folder = f;
    }
    m_worker->wake.wakeAll();
}

EntryPicture EntryPictures::picture(const QString &id, PictureKind kind, QSize pixelSize,
                                    std::function<QString()> whereIs, bool ahead)
{
    const QString memoryKey = QStringLiteral("%1|%2x%3|%4")
                                  .arg(int(kind))
                                  .arg(pixelSize.width())
                                  .arg(pixelSize.height())
                                  .arg(id);
    if (auto it = m_known.constFind(memoryKey); it != m_known.constEnd())
        return it.value();
    // Already queued or being drawn: asking again neither adds a second job nor moves the first
    // one forward.
    if (m_pending.contains(memoryKey))
        return {};
    m_pending.insert(memoryKey, true);

    Worker &w = *m_worker;
    start();
    {
        QMutexLocker lock(&w.mutex);
        Job job{memoryKey, id, kind, pixelSize, std::move(whereIs)};
        // Requests made ahead go to the back, behind what is on screen. With 200 already waiting,
        // such a request is itself the one dropped below.
        if (ahead) {
            w.waiting.push_back(std::move(job));
        } else {
            w.waiting.push_front(std::move(job));
        }
        while (w.waiting.size() > kMaxWaiting) {
            // Forgetting the dropped request lets a later call to picture() queue it again.
            m_pending.remove(w.waiting.back().memoryKey);
            w.waiting.pop_back();
        }
    }
    w.wake.wakeAll();
    return {};
}

void EntryPictures::start()
{
    // The worker and its drawing context are made when they are first needed.
    Worker &w = *m_worker;
    // Safe to call before each request: a running thread is left alone, and the canvas is made
    // once.
    if (w.thread.isRunning())
        return;
    if (!w.canvas)
        w.canvas = std::make_unique<render::WorkerCanvas>();
    w.thread.start(QThread::LowPriority);
}

void EntryPictures::countCache()
{
    {
        QMutexLocker lock(&m_worker->mutex);
        // Clearing the flag ends the worker's wait, and it then lists the folder afresh and posts
        // the total.
        m_worker->counted = false;
    }
    start();
    m_worker->wake.wakeAll();
}

void EntryPictures::arrived(const QString &memoryKey, const QString &id, const EntryPicture &picture)
{
    m_pending.remove(memoryKey);
    // Kept in memory within a bound; past it the pictures are asked of the cache again.
    const qint64 bytes = picture.image.sizeInBytes() + 256;
    // The 256 bytes give a problem without an image a cost too. A 96 x 96 picture counts 37,120
    // bytes, so 677 fit; the next one clears the whole map and is then stored.
    if (m_knownBytes + bytes > kMemoryBytes) {
        m_known.clear();
        m_knownBytes = 0;
    }
    m_known.insert(memoryKey, picture);
    m_knownBytes += bytes;
    emit pictureReady(id);
}

void EntryPictures::setCacheLimit(qint64 bytes)
{
    // Does not wake the worker: a lower limit takes hold at the next trim(), after a count or a
    // newly kept picture.
    m_worker->limit = bytes;
}

qint64 EntryPictures::cacheLimit() const
{
    return m_worker->limit;
}

void EntryPictures::emptyCache()
{
    m_known.clear();
    m_knownBytes = 0;
    Worker &w = *m_worker;
    {
        QMutexLocker lock(&w.mutex);
        // The worker looks at this flag before the queue, so waiting jobs are drawn after the
        // emptying. A job in progress finishes first, and its file is then removed with the
        // others.
        w.emptyAsked = true;
    }
    start();
    w.wake.wakeAll();
}

int EntryPictures::filesRead() const
{
    return m_worker->filesRead;
}

}  // namespace kt::pictures
