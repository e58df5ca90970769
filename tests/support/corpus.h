#pragma once
// Odd archives for the add's tests and its benchmark, made quickly from a few seeds:
// cut short at many offsets, bytes flipped, headers that lie about sizes, filters
// nested in filters, many tiny entries, deep paths.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace kt::test {

struct OddArchive {
    enum Expect { Either, Added, Refused };
    QString path;
    Expect expect = Either;
    // An add of it must give the bytes the archive was made with (not so for a byte
    // flipped in a plain tar, which has no checksum over its data).
    bool sameBytes = true;
};

struct OddCorpus {
    QList<OddArchive> archives;
    QHash<QString, QSet<QByteArray>> contents;  // game file name, lower case -> the bytes it had
};

// Seven seeds (zip, stored zip, tar, tar.gz, tar.bz2, tar.xz, 7z), each whole, cut
// at 24 offsets and with one byte flipped at 16 places: 287 archives in `folder`.
OddCorpus writeDamagedArchives(const QString &folder);
// Tar and zip headers declaring far more than they hold (up to 64 GiB), a tar.gz
// gzipped four more times, a tar.xz in bzip2, 20,000 tiny entries, a path 400
// folders deep.
OddCorpus writeHostileArchives(const QString &folder);

}  // namespace kt::test
