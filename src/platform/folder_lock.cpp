/*
 * Guards a program folder with a lock file whose name is hashed from the folder's canonical path,
 * so different spellings of one folder meet at the same lock; construction only names the file,
 * and tryLock takes it.
 */
#include "folder_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace kt {

QString ProgramFolderLock::keyFor(const QString &programFolder)
{
    QString canonical = QFileInfo(programFolder).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist, so the cleaned absolute path
    // stands in.
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QDir(programFolder).absolutePath());
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kitrack-") + QString::fromLatin1(hash.left(24));
}

ProgramFolderLock::ProgramFolderLock(const QString &programFolder)
    : m_key(keyFor(programFolder)),
      m_lock(std::make_unique<QLockFile>(QDir::tempPath() + QLatin1Char('/') + m_key + QStringLiteral(".lock")))
{
    // Held only while its process lives: no time limit on a long run.
    m_lock->setStaleLockTime(0);
}

ProgramFolderLock::~ProgramFolderLock() = default;

// QLockFile refuses a second tryLock by its holder, so isLocked is asked first; 0 means no
// waiting.
bool ProgramFolderLock::tryLock() { return m_lock->isLocked() || m_lock->tryLock(0); }

bool ProgramFolderLock::isLocked() const { return m_lock->isLocked(); }

QString ProgramFolderLock::busyMessage(const QString &tool, const QString &programFolder)
{
    return QStringLiteral("%1: Kitrack is running on the program folder %2 (or another Kitrack tool is working on "
                          "it). Close the Kitrack window (or wait for the other tool to finish), then run %1 "
                          "again.")
        .arg(tool, QDir::toNativeSeparators(programFolder));
}

}  // namespace kt
