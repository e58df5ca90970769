#pragma once
// Model files on disk: a model and, when it holds no textures, its companion
// ("<name>t.mdl" beside it), and the animations files of its sequence groups
// ("<name>01.mdl", ...), read whole and kept in a small cache keyed by path, length and
// modification time. Safe to call from worker threads.

#include "model/studio_model.h"

#include <QList>
#include <QMutex>
#include <QString>

namespace kt::model {

// Files larger than this are refused before they are read.
inline constexpr qint64 kMaxModelFileBytes = 64ll * 1024 * 1024;

// The companion that holds a model's textures: v_m4.mdl -> v_m4t.mdl, beside it.
QString companionPath(const QString &modelPath);

// The animations file of sequence group `group` (1..99): v_m4.mdl -> v_m401.mdl, beside it.
QString groupFilePath(const QString &modelPath, int group);
inline constexpr int kMaxGroupFiles = 99;
// How many animations files the model's header asks for (0 without sequences).
int sequenceGroupFiles(const QByteArray &model);

// Reads the model at `path` (found without regard to letter case), its companion when
// needed and its animations files. A missing or unreadable model gives a reason in
// words; a missing or damaged animations file is a remark in the model's note.
ReadResult loadModelFile(const QString &path);

// What the program's model cache may hold: one of the largest models players have
// (15,000 triangles, 3.9 Mpx of textures), dozens of ordinary ones.
inline constexpr qint64 kModelCacheBytes = 24ll * 1024 * 1024;

// The models read last, by path, length and time of the model, its companion and its
// animations files; a file that changed is read again. Bounded by the bytes the models
// hold (Model::memoryBytes), oldest out first; the newest stays even when it alone is
// larger.
class ModelCache {
public:
    explicit ModelCache(qint64 byteBudget = kModelCacheBytes) : m_budget(byteBudget) {}
    ReadResult load(const QString &path);
    int size() const;
    qint64 bytes() const;
    void clear();

private:
    struct Stamp {
        qint64 length = -1;
        qint64 modified = -1;
        bool operator==(const Stamp &) const = default;
    };
    struct Entry {
        QString path;
        Stamp model, companion;
        QList<Stamp> groups;  // of the animations files looked for, 01 onwards
        ReadResult result;
    };
    static Stamp stampOf(const QString &path);
    static qint64 bytesOf(const Entry &e) { return e.result.model ? e.result.model->memoryBytes() : 0; }
    qint64 m_budget;
    mutable QMutex m_mutex;
    QList<Entry> m_entries;  // most recently used first
};

// The cache the program's windows share.
ModelCache &sharedModelCache();

}  // namespace kt::model
