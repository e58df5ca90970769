/*
 * Maps a file's lower-cased name, length and time, joined into one key, to its path; both methods
 * build that key through the same helper.
 */
#include "library_index.h"

namespace kt {

namespace {

QString keyOf(const QString &gameFile, qint64 length, qint64 modifiedSeconds)
{
    return gameFile.toLower() + QLatin1Char('\n') + QString::number(length) + QLatin1Char('\n') +
           QString::number(modifiedSeconds);
}

}  // namespace

void LibraryIndex::add(const QString &gameFile, qint64 length, qint64 modifiedSeconds, const QString &path)
{
    // Files with an equal key share one place: the path added last stays.
    m_files.insert(keyOf(gameFile, length, modifiedSeconds), path);
}

QString LibraryIndex::find(const QString &gameFile, qint64 length, qint64 modifiedSeconds) const
{
    return m_files.value(keyOf(gameFile, length, modifiedSeconds));
}

}  // namespace kt
