// Hundreds of odd archives made from a few seeds: cut short at many offsets, bytes
// flipped (a gzip member's CRC-32 is checked as well), headers that lie about sizes, filters nested in filters, many tiny entries,
// deep paths. Each add ends in a clear message naming the archive, or in a correct add
// (every file added holds the bytes it had when the archive was made), and leaves
// nothing behind.
#include "catalogue/catalogue.h"
#include "library/adder.h"
#include "library/reader_process.h"
#include "support/archives.h"
#include "support/tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::library;
using kt::test::ArchiveItem;
using kt::test::file;
using kt::test::writeArchive;

namespace {

// Bytes that do not compress away, from a seed.
QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0x3f);  // six bits: some compression, never trivial
    }
    return out;
}

class Corpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path() + "/.local/share/My Games/";
        P = root + "kitrack/";
        odd = root + "Odd Downloads/";
        QDir().mkpath(odd);
        for (const QString &c : classFolders())
            tree::makeDirs(P, c + "/VTM Default");
    }

    // Adds `path`; checks the outcome and clears the library again. Returns whether
    // the add went through. `sameBytes`: every file added holds the bytes the archive
    // was made with (a plain tar has no checksum over its data, so a byte flipped there
    // is the archive's content).
    bool addAndCheck(const QString &path, bool sameBytes = true)
    {
        const QString name = QFileInfo(path).fileName();
        Inspection in = inspect(P, path);
        AddResult r;
        if (in.ok()) {
            QList<NewSet> sets = groupSets(in.plan);
            nameSets(sets, QStringLiteral("Corpus"));
            r = addSets(P, in, sets);
        } else {
            r.error = in.error;
        }
        in = Inspection{};
        if (!r.ok()) {
            EXPECT_TRUE(r.error.contains("\"" + name + "\"")) << r.error.toStdString();
        }
        QStringList files = tree::allFiles(P);
        files.removeIf([](const QString &f) { return f.contains("VTM Default"); });
        for (const QString &f : files) {
            EXPECT_TRUE(r.ok()) << name.toStdString() << ": refused, yet " << f.toStdString() << " is there";
            EXPECT_FALSE(f.contains("/.") || f.startsWith(".")) << name.toStdString() << " left " << f.toStdString();
            const QString game = f.section('/', -1);
            EXPECT_TRUE(!sameBytes || contents.value(game).contains(tree::readFile(P + f)))
                << name.toStdString() << ": " << f.toStdString() << " holds bytes no archive entry had";
        }
        for (const QString &c : classFolders())
            for (const QString &set : QDir(P + c).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
                if (set != "VTM Default")
                    QDir(P + c + "/" + set).removeRecursively();
        return r.ok();
    }

    QList<ArchiveItem> remember(const QList<ArchiveItem> &items)
    {
        for (const ArchiveItem &i : items)
            contents[i.path.section('/', -1).toLower()].insert(i.content);
        return items;
    }

    QTemporaryDir temp;
    QString root, P, odd;
    QHash<QString, QSet<QByteArray>> contents;  // game file name -> the bytes it had
};

}  // namespace

TEST_F(Corpus, EveryOddArchiveEndsInAMessageOrACorrectAdd)
{
    // Seeds: every format, with models, sounds, a sprite, a readme and a deep path.
    QList<ArchiveItem> items = remember({
        file("Seed/v_m4.mdl", noise(40000, 1)),
        file("Seed/w_m4.mdl", noise(9000, 2)),
        file("Seed/sound/m4/fire.wav", noise(20000, 3)),
        file("Seed/sprites/w_m4.spr", noise(3000, 4)),
        file("Seed/readme.txt", "made for the corpus"),
        file(QString("Seed/") + QString("deep/").repeated(60) + "v_knife.mdl", noise(5000, 5)),
    });
    const QStringList formats = {"zip", "zip-stored", "tar", "tar.gz", "tar.bz2", "tar.xz", "7z"};
    int added = 0, refused = 0;
    for (const QString &format : formats) {
        const QString seed = odd + "seed." + format;
        writeArchive(seed, format, items);
        const QByteArray whole = tree::readFile(seed);
        ASSERT_TRUE(addAndCheck(seed)) << format.toStdString();
        // Cut short at 24 offsets spread over the archive, the last bytes included.
        for (int i = 0; i < 24; ++i) {
            const qsizetype at = i < 20 ? whole.size() * i / 20 : whole.size() - (24 - i) * 7;
            const QString path = odd + QString("cut %1 at %2.").arg(i).arg(at) + format;
            tree::writeFile(odd, QFileInfo(path).fileName(), whole.left(at));
            (addAndCheck(path) ? added : refused)++;
        }
        // One byte flipped at 16 places chosen by a seed.
        quint32 x = 7;
        for (int i = 0; i < 16; ++i) {
            x = x * 1103515245u + 12345u;
            QByteArray b = whole;
            const qsizetype at = qsizetype((x >> 8) % quint32(b.size()));
            b[at] = char(b[at] ^ 0x5a);
            const QString fileName = QString("flip %1 at %2.").arg(i).arg(at) + format;
            tree::writeFile(odd, fileName, b);
            (addAndCheck(odd + fileName, format != "tar") ? added : refused)++;
        }
    }
    EXPECT_GT(refused, 150);
    EXPECT_GT(added, 0);  // cuts inside a tar's end padding leave every file whole
}

TEST_F(Corpus, LyingHeadersNestedFiltersManyEntriesAndDeepPathsEndInAMessageOrACorrectAdd)
{
    const QList<ArchiveItem> one = remember({file("Lie/v_m4.mdl", noise(2000, 9))});
    // A tar whose header declares far more than it holds, and one declaring 64 GiB.
    writeArchive(odd + "lie.tar", "tar", one);
    QByteArray tar = tree::readFile(odd + "lie.tar");
    ASSERT_EQ(tar.mid(124, 11), QByteArray::number(2000, 8).rightJustified(11, '0'));
    for (const auto &[name, size] : {std::pair{"more.tar", "00000400000"}, {"huge.tar", "77777777777"}}) {
        QByteArray b = tar;
        b.replace(124, 11, size);
        // The header's checksum is made right again, so only the size lies.
        b.replace(148, 8, "        ");
        int sum = 0;
        for (int i = 0; i < 512; ++i)
            sum += quint8(b[i]);
        b.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
        tree::writeFile(odd, name, b);
        EXPECT_FALSE(addAndCheck(odd + name)) << name;
    }
    // A zip whose headers declare 4 GiB for a small entry.
    writeArchive(odd + "lie.zip", "zip-stored", one);
    QByteArray zip = tree::readFile(odd + "lie.zip");
    const QByteArray declared("\xfe\xff\xff\xff", 4);
    zip.replace(22, 4, declared);  // local header: size unpacked
    const qsizetype central = zip.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    zip.replace(central + 24, 4, declared);
    tree::writeFile(odd, "huge.zip", zip);
    EXPECT_FALSE(addAndCheck(odd + "huge.zip"));

    // Filters in filters: a tar.gz compressed by gzip four more times, a tar.xz by bzip2.
    const QList<ArchiveItem> nested = remember({file("Nest/v_m4.mdl", noise(30000, 11))});
    writeArchive(odd + "nest.tar.gz", "tar.gz", nested);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(kt::test::runProgram("gzip", {"-n", "-f", odd + "nest.tar.gz"}), 0);
        ASSERT_TRUE(QFile::rename(odd + "nest.tar.gz.gz", odd + "nest.tar.gz"));
    }
    EXPECT_TRUE(addAndCheck(odd + "nest.tar.gz"));
    writeArchive(odd + "mixed.tar.xz", "tar.xz", nested);
    ASSERT_EQ(kt::test::runProgram("bzip2", {"-f", odd + "mixed.tar.xz"}), 0);
    EXPECT_TRUE(addAndCheck(odd + "mixed.tar.xz.bz2"));

    // 20,000 tiny entries, and one path 400 folders deep.
    QList<ArchiveItem> tiny;
    for (int i = 0; i < 20000; ++i)
        tiny.append(file(QString("Tiny/%1/readme.txt").arg(i), "x"));
    tiny += remember({file("Tiny/v_m4.mdl", noise(100, 12))});
    writeArchive(odd + "tiny.tar.gz", "tar.gz", tiny);
    EXPECT_TRUE(addAndCheck(odd + "tiny.tar.gz"));
    writeArchive(odd + "deep.zip", "zip", remember({file(QString("d/").repeated(400) + "v_knife.mdl", noise(700, 13))}));
    EXPECT_TRUE(addAndCheck(odd + "deep.zip"));
}
