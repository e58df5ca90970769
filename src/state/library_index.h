#pragma once
// What the start-up scans learned about the library's files: for each file they read,
// its game file name, length and modification time, and where it lies. The safety net
// asks it whether a file about to be replaced in the mod folder can be had again from
// the library, without reading the library a second time.

#include <QHash>
#include <QString>

namespace kt {

class LibraryIndex {
public:
    // A library file the scans found: `path` holds `gameFile` (letter case ignored).
    void add(const QString &gameFile, qint64 length, qint64 modifiedSeconds, const QString &path);
    // The path of a library file with this name (letter case ignored), length and time;
    // empty when the scans found none. The caller checks the file is still as found.
    QString find(const QString &gameFile, qint64 length, qint64 modifiedSeconds) const;
    void clear() { m_files.clear(); }
    // A set's folder renamed or removed: the files found below `oldFolder` now lie below
    // `newFolder` (both ending with a separator), or nowhere when `newFolder` is empty.
    void moveFolder(const QString &oldFolder, const QString &newFolder);
    qsizetype size() const { return m_files.size(); }

private:
    QHash<QString, QString> m_files;
};

}  // namespace kt
