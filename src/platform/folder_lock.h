#pragma once
// One program at a time on a program folder. The running window holds a lock named
// after the folder's canonical path (hashed), in the system's folder for temporary
// files, so a read-only program folder can be locked too. kitrack-add and
// kitrack-defaults take the same lock for their run and refuse while the window (or
// another of them) holds it. A lock whose holder died is taken over.

#include <QString>

#include <memory>

class QLockFile;

namespace kt {

class ProgramFolderLock {
public:
    explicit ProgramFolderLock(const QString &programFolder);
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock &) = delete;
    ProgramFolderLock &operator=(const ProgramFolderLock &) = delete;

    // Takes the lock unless a living process holds it; true when this one holds it.
    bool tryLock();
    bool isLocked() const;

    // The name both the lock and the window's local socket are derived from:
    // "kitrack-" and a hash of the folder's canonical path.
    static QString keyFor(const QString &programFolder);
    QString key() const { return m_key; }

    // The message a command-line tool gives when the lock is held.
    static QString busyMessage(const QString &tool, const QString &programFolder);

private:
    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
};

}  // namespace kt
