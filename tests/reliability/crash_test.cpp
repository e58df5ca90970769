// Crash safety: Apply, Reset all, the restore of the original files and the first-run
// backup run in a child process on a tree of large files and are killed (SIGKILL) at
// random moments. After every kill: each installed file is whole and holds either what
// it held before or what the operation was installing; no stray file is visible; every
// player's original is still installed or whole in backups/; left-over temporary files
// are hidden and the next run into their folder removes them. Between runs the player
// drops files of their own into the mod folder; every file that was ever in the mod
// folder must stay whole in the mod folder, the library, backups/ or backups/replaced/.
//
// Short form in the suite (20 kills, files of half a megabyte). Long form: scripts/crash-test, or
//   KITRACK_CRASH_KILLS=500 KITRACK_CRASH_KB=4096 KITRACK_CRASH_SEED=7 test_crash
// The seed fixes each kill's fraction of the operation's measured run time (the moments
// follow the machine's pace); the run prints its figures. A failing round names each
// faulty HUD pair as it was before, after and as expected, with what every run folder of
// backups/replaced/ holds of it; KITRACK_CRASH_KEEP=<folder> also copies its trees there.

#include "apply/keeper.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "support/first_run_files.h"
#include "support/tree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

using namespace kt;
namespace tree = kt::tree;

namespace {

const QString kSet = QStringLiteral("Crash Set");

qint64 envNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 v = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? v : fallback;
}

// What a file holds: two files with equal ids have equal bytes and times.
struct Id {
    qint64 size = -1;
    qint64 mtime = 0;
    size_t hash = 0;
    bool operator==(const Id &o) const { return size == o.size && mtime == o.mtime && hash == o.hash; }
    bool operator!=(const Id &o) const { return !(*this == o); }
};

Id idOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return {bytes.size(), tree::mtimeOf(path), qHash(QByteArrayView(bytes), 0)};
}

// Content that differs for every seed, written fast.
QByteArray pattern(qint64 size, quint64 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    char *p = b.data();
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(p + i, &x, 8);
    }
    for (; i < size; ++i)
        p[i] = char(x >> (8 * (i % 8)));
    return b;
}

bool isSoundFile(const QString &f) { return f.endsWith(QLatin1String(".wav")); }

// The installed file (relative to {M}) that each backup (relative to {P}) protects.
const QHash<QString, QString> &installedOfBackup()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const test::FirstRunFile &f : test::firstRunFiles())
            m.insert(f.backupFolderRel + f.file, f.installedRel);
        return m;
    }();
    return map;
}

// What the safety net kept, worked out here from the files below {P}backups/replaced/
// alone (the program's own look-up is what is under test). The run folders oldest first:
// by their time, then by the number a second run of one second adds.
QStringList runsOldestFirst(const QString &P)
{
    QStringList runs = QDir(P + QStringLiteral("backups/replaced/")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    auto number = [](const QString &run) { return run.size() > 20 ? run.mid(20).toInt() : 1; };
    std::sort(runs.begin(), runs.end(), [&](const QString &a, const QString &b) {
        return a.left(19) != b.left(19) ? a.left(19) < b.left(19) : number(a) < number(b);
    });
    return runs;
}

// The copy of {M}`rel` that the run folder `run` holds: the file itself, or its
// references.txt line when that names a file that is there. Empty when none.
QString keptInRun(const QString &P, const QString &run, const QString &rel)
{
    const QString folder = P + QStringLiteral("backups/replaced/") + run + QLatin1Char('/');
    if (QFileInfo(folder + rel).isFile())
        return folder + rel;
    QFile refs(folder + QStringLiteral("references.txt"));
    if (!refs.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : refs.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2 && QString::fromUtf8(parts[0]) == rel &&
            QFileInfo(P + QStringLiteral("backups/") + QString::fromUtf8(parts[1])).isFile())
            return P + QStringLiteral("backups/") + QString::fromUtf8(parts[1]);
    }
    return {};
}

struct Outcome {
    bool killed = false;
    int exitCode = -1;
    double ms = 0;  // from the start of the operation to its end or the kill
    QString output;
};

class CrashTest : public ::testing::Test {
protected:
    tree::PlayerRoot temp;
    QString root, P, Pb, Ma, Mb, stash;
    qint64 fileSize = 0;
    QHash<QString, Id> setIds, defaultIds, originalIds;  // keyed by path relative to {M}
    QHash<QString, QString> classOfRel;                  // same keys: the class folder
    QHash<QString, Id> applyTarget, resetTarget;         // what a whole Apply / Reset all leaves
    QHash<QString, Id> restoreTarget;                    // what a whole restore leaves
    QStringList handPlaces;                              // where the player drops files of their own
    QHash<QString, QString> ownerModel;                  // companion or HUD sprite -> its slot's model
    QSet<QString> libraryKeys;                           // every library file, by key()
    QHash<QString, QString> everSeen;                    // every file ever in {Ma}, by key(): where first seen
    int handFiles = 0;
    QSet<QString> keptOnly;  // files found whole only in backups/replaced/, by key()
    std::mt19937_64 rng;

    void SetUp() override
    {
        root = temp.path();
        P = root + QStringLiteral("kitrack/");
        Pb = root + QStringLiteral("kitrack first run/");
        Ma = root + QStringLiteral("game/vantor/");
        Mb = root + QStringLiteral("first run/vantor/");
        stash = root + QStringLiteral("originals/");
        fileSize = envNumber("KITRACK_CRASH_KB", 512) * 1024;

    }

    qint64 sizeFor(int n) const { return fileSize + 4099 * n; }

    // Writes one file of a library set and returns its id.
    Id writeSource(const QString &path, bool sound, qint64 size, quint64 seed, qint64 mtime)
    {
        const QByteArray bytes = sound ? tree::makeWave(int(size), 200 + int(seed % 500)) : pattern(size, seed);
        tree::writeFile(QString(), path, bytes, mtime);
        return idOf(path);
    }

    // Default sets and the set kSet with every file, HUD sprites included; {Ma} with the
    // defaults installed; {Mb} with files of the player's own, a copy of them in `stash`.
    void build()
    {
        int n = 0;
        for (const test::FirstRunFile &f : test::firstRunFiles()) {
            const QString sub = f.sound ? QStringLiteral("sound/") + f.file : f.file;
            const QString rel = f.installedRel;
            classOfRel.insert(rel, f.classFolder);
            defaultIds.insert(rel, writeSource(f.standard(P), f.sound, sizeFor(n), 1000 + n, tree::kBaseTime));
            tree::writeFile(QString(), f.standard(Pb), tree::readFile(f.standard(P)), tree::kBaseTime);
            setIds.insert(rel, writeSource(paths::setDir(P, f.classFolder, kSet) + sub, f.sound, sizeFor(n) + 7,
                                           2000 + n, tree::kBaseTime + 1000));
            originalIds.insert(rel, writeSource(stash + rel, f.sound, sizeFor(n) + 13, 3000 + n,
                                                tree::kBaseTime + 5000));
            ++n;
        }
        for (const WeaponClass &cls : classes()) {
            for (const QString &name : {cls.spriteDescription, cls.spriteFile}) {
                const QString rel = QStringLiteral("sprites/") + name;
                classOfRel.insert(rel, cls.classFolder);
                defaultIds.insert(rel, writeSource(paths::setSpritesDir(P, cls.classFolder, kDefaultSetName) + name,
                                                   false, sizeFor(n) / 4, 1000 + n, tree::kBaseTime));
                setIds.insert(rel, writeSource(paths::setSpritesDir(P, cls.classFolder, kSet) + name, false,
                                               sizeFor(n) / 4 + 7, 2000 + n, tree::kBaseTime + 1000));
                ++n;
            }
        }
        for (auto it = defaultIds.constBegin(); it != defaultIds.constEnd(); ++it) {
            const QString C = classOfRel.value(it.key());
            const QString F = QFileInfo(it.key()).fileName();
            const QString src = it.key().startsWith(QLatin1String("sprites/"))
                                    ? paths::setSpritesDir(P, C, kDefaultSetName) + F
                                    : paths::defaultSetDir(P, C) + (isSoundFile(F) ? QStringLiteral("sound/") : QString()) + F;
            tree::writeFile(QString(), Ma + it.key(), tree::readFile(src), tree::mtimeOf(src));
        }
        tree::makeDirs(Mb, QStringLiteral("models"));
        restoreFirstRun();

        // {P}'s first-run backup, for the restore into {Ma}: the player's originals, and
        // a later backup name.2.ext of every third file that the restore must not take.
        int k = 0;
        for (auto it = originalIds.constBegin(); it != originalIds.constEnd(); ++it, ++k) {
            const QString F = QFileInfo(it.key()).fileName();
            const QString folder = isSoundFile(F) ? P + QStringLiteral("backups/") + it.key() .section(QLatin1Char('/'), 0, 1) + QLatin1Char('/')
                                                  : P + QStringLiteral("backups/");
            tree::writeFile(QString(), folder + F, tree::readFile(stash + it.key()), tree::mtimeOf(stash + it.key()));
            if (k % 3 == 0)
                tree::writeFile(QString(), folder + QFileInfo(F).completeBaseName() + QStringLiteral(".2.") + QFileInfo(F).suffix(),
                                pattern(sizeFor(k) + 29, 4000 + k), tree::kBaseTime + 7000);
            restoreTarget.insert(it.key(), it.value());
            handPlaces.append(it.key());
        }
        for (const Id &id : setIds)
            libraryKeys.insert(key(id));
        for (const Id &id : defaultIds)
            libraryKeys.insert(key(id));

        // What the walk installs: the 55 slots, the world models' companions and the
        // view models' HUD sprites (not m4's silenced sound, which has no slot).
        QSet<QString> walked;
        for (const Slot &slot : allSlots()) {
            if (slot.isSound()) {
                walked.insert(QStringLiteral("sound/") + slot.cls->soundFolder + QLatin1Char('/') + slot.file);
                continue;
            }
            walked.insert(QStringLiteral("models/") + slot.file);
            if (slot.code == SlotCode::W)
                for (const Companion &c : slot.cls->companions)
                    walked.insert(QStringLiteral("models/") + c.name);
            if (slot.code == SlotCode::V) {
                walked.insert(QStringLiteral("sprites/") + slot.cls->spriteDescription);
                walked.insert(QStringLiteral("sprites/") + slot.cls->spriteFile);
            }
        }
        for (const Slot &slot : allSlots()) {
            if (slot.code == SlotCode::W)
                for (const Companion &c : slot.cls->companions)
                    ownerModel.insert(QStringLiteral("models/") + c.name, QStringLiteral("models/") + slot.file);
            if (slot.code == SlotCode::V)
                for (const QString &name : {slot.cls->spriteDescription, slot.cls->spriteFile})
                    ownerModel.insert(QStringLiteral("sprites/") + name, QStringLiteral("models/") + slot.file);
        }
        for (const QString &rel : walked) {
            applyTarget.insert(rel, setIds.value(rel));
            resetTarget.insert(rel, defaultIds.value(rel));
            if (!handPlaces.contains(rel))
                handPlaces.append(rel);
        }
        handPlaces.sort();
        QStringList ignored;
        remember(scan(Ma, &ignored));
    }

    static QString key(const Id &id)
    {
        return QStringLiteral("%1:%2:%3").arg(id.size).arg(id.mtime).arg(quint64(id.hash));
    }

    void remember(const QHash<QString, Id> &mod)
    {
        for (auto it = mod.constBegin(); it != mod.constEnd(); ++it)
            if (!everSeen.contains(key(it.value())))
                everSeen.insert(key(it.value()), it.key() + QStringLiteral(" of size ") + QString::number(it.value().size));
    }

    // The player drops a file of their own, which no set holds, into the mod folder.
    void dropHandFile(QHash<QString, Id> &modState)
    {
        // Only over a file that is kept elsewhere: overwriting their own file is the
        // player's choice, not a loss by the program.
        QString rel;
        for (int tries = 0; tries < 20 && rel.isEmpty(); ++tries) {
            const QString place = handPlaces[int(rng() % quint64(handPlaces.size()))];
            const QString now = key(modState.value(place));
            bool elsewhere = libraryKeys.contains(now);
            for (const Id &id : originalIds)
                elsewhere = elsewhere || key(id) == now;
            if (elsewhere)
                rel = place;
        }
        if (rel.isEmpty())
            return;

        tree::writeFile(QString(), Ma + rel, pattern(fileSize / 4 + qint64(rng() % 4096), 9000 + handFiles),
                        tree::kBaseTime + 20000 + handFiles);
        ++handFiles;
        modState.insert(rel, idOf(Ma + rel));
        remember({{rel, modState.value(rel)}});
    }

    // Every file that was ever in {Ma} is whole in {Ma}, the library or {P}backups/.
    // Files found only in backups/replaced/ count as kept. Nothing is dropped between
    // rounds: the net keeps each content once by itself.
    QStringList checkNothingLost(const QHash<QString, Id> &mod)
    {
        QSet<QString> present = libraryKeys;
        for (const Id &id : mod)
            present.insert(key(id));
        QStringList hidden;
        const QString backups = P + QStringLiteral("backups/");
        const QHash<QString, Id> saved = scan(backups, &hidden);
        for (const Id &id : saved)
            present.insert(key(id));
        QStringList faults;
        for (auto it = everSeen.constBegin(); it != everSeen.constEnd(); ++it)
            if (!present.contains(it.key()))
                faults.append(QStringLiteral("lost: the file first seen as ") + it.value() + QStringLiteral(" (") +
                              it.key() + QStringLiteral(")"));
        if (!faults.isEmpty())
            for (auto it = saved.constBegin(); it != saved.constEnd(); ++it)
                faults.append(QStringLiteral("  in backups: ") + it.key() + QStringLiteral(" ") + key(it.value()));

        QSet<QString> elsewhere = libraryKeys;
        QStringList replaced;
        for (auto it = saved.constBegin(); it != saved.constEnd(); ++it) {
            if (it.key().startsWith(QLatin1String("replaced/")))
                replaced.append(it.key());
            else
                elsewhere.insert(key(it.value()));
        }
        replaced.sort();
        for (const QString &rel : replaced) {
            const QString k = key(saved.value(rel));
            if (!elsewhere.contains(k)) {
                elsewhere.insert(k);
                keptOnly.insert(k);
            }
        }
        return faults;
    }

    // {Mb} back to the player's own files, its program folder's backups/ gone: a fresh first run.
    void restoreFirstRun()
    {
        QDir(Pb + QStringLiteral("backups")).removeRecursively();
        for (auto it = originalIds.constBegin(); it != originalIds.constEnd(); ++it)
            if (idOf(Mb + it.key()) != it.value())
                tree::writeFile(QString(), Mb + it.key(), tree::readFile(stash + it.key()), tree::mtimeOf(stash + it.key()));
        for (const QString &f : tree::allFiles(Mb))
            if (QFileInfo(f).fileName().startsWith(QLatin1Char('.')))
                QFile::remove(Mb + f);
    }

    Outcome run(const QStringList &args, double killAfterMs)
    {
        Outcome o;
        QProcess p;
        p.setProgram(QStringLiteral(KITRACK_CRASH_CHILD));
        p.setArguments(args);
        p.start();
        if (!p.waitForStarted(30000)) {
            o.output = QStringLiteral("cannot start the child: ") + p.errorString();
            return o;
        }
        while (!p.canReadLine() && p.state() == QProcess::Running)
            p.waitForReadyRead(30000);
        QElapsedTimer t;
        t.start();
        if (killAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(qint64(killAfterMs * 1000)));
            p.kill();
        }
        p.waitForFinished(120000);
        o.ms = double(t.nsecsElapsed()) / 1e6;
        o.killed = p.exitStatus() == QProcess::CrashExit;
        o.exitCode = p.exitCode();
        o.output = QString::fromLocal8Bit(p.readAllStandardError());
        return o;
    }

    // Every file below `folder`: visible ones by id, hidden ones by name.
    static QHash<QString, Id> scan(const QString &folder, QStringList *hidden)
    {
        QHash<QString, Id> out;
        for (const QString &rel : tree::allFiles(folder)) {
            if (QFileInfo(rel).fileName().startsWith(QLatin1Char('.')))
                hidden->append(rel);
            else
                out.insert(rel, idOf(folder + rel));
        }
        return out;
    }

    static QString describe(const QHash<QString, Id> &ids, const Id &id)
    {
        for (auto it = ids.constBegin(); it != ids.constEnd(); ++it)
            if (it.value() == id)
                return it.key();
        return QStringLiteral("no known file (size %1)").arg(id.size);
    }

    // Temporary files: hidden, named by the file layer, no more than the kills since
    // the last run that went to its end.
    static QStringList checkTemps(const QStringList &hidden, int allowed)
    {
        QStringList faults;
        static const QRegularExpression tempName(QStringLiteral("^\\.kitrack-[0-9a-f]{16}\\.tmp$"));
        for (const QString &rel : hidden)
            if (!tempName.match(QFileInfo(rel).fileName()).hasMatch())
                faults.append(QStringLiteral("unexpected hidden file ") + rel);
        if (hidden.size() > allowed)
            faults.append(QStringLiteral("%1 temporary files left, at most %2 expected: %3")
                              .arg(hidden.size())
                              .arg(allowed)
                              .arg(hidden.join(QStringLiteral(", "))));
        return faults;
    }

    // Apply and Reset all: every file either as before or as the operation installs it.
    QStringList checkMod(const QHash<QString, Id> &before, const QHash<QString, Id> &target, bool completed,
                         int tempsAllowed, QHash<QString, Id> *after)
    {
        QStringList hidden;
        *after = scan(Ma, &hidden);
        QStringList faults = checkTemps(hidden, completed ? 0 : tempsAllowed);
        QSet<QString> keys;
        for (const QString &k : before.keys() + after->keys())
            keys.insert(k);
        for (const QString &rel : keys) {
            // An absent file has the empty id: a target may say a file goes.
            const Id now = after->value(rel);
            const bool asBefore = before.value(rel) == now;
            const bool asTarget = target.contains(rel) && target.value(rel) == now;
            // A slot whose model the start-up scans find at the target already is left
            // alone, its companions and HUD sprites with it.
            const QString owner = ownerModel.value(rel, rel);
            const bool slotDone = owner != rel && target.contains(owner) && before.value(owner) == target.value(owner);
            if ((completed && target.contains(rel) && !slotDone) ? asTarget : (asBefore || asTarget))
                continue;
            if (!after->contains(rel))
                faults.append(rel + QStringLiteral(" is gone"));
            else if (!before.contains(rel))
                faults.append(rel + QStringLiteral(" appeared"));
            else
                faults.append(rel + QStringLiteral(" holds ") + describe(setIds, now) + QStringLiteral(" / ") +
                              describe(defaultIds, now) + QStringLiteral(" (") + key(now) + QStringLiteral("; before ") +
                              key(before.value(rel)) + QStringLiteral(", target ") + key(target.value(rel)) +
                              QStringLiteral(", the player's original ") + key(originalIds.value(rel)) +
                              QStringLiteral(")"));
        }
        if (!faults.isEmpty())
            faults += hudPicture(before, *after, target, faults);
        return faults;
    }

    // What a file's content is, for a failing round's picture.
    QString whatIs(const Id &id) const
    {
        if (id.size < 0)
            return QStringLiteral("absent");
        for (const auto *ids : {&setIds, &defaultIds, &originalIds})
            for (auto it = ids->constBegin(); it != ids->constEnd(); ++it)
                if (it.value() == id)
                    return (ids == &setIds ? QStringLiteral("the set's ") : ids == &defaultIds ? QStringLiteral("the default ")
                                                                                             : QStringLiteral("the original ")) +
                           it.key();
        return QStringLiteral("first seen as ") + everSeen.value(key(id), QStringLiteral("?")) + QStringLiteral(" (") +
               key(id) + QLatin1Char(')');
    }

    // A failing round's picture of each weapon's HUD pair that has a fault: both files
    // before the run, after it and as expected, and what each run folder of
    // backups/replaced/ holds of them, oldest first.
    QStringList hudPicture(const QHash<QString, Id> &before, const QHash<QString, Id> &after,
                           const QHash<QString, Id> &target, const QStringList &faults) const
    {
        QStringList out;
        for (const WeaponClass &cls : classes()) {
            const QStringList pair{QStringLiteral("sprites/") + cls.spriteDescription,
                                   QStringLiteral("sprites/") + cls.spriteFile};
            if (std::none_of(faults.begin(), faults.end(), [&](const QString &f) {
                    return f.startsWith(pair[0] + QLatin1Char(' ')) || f.startsWith(pair[1] + QLatin1Char(' '));
                }))
                continue;
            for (const QString &rel : pair)
                out.append(QStringLiteral("  %1: before %2; after %3; expected %4")
                               .arg(rel, whatIs(before.value(rel)), whatIs(after.value(rel)),
                                    target.contains(rel) ? whatIs(target.value(rel)) : QStringLiteral("as before")));
            for (const QString &run : runsOldestFirst(P)) {
                QStringList held;
                for (const QString &rel : pair)
                    if (const QString kept = keptInRun(P, run, rel); !kept.isEmpty())
                        held.append(QFileInfo(rel).fileName() + QStringLiteral(" = ") + whatIs(idOf(kept)));
                if (!held.isEmpty())
                    out.append(QStringLiteral("    replaced/%1: %2").arg(run, held.join(QStringLiteral("; "))));
            }
        }
        return out;
    }

    // With KITRACK_CRASH_KEEP set, a failing round's trees are copied there for a look.
    void keepTrees(const std::string &where) const
    {
        const QString keep = qEnvironmentVariable("KITRACK_CRASH_KEEP");
        if (keep.isEmpty())
            return;
        QDir().mkpath(keep);
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral("--"), root, keep});
        std::printf("trees of %s kept in %s\n", where.c_str(), qPrintable(keep));
    }

    // The first-run backup: installed files are the player's or the defaults; every
    // backup is a whole copy of one of them; every original is installed or backed up.
    QStringList checkFirstRun(bool completed, int tempsAllowed)
    {
        QStringList hidden, backupHidden;
        const QHash<QString, Id> installed = scan(Mb, &hidden);
        const QString backups = Pb + QStringLiteral("backups/");
        const QHash<QString, Id> saved = scan(backups, &backupHidden);
        for (const QString &h : backupHidden)
            hidden.append(QStringLiteral("backups/") + h);
        QStringList faults = checkTemps(hidden, completed ? 0 : tempsAllowed);

        static const QRegularExpression numbered(QStringLiteral("^(.*)\\.[0-9]+(\\.[^.]*)$"));
        QHash<QString, QList<Id>> savedByRel;
        for (auto it = saved.constBegin(); it != saved.constEnd(); ++it) {
            QString name = it.key();
            if (const auto m = numbered.match(name); m.hasMatch())
                name = m.captured(1) + m.captured(2);
            const QString rel = installedOfBackup().value(QStringLiteral("backups/") + name);
            if (!originalIds.contains(rel)) {
                faults.append(QStringLiteral("backups/") + it.key() + QStringLiteral(" is no backup of a game file"));
                continue;
            }
            if (it.value() != originalIds.value(rel) && it.value() != defaultIds.value(rel))
                faults.append(QStringLiteral("backups/") + it.key() + QStringLiteral(" is not whole"));
            savedByRel[rel].append(it.value());
        }
        for (auto it = installed.constBegin(); it != installed.constEnd(); ++it)
            if (!originalIds.contains(it.key()))
                faults.append(it.key() + QStringLiteral(" appeared in the mod folder"));
        for (auto it = originalIds.constBegin(); it != originalIds.constEnd(); ++it) {
            const QString &rel = it.key();
            const Id now = installed.value(rel);
            if (now != it.value() && now != defaultIds.value(rel))
                faults.append(rel + QStringLiteral(" is neither the player's file nor the default"));
            if (now != it.value() && !savedByRel.value(rel).contains(it.value()))
                faults.append(QStringLiteral("the player's ") + rel + QStringLiteral(" is lost"));
            if (completed && now != defaultIds.value(rel))
                faults.append(rel + QStringLiteral(" is not the default after a whole backup"));
        }
        return faults;
    }
};

TEST_F(CrashTest, KilledOperationsLoseNothing)
{
    const int kills = int(envNumber("KITRACK_CRASH_KILLS", 20));
    const quint64 seed = quint64(envNumber("KITRACK_CRASH_SEED", 20261213));
    rng.seed(seed);
    build();

    enum Op { Apply, Reset, Restore, FirstRun };
    const char *opName[] = {"apply", "reset", "restore", "backup"};
    auto commandFor = [&](Op op) {
        if (op == FirstRun)
            return QStringList{QStringLiteral("backup"), Pb, Mb};
        if (op == Restore)
            return QStringList{QStringLiteral("restore"), P, Ma};
        return QStringList{QString::fromLatin1(opName[op]), P, Ma, kSet};
    };
    auto targetOf = [&](Op op) -> const QHash<QString, Id> & {
        return op == Apply ? applyTarget : op == Reset ? resetTarget : restoreTarget;
    };
    auto nextAfter = [](Op op) { return op == Apply ? Reset : op == Reset ? Restore : Apply; };
    // A restore puts each weapon's HUD pair back as it was at one time, never half from
    // one time and half from another: both files from the first-run backup's sprites/
    // when it holds either, otherwise both from the oldest run folder of
    // backups/replaced/ that holds either. A file of the pair that this time holds no copy
    // of was the library's then (the net keeps no library file) or was not there, and
    // goes: so a file of the player's own that only a later run kept may leave the mod
    // folder. It stays whole in backups/replaced/, which checkNothingLost sees to. Where
    // nothing holds either file yet, the restore's own run keeps the installed files: a
    // file of the player's own stays (it is its own original) and one the library holds
    // goes. Worked out here from the files below backups/ alone, before the run.
    auto argsFor = [&](Op op) {
        if (op == Restore)
            for (const WeaponClass &cls : classes()) {
                const QStringList pair{QStringLiteral("sprites/") + cls.spriteDescription,
                                       QStringLiteral("sprites/") + cls.spriteFile};
                auto firstRun = [&](const QString &rel) {
                    const QString path = P + QStringLiteral("backups/") + rel;
                    return QFileInfo(path).isFile() ? path : QString();
                };
                QStringList kept{firstRun(pair[0]), firstRun(pair[1])};
                for (const QString &run : runsOldestFirst(P)) {
                    if (!kept[0].isEmpty() || !kept[1].isEmpty())
                        break;
                    kept = {keptInRun(P, run, pair[0]), keptInRun(P, run, pair[1])};
                }
                const bool keptEither = !kept[0].isEmpty() || !kept[1].isEmpty();
                for (int i = 0; i < 2; ++i) {
                    const Id now = idOf(Ma + pair[i]);
                    restoreTarget.insert(pair[i], keptEither ? (kept[i].isEmpty() ? Id{} : idOf(kept[i]))
                                                  : libraryKeys.contains(key(now)) ? Id{} : now);
                }
            }
        return commandFor(op);
    };

    QStringList ignored;
    QHash<QString, Id> modState = scan(Ma, &ignored);
    int modKillsSinceWhole = 0, firstRunKillsSinceWhole = 0, firstRunRounds = 0;
    Op nextModOp = Apply;
    double duration[4] = {0, 0, 0, 0};
    int wholeRuns = 0;

    // A run left to its end must succeed and leave everything new and no temporary file
    // anywhere; its time spreads the kills that follow over the operation.
    auto wholeRun = [&](Op op) -> QString {
        const Outcome o = run(argsFor(op), -1);
        if (o.killed || o.exitCode != 0)
            return QStringLiteral("%1 did not finish: %2").arg(QLatin1String(opName[op]), o.output);
        duration[op] = o.ms;
        ++wholeRuns;
        QStringList faults;
        if (op == FirstRun) {
            faults = checkFirstRun(true, 0);
            restoreFirstRun();
            firstRunKillsSinceWhole = 0;
        } else {
            QHash<QString, Id> after;
            faults = checkMod(modState, targetOf(op), true, 0, &after);
            remember(after);
            faults += checkNothingLost(after);
            modState = after;
            modKillsSinceWhole = 0;
            nextModOp = nextAfter(op);
        }
        if (faults.isEmpty())
            return {};
        keepTrees(std::string("a whole ") + opName[op]);
        return QStringLiteral("a whole %1: ").arg(QLatin1String(opName[op])) + faults.join(QLatin1Char('\n'));
    };
    // Whole runs of all four, first and every so often: the machine's pace changes.
    auto wholeRuns3 = [&]() -> QString {
        QString fault;
        for (Op op : {nextModOp, nextAfter(nextModOp), nextAfter(nextAfter(nextModOp)), FirstRun})
            if (fault.isEmpty())
                fault = wholeRun(op);
        return fault;
    };
    {
        const QString fault = wholeRuns3();
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
    }

    int killed[4] = {0, 0, 0, 0}, completed[4] = {0, 0, 0, 0};
    int spread[4] = {0, 0, 0, 0};  // kills by quarter of the operation's time
    for (int round = 0; killed[0] + killed[1] + killed[2] + killed[3] < kills; ++round) {
        if (round > 0 && round % 30 == 0) {
            const QString fault = wholeRuns3();
            ASSERT_TRUE(fault.isEmpty()) << "round " << round << ": " << fault.toStdString();
        }
        const Op op = round % 3 == 2 ? FirstRun : nextModOp;
        if (op != FirstRun && rng() % 2 == 0)
            dropHandFile(modState);
        std::uniform_real_distribution<double> moment(0.0, duration[op] * 1.2);
        const double delay = moment(rng);
        const Outcome o = run(argsFor(op), delay);
        const std::string where = std::string(opName[op]) + " round " + std::to_string(round) + ", killed after " +
                                  std::to_string(delay) + " ms, seed " + std::to_string(seed);
        if (!o.killed) {
            ASSERT_EQ(o.exitCode, 0) << where << ": " << o.output.toStdString();
            ++completed[op];
        } else {
            ++killed[op];
            ++spread[std::min(3, int(4 * delay / duration[op]))];
        }
        QStringList faults;
        if (op == FirstRun) {
            firstRunKillsSinceWhole = o.killed ? firstRunKillsSinceWhole + 1 : 0;
            faults = checkFirstRun(!o.killed, firstRunKillsSinceWhole);
            // A killed first run is run again as the player would; after a few, or a
            // whole one, the player's files are put back for a fresh first run.
            if (!o.killed || ++firstRunRounds % 3 == 0) {
                restoreFirstRun();
                firstRunKillsSinceWhole = 0;
            }
        } else {
            modKillsSinceWhole = o.killed ? modKillsSinceWhole + 1 : 0;
            QHash<QString, Id> after;
            faults = checkMod(modState, targetOf(op), !o.killed, modKillsSinceWhole, &after);
            remember(after);
            faults += checkNothingLost(after);
            modState = after;
            nextModOp = nextAfter(op);
        }
        if (!faults.isEmpty())
            keepTrees(where);
        ASSERT_TRUE(faults.isEmpty()) << where << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
    }

    // Whole runs at the end clear every temporary file the kills left.
    {
        const QString fault = wholeRuns3();
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
    }

    const QString summary =
        QStringLiteral("crash test: %1 kills survived with nothing lost (apply %2, reset all %3, restore %16, backup %4; "
                       "by quarter of the operation's time %5 / %6 / %7 / %8); %9 runs ended before their kill; "
                       "%10 whole runs; seed %11; files of %12 KB; last whole runs took %13 / %14 / %17 / %15 ms; "
                       "%18 files of the player's own dropped in, %19 distinct files ever in the mod folder all "
                       "found whole, %20 of them only in backups/replaced/ at some point")
            .arg(killed[0] + killed[1] + killed[2] + killed[3])
            .arg(killed[0])
            .arg(killed[1])
            .arg(killed[3])
            .arg(spread[0])
            .arg(spread[1])
            .arg(spread[2])
            .arg(spread[3])
            .arg(completed[0] + completed[1] + completed[2] + completed[3])
            .arg(wholeRuns)
            .arg(seed)
            .arg(fileSize / 1024)
            .arg(duration[0], 0, 'f', 0)
            .arg(duration[1], 0, 'f', 0)
            .arg(duration[3], 0, 'f', 0)
            .arg(killed[2])
            .arg(duration[2], 0, 'f', 0)
            .arg(handFiles)
            .arg(everSeen.size())
            .arg(keptOnly.size());
    std::printf("%s\n", qPrintable(summary));
    RecordProperty("kills", killed[0] + killed[1] + killed[2] + killed[3]);
}

}  // namespace
