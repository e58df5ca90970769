/*
 * Writes the folders and files that fixtures need, with contents and times that come out the same
 * on each run. Paths are built by plain joining of a root and a relative part, so a root must end
 * with a separator or be empty. Installation builds on the free functions: the default sets go
 * into the program folder first, and are then copied from there into the mod folder. Failed writes
 * throw, while reading a file that cannot be opened gives empty bytes.
 */
#include "tree.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "first_run_files.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <stdexcept>

namespace kt::tree {

// An empty `rel` makes the root itself; a folder that is already there is no failure.
void makeDirs(const QString &root, const QString &rel)
{
    if (!QDir().mkpath(root + rel))
        throw std::runtime_error("cannot make folder " + (root + rel).toStdString());
}

void setTime(const QString &path, qint64 mtime)
{
    // The time can only be set on an open file, and ReadWrite opens it without truncating, so the
    // content stays.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) ||
        !f.setFileTime(QDateTime::fromSecsSinceEpoch(mtime), QFileDevice::FileModificationTime))
        throw std::runtime_error("cannot set the time of " + path.toStdString());
}

void writeFile(const QString &root, const QString &rel, const QByteArray &content, qint64 mtime)
{
    const QString path = root + rel;
    // The result is not looked at here, because a missing folder makes the open below fail and
    // throw.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    // Closing comes first: bytes still buffered would be written later and give the file a new
    // modification time.
    f.close();
    setTime(path, mtime);
}

void writeSized(const QString &root, const QString &rel, qint64 size, qint64 mtime, char seed)
{
    QByteArray content(size, Qt::Uninitialized);
    // The pattern repeats after 23 bytes: seed 'a' runs from 'a' to 'w' and starts over.
    for (qint64 i = 0; i < size; ++i)
        content[i] = char(seed + (i % 23));
    writeFile(root, rel, content, mtime);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool exists(const QString &path) { return QFileInfo::exists(path); }

qint64 mtimeOf(const QString &path) { return QFileInfo(path).lastModified().toSecsSinceEpoch(); }

qint64 sizeOf(const QString &path) { return QFileInfo(path).size(); }

QStringList allFiles(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, so sorting is what lets tests compare whole lists. It goes
    // by character code, which puts capitals before small letters.
    out.sort();
    return out;
}

QByteArray makeWave(int samples, int tone)
{
    const int rate = 22050;
    QByteArray data(samples, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // A plain square wave that fades out.
        const int period = std::max(2, rate / std::max(1, tone));
        // The loudness falls from 100 towards 0 around 128, the silent level of unsigned 8-bit
        // samples. At tone 440 the period is 22050 / 440 = 50 samples, 25 high and 25 low; with
        // 1000 samples, number 0 is 228 and number 25 is 128 - 97 = 31.
        const int amp = 100 * (samples - i) / samples;
        data[i] = char(128 + ((i % period) < period / 2 ? amp : -amp));
    }
    QByteArray w;
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); w.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); w.append(b, 2); };
    w.append("RIFF");
    // Counts everything after these first 8 bytes: 36 of headers, the samples and the padding byte
    // of an odd length. The data chunk's own size leaves the padding out: 3 samples give 40 here
    // and 3 there, in a file of 48 bytes.
    u32(quint32(36 + data.size() + (data.size() & 1)));
    w.append("WAVEfmt ");
    u32(16);
    u16(1);       // PCM
    u16(1);       // one channel
    u32(rate);
    u32(rate);    // bytes per second
    u16(1);       // block align
    u16(8);       // bits per sample
    w.append("data");
    u32(quint32(data.size()));
    w.append(data);
    if (data.size() & 1)
        w.append('\0');
    return w;
}

qint64 defaultSize(const QString &classFolder, const QString &file)
{
    QString key = classFolder + QLatin1Char('/') + file;
    static QStringList names;
    // Built on the first call and kept. The size follows from the place in the sorted list, so the
    // third name gets 1000 + 37 * 2 = 1074, and a name not in the list gets 999.
    if (names.isEmpty()) {
        for (const BackupGroup &g : backupGroups())
            for (const QString &f : g.files)
                names.append(g.classFolder + QLatin1Char('/') + f);
        names.sort();
    }
    const int i = int(names.indexOf(key));
    return i < 0 ? 999 : 1000 + 37 * i;
}

PlayerRoot::PlayerRoot()
{
    if (!m_temp.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    m_base = withTrailingSep(m_temp.path());
    m_path = m_base + kPlayerRootPath;
    makeDirs(m_path, QString());
}

// Without a root the installation owns its temporary folder, and the tree goes when the object
// does; a tree under a given root is left in place.
Installation::Installation(const QString &root)
{
    if (root.isEmpty()) {
        m_temp = std::make_unique<PlayerRoot>();
        m_root = m_temp->path();
    } else {
        m_root = withTrailingSep(root);
    }
    m_P = m_root + QStringLiteral("kitrack/");
    m_M = m_root + QStringLiteral("game/vantor/");
    makeDirs(m_P, QString());
    makeDirs(m_M, QStringLiteral("models"));
    makeDirs(m_M, QStringLiteral("sound"));
    makeDirs(m_M, QStringLiteral("sprites"));
}

void Installation::addDefaultSets()
{
    for (const test::FirstRunFile &f : test::firstRunFiles()) {
        // For a sound the size is the number of samples, so the file itself is at least 44 bytes
        // longer.
        if (f.sound)
            writeFile(m_P, f.standardRel, makeWave(int(defaultSize(f.classFolder, f.file))), kBaseTime);
        else
            writeSized(m_P, f.standardRel, defaultSize(f.classFolder, f.file), kBaseTime, 'd');
    }
}

// The order matters: installDefaults copies what addDefaultSets wrote. The m4 set comes last and
// goes into the library only, so the mod folder still holds the defaults.
void Installation::makePlayed()
{
    addDefaultSets();
    installDefaults();
    addSet(QStringLiteral("m4"), QStringLiteral("mac-10"), {QStringLiteral("v_m4.mdl")});
    writeSettings(M());
}

void Installation::installDefaults()
{
    // The root is empty because installed() already gives the whole path. The default sets must
    // exist by now, as readFile would hand on a missing one as empty bytes.
    for (const test::FirstRunFile &f : test::firstRunFiles())
        writeFile(QString(), f.installed(m_M), readFile(f.standard(m_P)), mtimeOf(f.standard(m_P)));
}

void Installation::addSet(const QString &classFolder, const QString &setName, const QStringList &files, qint64 size,
                          qint64 mtime)
{
    // Made even when `files` is empty, so that a set without files can be laid out.
    makeDirs(m_P, classFolder + QLatin1Char('/') + setName);
    for (const QString &f : files) {
        const QString rel = classFolder + QLatin1Char('/') + setName + QLatin1Char('/') + f;
        if (f.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
            writeFile(m_P, rel, makeWave(int(size < 0 ? 3000 + f.size() * 11 : size)), mtime);
        else
            writeSized(m_P, rel, size < 0 ? 5000 + f.size() * 13 + setName.size() : size, mtime, 's');
    }
}

void Installation::installFromSet(const QString &classFolder, const QString &setName, const QString &fileInSet,
                                  const QString &modRel)
{
    const QString src = m_P + classFolder + QLatin1Char('/') + setName + QLatin1Char('/') + fileInSet;
    writeFile(m_M, modRel, readFile(src), mtimeOf(src));
}

void Installation::writeSettings(const QString &modFolder, const QString &sprites, const QString &commandLine)
{
    // Three bracketed entries parted by CR LF, with none after the last, in the system's local
    // 8-bit encoding.
    writeFile(m_P, kSettingsFileName,
              (QStringLiteral("[path=") + modFolder + QStringLiteral("]\r\n[sprites=") + sprites +
               QStringLiteral("]\r\n[commandline=") + commandLine + QStringLiteral("]"))
                  .toLocal8Bit());
}

}  // namespace kt::tree
