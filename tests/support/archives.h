#pragma once
// Archives for fixtures, written with libarchive's own writer (and, where a test wants
// a second maker, the zip and 7z programs).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kt::test {

struct ArchiveItem {
    enum Kind { File, Folder, Symlink } kind = File;
    QString path;
    QByteArray content;     // a file's bytes
    QString linkTarget;     // a link's target
    qint64 mtime = 1650000000;
    // A file of `zeros` zero bytes, streamed in chunks (never held in memory); -1: use content.
    qint64 zeros = -1;
};

inline ArchiveItem file(const QString &path, const QByteArray &content, qint64 mtime = 1650000000)
{
    ArchiveItem i;
    i.path = path;
    i.content = content;
    i.mtime = mtime;
    return i;
}

// Bytes that do not compress away, the same for the same seed: six bits of a xorshift
// a byte, so packers find some redundancy, never a trivial one.
QByteArray noise(int size, quint32 seed);

// Formats: "zip" (deflate), "zip-fast" (deflate, level 1), "zip-stored", "tar", "tar.gz", "tar.bz2", "tar.xz", "7z".
void writeArchive(const QString &path, const QString &format, const QList<ArchiveItem> &items);

// Runs a program with arguments in `folder`; its exit code (-1 when it did not run).
int runProgram(const QString &program, const QStringList &args, const QString &folder = QString());
bool haveProgram(const QString &program);

}  // namespace kt::test
