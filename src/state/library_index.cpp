/*
 * Holds one path for each combination of game file name, length and modification time. Adding and
 * finding build the same key, and a moved folder changes only the stored paths.
 */
#include "library_index.h"

namespace kt {

namespace {

QString keyOf(const QString &gameFile, qint64 length, qint64 modifiedSeconds)
{
    // The line feeds keep the parts apart: without them, length 12 with time 3 would give the same
    // key as length 1 with time 23.
    return gameFile.toLower() + QLatin1Char('\n') + QString::number(length) + QLatin1Char('\n') +
           QString::number(modifiedSeconds);
}

}  // namespace

void LibraryIndex::add(const QString &gameFile, qint64 length, qint64 modifiedSeconds, const QString &path)
{
    // A second file with the same key replaces the first one's path.
    m_files.insert(keyOf(gameFile, length, modifiedSeconds), path);
}

QString LibraryIndex::find(const QString &gameFile, qint64 length, qint64 modifiedSeconds) const
{
    return m_files.value(keyOf(gameFile, length, modifiedSeconds));
}

void LibraryIndex::moveFolder(const QString &oldFolder, const QString &newFolder)
{
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (!it.value().startsWith(oldFolder)) {
            ++it;
        } else if (newFolder.isEmpty()) {
            // erase returns the next entry, so only the other two branches step forward.
            it = m_files.erase(it);
        } else {
            it.value() = newFolder + it.value().mid(oldFolder.size());
            ++it;
        }
    }
}

}  // namespace kt
