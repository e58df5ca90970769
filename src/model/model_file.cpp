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

namespace {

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
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(kMaxModelFileBytes);
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        error = QStringLiteral("%1 cannot be read (%2); check that the file is readable").arg(path, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

ReadResult loadModelFile(const QString &path)
{
    ReadResult r;
    const std::optional<QByteArray> bytes = readModelBytes(path, r.error);
    if (!bytes)
        return r;
    // The companion is read only when the model holds no textures of its own.
    std::optional<QByteArray> textures;
    QString companionError;
    const bool needsCompanion = bytes->size() >= 184 && bytes->startsWith("IDST") &&
                                qFromLittleEndian<qint32>(bytes->constData() + 180) == 0;
    if (needsCompanion)
        textures = readModelBytes(companionPath(path), companionError);
    r = readModel(*bytes, textures ? &*textures : nullptr);
    if (r.model && needsCompanion && !textures) {
        auto m = std::make_shared<Model>(*r.model);
        m->note = QStringLiteral("no textures: %1").arg(companionError);
        r.model = std::move(m);
    }
    if (!r.model)
        r.error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), r.error);
    return r;
}

ModelCache::Stamp ModelCache::stampOf(const QString &path)
{
    const std::optional<fs::FileFacts> facts = fs::fileFacts(path);
    if (!facts)
        return {};
    return {facts->length, facts->modifiedSeconds};
}

ReadResult ModelCache::load(const QString &path)
{
    const Stamp model = stampOf(path);
    const Stamp companion = stampOf(companionPath(path));
    {
        QMutexLocker lock(&m_mutex);
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].path == path && m_entries[i].model == model && m_entries[i].companion == companion) {
                m_entries.move(i, 0);
                return m_entries.first().result;
            }
        }
    }
    ReadResult r = loadModelFile(path);
    QMutexLocker lock(&m_mutex);
    m_entries.removeIf([&](const Entry &e) { return e.path == path; });
    m_entries.prepend(Entry{path, model, companion, r});
    qint64 held = 0;
    for (const Entry &e : std::as_const(m_entries))
        held += bytesOf(e);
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
    static ModelCache cache;
    return cache;
}

}  // namespace kt::model
