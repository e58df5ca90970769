// Damaged, cut and unreadable archives made by the real archive programs: an add ends
// in a refusal in words that fit, or in a set whose bytes are exactly the pack's, never
// in a part of a set.
#include "catalogue/catalogue.h"
#include "library/adder.h"
#include "support/archives.h"
#include "support/tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <iostream>

using namespace kt;
using namespace kt::library;
using kt::test::noise;

namespace {

// A program folder and a downloads folder below a dot folder and a blank, and a pack
// for the M4 of a few hundred KB in "Pack/", made into archives by the real programs.
class DamagedPack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path() + "/.cache/My Downloads/";
        P = root + "kitrack/";
        downloads = root + "in/";
        src = root + "src/";
        QDir().mkpath(downloads);
        for (const QString &c : classFolders())
            tree::makeDirs(P, c + "/VTM Default");
        tree::writeFile(src, "Pack/models/v_m4.mdl", noise(160000, 1));
        tree::writeFile(src, "Pack/models/w_m4.mdl", noise(60000, 2));
        tree::writeFile(src, "Pack/models/p_m4.mdl", noise(40000, 3));
        tree::writeFile(src, "Pack/sound/m4/fire.wav", noise(80000, 4));
        tree::writeFile(src, "Pack/sprites/weapon_m4.txt", noise(2000, 5));
        tree::writeFile(src, "Pack/sprites/w_m4.spr", noise(20000, 6));
        tree::writeFile(src, "Pack/readme.txt", "The M4 pack.\n");
    }

    // Makes `name` in the downloads folder the way a player's tools make it; false when
    // a program it needs is missing.
    bool make(const QString &name)
    {
        const QString out = downloads + name;
        QFile::remove(out);
        auto run = [&](const QString &program, const QStringList &args, const QString &folder) {
            const int rc = kt::test::runProgram(program, args, folder);
            EXPECT_EQ(rc, 0) << program.toStdString() << " for " << name.toStdString();
            return rc == 0;
        };
        if (name.endsWith(".zip"))
            return kt::test::haveProgram("zip") && run("zip", {"-q", "-r", "-X", out, "Pack"}, src);
        if (name.endsWith(".7z"))
            return kt::test::haveProgram("7z") && run("7z", {"a", "-bd", "-bso0", out, "Pack"}, src);
        const QString tar = downloads + name.left(name.indexOf(".tar")) + ".tar";
        if (!kt::test::haveProgram("tar") || !run("tar", {"-cf", tar, "Pack"}, src))
            return false;
        // Small blocks for bzip2, so that damage can fall in a block after the first; xz
        // in blocks of 64 KiB on two threads, as xz packs on several cores, so that
        // the reader unpacks blocks side by side and damage falls in any of them.
        const QHash<QString, QStringList> compress = {
            {"gz", {"gzip", "-n", "-k", "-f", tar}},
            {"bz2", {"bzip2", "-1", "-k", "-f", tar}},
            {"xz", {"xz", "-T2", "--block-size=64KiB", "-k", "-f", tar}},
            {"zst", {"zstd", "-q", "-k", "-f", tar}},
            {"lz4", {"lz4", "-q", "-f", tar, out}},
        };
        const QString ext = name.section('.', -1);
        if (ext == "tar")
            return true;
        const QStringList cmd = compress.value(ext);
        return !cmd.isEmpty() && kt::test::haveProgram(cmd[0]) && run(cmd[0], cmd.mid(1), downloads);
    }

    // Inspects and adds every set of `path` under the name "Sweep". The sweep reads in
    // this process, which spares it a reader process for each of its hundreds of adds.
    AddResult add(const QString &path, bool ownProcess = true)
    {
        Limits limits;
        limits.ownProcess = ownProcess;
        Inspection in = inspect(P, path, {}, limits);
        if (!in.ok())
            return AddResult{{}, in.error, false, {}};
        QList<NewSet> sets = groupSets(in.plan);
        nameSets(sets, "Sweep");
        return addSets(P, in, sets);
    }

    // The files the add put in the library, with their bytes; the library emptied again.
    QHash<QString, QByteArray> takeLibrary()
    {
        QHash<QString, QByteArray> files;
        for (const QString &f : tree::allFiles(P))
            if (!f.contains("VTM Default"))
                files.insert(f, tree::readFile(P + f));
        for (const QString &c : classFolders())
            for (const QString &set : QDir(P + c).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
                if (set != "VTM Default")
                    QDir(P + c + "/" + set).removeRecursively();
        return files;
    }

    QTemporaryDir temp;
    QString root, P, downloads, src;
};

// ------------------------------------------------------------------ the sweep

class DamageSweep : public DamagedPack, public ::testing::WithParamInterface<const char *> {};

// Cut at 20 places and one byte flipped (xor 0xFF) at 60 places spread over the whole
// archive: every add is refused naming the archive, or adds the whole pack with its
// own bytes. A plain tar holds no checksum over its data: there a flipped data byte
// reaches its file, and only that byte may differ.
TEST_P(DamageSweep, EveryCutOrFlipIsRefusedOrAddsThePackWhole)
{
    const QString format = GetParam();
    const QString pack = "pack." + format;
    if (!make(pack))
        GTEST_SKIP() << "a program to make " << pack.toStdString() << " is missing (scripts/setup installs it)";
    const QByteArray whole = tree::readFile(downloads + pack);
    ASSERT_GT(whole.size(), 1000);
    ASSERT_TRUE(add(downloads + pack).ok());
    const QHash<QString, QByteArray> reference = takeLibrary();
    ASSERT_EQ(reference.size(), 6);  // three models, the fire sound, both HUD files

    const bool plainTar = format == "tar";
    int refused = 0, addedWhole = 0;
    auto check = [&](const QString &name, const QByteArray &bytes, bool cut) {
        tree::writeFile(downloads, name, bytes);
        const AddResult r = add(downloads + name, false);
        const QHash<QString, QByteArray> got = takeLibrary();
        QFile::remove(downloads + name);
        if (!r.ok()) {
            ++refused;
            EXPECT_TRUE(got.isEmpty()) << name.toStdString() << ": refused, yet files were added";
            EXPECT_TRUE(r.error.startsWith("\"" + name + "\" ")) << r.error.toStdString();
            // A cut archive keeps its start: it is one of a known kind, cut short.
            if (cut) {
                EXPECT_TRUE(r.error.startsWith("\"" + name + "\" is damaged or incomplete"))
                    << r.error.toStdString();
            }
            return;
        }
        ++addedWhole;
        ASSERT_EQ(QStringList(got.keys()).size(), reference.size()) << name.toStdString() << ": a part of the set";
        int differing = 0;
        for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
            ASSERT_TRUE(got.contains(it.key())) << name.toStdString() << ": " << it.key().toStdString() << " missing";
            const QByteArray &b = got[it.key()];
            if (b == it.value())
                continue;
            ++differing;
            int bytesOff = 0;
            for (qsizetype i = 0; i < b.size() && b.size() == it.value().size(); ++i)
                bytesOff += b[i] != it.value()[i];
            EXPECT_TRUE(plainTar && bytesOff == 1)
                << name.toStdString() << ": " << it.key().toStdString() << " holds bytes the pack did not";
        }
        EXPECT_LE(differing, 1) << name.toStdString();
    };
    for (int i = 1; i <= 20; ++i) {
        const qsizetype at = i < 20 ? whole.size() * i / 20 : whole.size() - 1;
        check(QString("cut at %1.").arg(at) + format, whole.left(at), true);
    }
    for (int i = 0; i < 60; ++i) {
        const qsizetype at = (whole.size() - 1) * i / 59;
        QByteArray b = whole;
        b[at] = char(b[at] ^ 0xff);
        check(QString("flip at %1.").arg(at) + format, b, false);
    }
    std::cout << "[ sweep    ] " << pack.toStdString() << ": " << refused << " refused, " << addedWhole
              << " added whole\n";
    RecordProperty("refused", refused);
    RecordProperty("added_whole", addedWhole);
    EXPECT_EQ(refused + addedWhole, 80);
}

INSTANTIATE_TEST_SUITE_P(Formats, DamageSweep,
                         ::testing::Values("zip", "7z", "tar", "tar.gz", "tar.bz2", "tar.xz", "tar.zst", "tar.lz4"),
                         [](const auto &info) {
                             QString n = info.param;
                             return n.replace('.', '_').toStdString();
                         });

// ------------------------------------------------------------------ the words

void setLe16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }

// Each zip header's compression method set to `method`.
QByteArray withZipMethod(QByteArray zip, quint16 method)
{
    for (qsizetype at = 0; (at = zip.indexOf(QByteArray("PK\x03\x04", 4), at)) >= 0; at += 4)
        setLe16(zip, at + 8, method);
    for (qsizetype at = 0; (at = zip.indexOf(QByteArray("PK\x01\x02", 4), at)) >= 0; at += 4)
        setLe16(zip, at + 10, method);
    return zip;
}

TEST_F(DamagedPack, EachRefusalSaysWhatIsWrongAndWhatToDo)
{
    const QString damaged = "is damaged or incomplete", notArchive = "is not an archive this program can read",
                  lacking = "uses a kind of compression this program cannot read";
    struct Row {
        QString name;
        QByteArray bytes;
        QString says;
        QString entry;  // a part of an entry path the message names; empty: none asked for
    };
    QList<Row> rows;
    for (const QString &format : {"tar.bz2", "tar.xz", "tar.zst", "zip", "7z"}) {
        if (!make("pack." + format))
            continue;
        const QByteArray whole = tree::readFile(downloads + "pack." + format);
        ASSERT_GT(whole.size(), 1000) << format.toStdString();
        for (const double part : {0.1, 0.5, 0.97})
            rows.append({QString("cut %1.").arg(part) + format, whole.left(qsizetype(whole.size() * part)), damaged, {}});
    }
    if (make("pack.tar.bz2")) {
        QByteArray b = tree::readFile(downloads + "pack.tar.bz2");
        ASSERT_GT(b.size(), 1000);
        b[b.size() / 2] = char(b[b.size() / 2] ^ 0xff);
        rows.append({"flipped.tar.bz2", b, damaged, {}});
    }
    if (make("pack.tar") && kt::test::haveProgram("gzip")) {
        // One entry header with a bad checksum (a byte of its name flipped), plain and
        // compressed by gzip: the reader must not skip to the next header.
        QByteArray tar = tree::readFile(downloads + "pack.tar");
        const qsizetype header = tar.indexOf("Pack/models/v_m4.mdl");
        ASSERT_GE(header, 0);
        ASSERT_EQ(header % 512, 0);
        tar[header + 7] = char(tar[header + 7] ^ 0xff);
        rows.append({"bad header.tar", tar, damaged, "after Pack/"});
        tree::writeFile(downloads, "bad header gz.tar", tar);
        ASSERT_EQ(kt::test::runProgram("gzip", {"-n", "-f", downloads + "bad header gz.tar"}), 0);
        rows.append({"bad header gz.tar.gz", tree::readFile(downloads + "bad header gz.tar.gz"), damaged, "after Pack/"});
    }
    rows.append({"notes.zip", "this is just text, not an archive\n", notArchive, {}});
    rows.append({"picture.7z", QByteArray("\x89PNG\r\n\x1a\n", 8) + noise(3000, 9), notArchive, {}});
    if (make("pack.zip")) {
        // An entry packed with a method the reader lacks (97: WavPack).
        rows.append({"method.zip", withZipMethod(tree::readFile(downloads + "pack.zip"), 97), lacking, "Pack/"});
    }
    if (kt::test::haveProgram("7z") &&
        kt::test::runProgram("7z", {"a", "-bd", "-bso0", "-m0=Deflate64", downloads + "deflate64.7z", "Pack"}, src) == 0)
        rows.append({"deflate64.7z", tree::readFile(downloads + "deflate64.7z"), lacking, {}});

    for (const Row &row : rows) {
        tree::writeFile(downloads, row.name, row.bytes);
        const AddResult r = add(downloads + row.name);
        EXPECT_TRUE(r.error.startsWith("\"" + row.name + "\" " + row.says))
            << row.name.toStdString() << ": " << r.error.toStdString();
        // Only damage asks for the archive again.
        EXPECT_EQ(r.error.contains("download it again"), row.says == damaged) << r.error.toStdString();
        if (!row.entry.isEmpty()) {
            EXPECT_TRUE(r.error.contains(row.entry)) << r.error.toStdString();
        }
        EXPECT_TRUE(takeLibrary().isEmpty()) << row.name.toStdString();
    }
}

}  // namespace
