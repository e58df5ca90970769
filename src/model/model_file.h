#pragma once
// Model files on disk: a model and, when it holds no textures, its companion
// ("<name>t.mdl" beside it), read whole and kept in a small cache keyed by path, length
// and modification time. Safe to call from worker threads.

#include "model/studio_model.h"

#include <QList>
#include <QMutex>
#include <QString>

namespace kt::model {

// Files larger than this are refused before they are read.
inline constexpr qint64 kMaxModelFileBytes = 64ll * 1024 * 1024;

// The companion that holds a model's textures: v_m4.mdl -> v_m4t.mdl, beside it.
QString companionPath(const QString &modelPath);

// Reads the model at `path` (found without regard to letter case) and its companion
// when needed. A missing or unreadable file gives a reason in words.
ReadResult loadModelFile(const QString &path);

// The last few models read, by path, length and time of the model and its companion;
// a file that changed is read again.
class ModelCache {
public:
    explicit ModelCache(int capacity = 6) : m_capacity(capacity) {}
    ReadResult load(const QString &path);
    int size() const;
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
        ReadResult result;
    };
    static Stamp stampOf(const QString &path);
    int m_capacity;
    mutable QMutex m_mutex;
    QList<Entry> m_entries;  // most recently used first
};

// The cache the program's windows share.
ModelCache &sharedModelCache();

}  // namespace kt::model
