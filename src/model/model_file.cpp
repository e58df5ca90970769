/*
 * Turns a model path into a parsed model: the main file's header tells which further files to
 * read, and all the bytes go to readModel together. The cache in front compares file stamps before
 * it reuses a result. Its mutex guards only the entry list and is not held during disk access, so
 * two threads may read the same model at once, and the later one replaces the entry.
 */
#include "model/model_file.h"

#include "platform/files.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>


namespace kt::model {

QString companionPath(const QString &modelPath)
{
    QString p = modelPath;
    if (p.endsWith(QLatin1String(".mdl"), Qt::CaseInsensitive))
        p.chop(4);
    return p + QStringLiteral("t.mdl");
}

QString groupFilePath(const QString &modelPath, int group)
{
    QString p = modelPath;
    if (p.endsWith(QLatin1String(".mdl"), Qt::CaseInsensitive))
        p.chop(4);
    return p + QStringLiteral("%1.mdl").arg(group, 2, 10, QLatin1Char('0'));
}

int sequenceGroupFiles(const QByteArray &model)
{
    // The size test covers both four-byte reads, at 164 and 172. The stored count includes group
    // 0, which has no file here: a stored 3 gives 2, for files 01 and 02.
    if (model.size() < 180 || !model.startsWith("IDST") || qFromLittleEndian<qint32>(model.constData() + 164) <= 0)
        return 0;
    return qBound(0, qFromLittleEndian<qint32>(model.constData() + 172) - 1, kMaxGroupFiles);
}

namespace {

// Every error text starts with `path` and a space; loadModel relies on that when it cuts the path
// off to leave the bare reason.
std::optional<QByteArray> readModelBytes(const QString &path, QString &error)
{
    const std::optional<fs::FileFacts> facts = fs::fileFacts(path);
    if (!facts) {
        error = QStringLiteral("%1 is missing").arg(path);
        return std::nullopt;
    }
    if (facts->length > kMaxModelFileBytes) {
        error = QStringLiteral("%1 is %2 MB, too large for a model").arg(path).arg(facts->length / (1024 * 1024));
        return std::nullopt;
    }
    QFile file(fs::resolve(path));
    QByteArray bytes;
    // The read is capped as well, because the file may have grown since its length was taken.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(kMaxModelFileBytes);
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        error = QStringLiteral("%1 cannot be read (%2); check that the file is readable").arg(path, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// The model at `path` with its companion and animations files; `groupStamps` gets the
// length and time of each animations file looked for, taken before it was read.
ReadResult loadModel(const QString &path, QList<std::pair<qint64, qint64>> *groupStamps)
{
    ReadResult r;
    const std::optional<QByteArray> bytes = readModelBytes(path, r.error);
    if (!bytes)
        return r;
    QList<GroupFile> groups;
    for (int g = 1, n = sequenceGroupFiles(*bytes); g <= n; ++g) {
        const QString groupPath = groupFilePath(path, g);
        // A file that is not there still gets a stamp, -1 and -1, so that position g - 1 belongs
        // to group g and the file's later appearance is noticed.
        if (groupStamps) {
            const std::optional<fs::FileFacts> facts = fs::fileFacts(groupPath);
            groupStamps->append(facts ? std::pair{facts->length, facts->modifiedSeconds} : std::pair{-1ll, -1ll});
        }
        GroupFile file;
        file.name = QFileInfo(groupPath).fileName();
        QString error;
        if (const std::optional<QByteArray> groupBytes = readModelBytes(groupPath, error))
            file.bytes = *groupBytes;
        else if (!fs::fileFacts(groupPath))
            file.problem = QStringLiteral("is missing");
        else  // the reason names the whole path: say it of the name alone
            file.problem = error.mid(groupPath.size() + 1);
        // A group that failed is appended too, with its problem set, which keeps the list in step
        // with the group numbers.
        groups.append(std::move(file));
    }
    // The companion is read only when the model holds no textures of its own.
    std::optional<QByteArray> textures;
    QString companionError;
    const bool needsCompanion = bytes->size() >= 184 && bytes->startsWith("IDST") &&
                                qFromLittleEndian<qint32>(bytes->constData() + 180) == 0;
    if (needsCompanion)
        textures = readModelBytes(companionPath(path), companionError);
    r = readModel(*bytes, textures ? &*textures : nullptr, groups);
    if (r.model && needsCompanion && !textures) {
        // The note is changed on a copy, which then takes the place of the model readModel
        // returned.
        auto m = std::make_shared<Model>(*r.model);
        const QString remark = QStringLiteral("shown in grey, without textures: %1").arg(companionError);
        m->note = m->note.isEmpty() ? remark : remark + QStringLiteral("; ") + m->note;
        r.model = std::move(m);
    }
    if (!r.model)
        r.error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), r.error);
    return r;
}

ReadResult loadModelFile(const QString &path)
{
    return loadModel(path, nullptr);
}

// A missing file yields the default stamp, which equals that of another missing file but no real
// one.
ModelCache::Stamp ModelCache::stampOf(const QString &path)
{
    const std::optional<fs::FileFacts> facts = fs::fileFacts(path);
    if (!facts)
        return {};
    return {facts->length, facts->modifiedSeconds};
}

ReadResult ModelCache::load(const QString &path)
{
    // Stamps are taken before reading: if a file changes meanwhile, the entry keeps the older
    // stamp and the next load reads again.
    const Stamp model = stampOf(path);
    const Stamp companion = stampOf(companionPath(path));
    // The animations files the entry for this path was read with, as they are now.
    qsizetype groupCount = -1;
    {
        // Only the model's contents tell how many animations files there are, so the count comes
        // from the earlier entry; -1 means there is none.
        QMutexLocker lock(&m_mutex);
        for (const Entry &e : m_entries)
            if (e.path == path)
                groupCount = e.groups.size();
    }
    QList<Stamp> groupsNow;
    for (qsizetype g = 1; g <= groupCount; ++g)
        groupsNow.append(stampOf(groupFilePath(path, int(g))));
    if (groupCount >= 0) {
        // The lock was released while the stamps were taken, so the entry is searched for afresh
        // and may have been replaced or dropped.
        QMutexLocker lock(&m_mutex);
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const Entry &e = m_entries[i];
            if (e.path == path && e.model == model && e.companion == companion && e.groups == groupsNow) {
                // After the move `e` no longer stands for the match, hence the result is taken
                // from the front.
                m_entries.move(i, 0);
                return m_entries.first().result;
            }
        }
    }
    QList<std::pair<qint64, qint64>> read;
    ReadResult r = loadModel(path, &read);
    QList<Stamp> groups;
    for (const auto &[length, modified] : read)
        groups.append(Stamp{length, modified});
    QMutexLocker lock(&m_mutex);
    // Keeps one entry per path. Failed reads are stored too and count as 0 bytes.
    m_entries.removeIf([&](const Entry &e) { return e.path == path; });
    m_entries.prepend(Entry{path, model, companion, groups, r});
    qint64 held = 0;
    for (const Entry &e : std::as_const(m_entries))
        held += bytesOf(e);
    // With a budget of 24 MB and entries of 10, 9 and 8, newest first, the 27 held drop to 19 once
    // the last is removed.
    while (m_entries.size() > 1 && held > m_budget) {
        held -= bytesOf(m_entries.last());
        m_entries.removeLast();
    }
    return r;
}

int ModelCache::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

qint64 ModelCache::bytes() const
{
    QMutexLocker lock(&m_mutex);
    qint64 held = 0;
    for (const Entry &e : m_entries)
        held += bytesOf(e);
    return held;
}

void ModelCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

ModelCache &sharedModelCache()
{
    // Built on the first call; C++ makes that initialisation happen once even when threads race to
    // it.
    static ModelCache cache;
    return cache;
}

}  // namespace kt::model
