/*
 * Builds archives that are damaged or misleading, each listed with what an add of it may do. Both
 * writers start from well-formed archives made by writeArchive; damage and false sizes are then
 * patched into copies of their bytes. remember() keeps the original contents by file name, so that
 * a test can compare what an add produced. `folder` is joined to names as it stands and has to end
 * with a separator, and a step that fails throws.
 */
#include "corpus.h"

#include "archives.h"
#include "tree.h"

#include <QFile>

#include <stdexcept>

namespace kt::test {

namespace {

// Passes the items through unchanged, so it can wrap a list where it is written. The key is the
// last part of the path: Seed/sound/m4/fire.wav is kept under fire.wav, and a set holds the bytes
// because names may recur.
QList<ArchiveItem> remember(OddCorpus &c, const QList<ArchiveItem> &items)
{
    for (const ArchiveItem &i : items)
        c.contents[i.path.section('/', -1).toLower()].insert(i.content);
    return items;
}

void run(const QString &program, const QStringList &args)
{
    if (runProgram(program, args) != 0)
        throw std::runtime_error(program.toStdString() + " failed");
}

}  // namespace

OddCorpus writeDamagedArchives(const QString &folder)
{
    OddCorpus c;
    // The last path has 316 characters, more than the 255 bytes a ustar header offers for name and
    // prefix together.
    const QList<ArchiveItem> items = remember(c, {
        file("Seed/v_m4.mdl", noise(40000, 1)),
        file("Seed/w_m4.mdl", noise(9000, 2)),
        file("Seed/sound/m4/fire.wav", noise(20000, 3)),
        file("Seed/sprites/w_m4.spr", noise(3000, 4)),
        file("Seed/readme.txt", "made for the corpus"),
        file(QString("Seed/") + QString("deep/").repeated(60) + "v_knife.mdl", noise(5000, 5)),
    });
    for (const QString format : {"zip", "zip-stored", "tar", "tar.gz", "tar.bz2", "tar.xz", "7z"}) {
        const QString seed = folder + "seed." + format;
        writeArchive(seed, format, items);
        c.archives.append({seed, OddArchive::Added});
        const QByteArray whole = tree::readFile(seed);
        // Cut short at 24 offsets spread over the archive, the last bytes included.
        for (int i = 0; i < 24; ++i) {
            // The first twenty cuts go by twentieths, starting with an empty file; the last four
            // drop 28, 21, 14 and 7 bytes. Of 1000 bytes, cut 5 keeps 250 and cut 20 keeps 972.
            const qsizetype at = i < 20 ? whole.size() * i / 20 : whole.size() - (24 - i) * 7;
            const QString name = QString("cut %1 at %2.").arg(i).arg(at) + format;
            tree::writeFile(folder, name, whole.left(at));
            c.archives.append({folder + name});
        }
        // One byte flipped at 16 places chosen by a seed.
        quint32 x = 7;
        for (int i = 0; i < 16; ++i) {
            x = x * 1103515245u + 12345u;
            QByteArray b = whole;
            // The low bits of such a generator repeat after short periods, so they are shifted out
            // before the remainder is taken.
            const qsizetype at = qsizetype((x >> 8) % quint32(b.size()));
            b[at] = char(b[at] ^ 0x5a);
            const QString name = QString("flip %1 at %2.").arg(i).arg(at) + format;
            tree::writeFile(folder, name, b);
            c.archives.append({folder + name, OddArchive::Either, format != QLatin1String("tar")});
        }
    }
    return c;
}

OddCorpus writeHostileArchives(const QString &folder)
{
    OddCorpus c;
    const QList<ArchiveItem> one = remember(c, {file("Lie/v_m4.mdl", noise(2000, 9))});
    // A tar whose header declares far more than it holds, and one declaring 64 GiB.
    writeArchive(folder + "lie.tar", "tar", one);
    const QByteArray tar = tree::readFile(folder + "lie.tar");
    // A tar header holds the size at offset 124 in octal: 2000 is 00000003720. This also proves
    // that no extra header comes before the file's own.
    if (tar.mid(124, 11) != QByteArray::number(2000, 8).rightJustified(11, '0'))
        throw std::runtime_error("the tar header is not where it should be");
    // The sizes are octal too: 131072 bytes and 8589934591, one less than 2 to the 33rd.
    for (const auto &[name, size] : {std::pair{"more.tar", "00000400000"}, {"huge.tar", "77777777777"}}) {
        QByteArray b = tar;
        b.replace(124, 11, size);
        // The header's checksum is made right again, so only the size lies.
        b.replace(148, 8, "        ");
        int sum = 0;
        for (int i = 0; i < 512; ++i)
            sum += quint8(b[i]);
        // The sum is taken with its own field as spaces. Six digits and a NUL then replace seven
        // of them, and the eighth space stays.
        b.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
        tree::writeFile(folder, name, b);
        c.archives.append({folder + name, OddArchive::Refused});
    }
    // A zip whose headers declare 4 GiB for a small entry.
    writeArchive(folder + "lie.zip", "zip-stored", one);
    QByteArray zip = tree::readFile(folder + "lie.zip");
    // Little-endian 0xfffffffe, one below the value that would send a reader to the zip64 fields.
    const QByteArray declared("\xfe\xff\xff\xff", 4);
    zip.replace(22, 4, declared);  // local header: size unpacked
    // The stored data cannot contain this signature: noise() makes bytes up to 0x3f, and P is
    // 0x50.
    const qsizetype central = zip.indexOf("PK\x01\x02");
    if (central < 0)
        throw std::runtime_error("no central directory");
    zip.replace(central + 24, 4, declared);
    tree::writeFile(folder, "huge.zip", zip);
    c.archives.append({folder + "huge.zip", OddArchive::Refused});

    // Filters in filters: a tar.gz compressed by gzip four more times, a tar.xz by bzip2.
    const QList<ArchiveItem> nested = remember(c, {file("Nest/v_m4.mdl", noise(30000, 11))});
    writeArchive(folder + "nest.tar.gz", "tar.gz", nested);
    for (int i = 0; i < 4; ++i) {
        // gzip replaces its input with nest.tar.gz.gz, so each round needs the rename before the
        // next. Five gzip layers surround the tar in the end.
        run("gzip", {"-n", "-f", folder + "nest.tar.gz"});
        if (!QFile::rename(folder + "nest.tar.gz.gz", folder + "nest.tar.gz"))
            throw std::runtime_error("cannot rename nest.tar.gz.gz");
    }
    c.archives.append({folder + "nest.tar.gz", OddArchive::Added});
    writeArchive(folder + "mixed.tar.xz", "tar.xz", nested);
    run("bzip2", {"-f", folder + "mixed.tar.xz"});
    c.archives.append({folder + "mixed.tar.xz.bz2", OddArchive::Added});

    // 20,000 tiny entries, and one path 400 folders deep.
    QList<ArchiveItem> tiny;
    for (int i = 0; i < 20000; ++i)
        tiny.append(file(QString("Tiny/%1/readme.txt").arg(i), "x"));
    // The one remembered file comes last, behind all 20,000 others.
    tiny += remember(c, {file("Tiny/v_m4.mdl", noise(100, 12))});
    writeArchive(folder + "tiny.tar.gz", "tar.gz", tiny);
    c.archives.append({folder + "tiny.tar.gz", OddArchive::Added});
    writeArchive(folder + "deep.zip", "zip",
                 remember(c, {file(QString("d/").repeated(400) + "v_knife.mdl", noise(700, 13))}));
    c.archives.append({folder + "deep.zip", OddArchive::Added});
    return c;
}

}  // namespace kt::test
