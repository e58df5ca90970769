/*
 * Makes sure the bytes of a mod folder file exist elsewhere before the file is replaced, and finds
 * them again for a restore. Keeper::keep looks for the same bytes in the library, then below
 * backups/, and makes a copy only when both lack them; a match below backups/ may need a line in
 * the run's references file instead. originalCopy and originalHudPair read those copies and
 * references back, the first-run backup before the run folders. A SafetyRun shares one Keeper
 * across a command through the session, so its run folder, its index and its list of kept files
 * last for the whole command.
 */
#include "keeper.h"

#include "catalogue/paths.h"
#include "catalogue/catalogue.h"
#include "platform/files.h"
#include "startup/detection.h"
#include "startup/scan_common.h"
#include "apply/walk_result.h"

#include <cerrno>

#include <QRegularExpression>

#include <algorithm>

namespace kt {

namespace {

// Without a separator lastIndexOf gives -1, so the whole string is the file name and the folder
// part is empty.
QString fileNameOf(const QString &rel) { return rel.mid(rel.lastIndexOf(kSep) + 1); }
QString folderPartOf(const QString &rel) { return rel.left(rel.lastIndexOf(kSep) + 1); }
QString keyOf(qint64 length, qint64 seconds) { return QString::number(length) + QLatin1Char(':') + QString::number(seconds); }

// The run folders below replaced/, oldest first: by the time in the name, then by the
// number a second run of the same second adds.
QStringList runFoldersOldestFirst(const QString &P)
{
    QStringList runs;
    for (const fs::Item &item : fs::listItems(replacedRoot(P), fs::Filter::Directory))
        if (item.folder)
            runs.append(item.name);
    // The time takes 19 characters and a space follows, so the number starts at index 20. It is
    // compared as a number: as text, " 10" would sort before " 2".
    auto number = [](const QString &name) { return name.size() > 20 ? name.mid(20).toInt() : 1; };
    std::sort(runs.begin(), runs.end(), [&](const QString &a, const QString &b) {
        const int byTime = QString::compare(a.left(19), b.left(19));
        return byTime != 0 ? byTime < 0 : number(a) < number(b);
    });
    return runs;
}

// The target the references file of `runFolder` gives for `modRel`, below {P}backups/.
QString referenceIn(const QString &runFolder, const QString &modRel)
{
    // A run folder without a readable references file simply holds no references. The first line
    // that matches wins.
    const auto bytes = fs::readWholeFile(runFolder + kReferencesFileName, 16 << 20);
    if (!bytes)
        return {};
    for (const QByteArray &line : bytes->split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0 && QString::fromUtf8(line.left(tab)).compare(modRel, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(line.mid(tab + 1));
    }
    return {};
}

QString keepError(const QString &rel, QString why, int code)
{
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    return QStringLiteral("Could not make a safety copy of %1 before replacing it. %2 The file was left as it is. %3")
        .arg(rel, why, fs::whatToDo(code));
}

}  // namespace

QString replacedRoot(const QString &P) { return paths::backupsDir(P) + kReplacedFolderName + kSep; }

namespace {

// The copy of {M}`modRel` that the run folder `run` under replaced/ holds, itself or
// through its references file; empty when it holds none.
QString keptInRun(const QString &P, const QString &run, const QString &modRel)
{
    const QString folder = replacedRoot(P) + run + kSep;
    const auto facts = fs::fileFacts(folder + modRel);
    if (facts && facts->storedName.compare(fileNameOf(modRel), Qt::CaseInsensitive) == 0)
        return fs::resolve(folder + modRel);
    const QString target = referenceIn(folder, modRel);
    // A target with a ".." part is ignored, so that the joined path does not climb out of
    // backups/. A target whose file is gone counts as not kept, and the search goes on to the next
    // run.
    if (!target.isEmpty() && !target.split(kSep).contains(QStringLiteral("..")) &&
        fs::isFile(paths::backupsDir(P) + target))
        return fs::resolve(paths::backupsDir(P) + target);
    return {};
}

}  // namespace

QString originalCopy(const QString &P, const QString &modRel, bool *fromFirstRun)
{
    if (fromFirstRun)
        *fromFirstRun = true;
    QString found = firstRunBackup(P, modRel);
    if (!found.isEmpty())
        return found;
    if (fromFirstRun)
        *fromFirstRun = false;
    for (const QString &run : runFoldersOldestFirst(P))
        if (QString kept = keptInRun(P, run, modRel); !kept.isEmpty())
            return kept;
    return {};
}

OriginalPair originalHudPair(const QString &P, const QString &firstRel, const QString &secondRel)
{
    OriginalPair pair{firstRunBackup(P, firstRel), firstRunBackup(P, secondRel), true};
    if (!pair.first.isEmpty() || !pair.second.isEmpty())
        return pair;
    // Both paths come from the same run even if one is empty. If the oldest run holds only the
    // description and a later one holds both files, the pair is that description and an empty
    // path, never a mix of two times. When no run holds either, both paths are empty.
    pair.fromFirstRun = false;
    for (const QString &run : runFoldersOldestFirst(P)) {
        pair.first = keptInRun(P, run, firstRel);
        pair.second = keptInRun(P, run, secondRel);
        if (!pair.first.isEmpty() || !pair.second.isEmpty())
            return pair;
    }
    return pair;
}

void sweepReplacedLeftovers(const QString &P) { fs::sweepStaleTempsBelow(replacedRoot(P)); }

Keeper::Keeper(const QString &P, const QString &M, const LibraryIndex *index, const QDateTime &started)
    : m_P(P), m_M(withTrailingSep(M)), m_index(index), m_started(started)
{
}

QString Keeper::folderName(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")); }

// Sets m_folder only on success, so after a failure the next file that needs the folder tries
// again.
bool Keeper::makeRunFolder(QString *why, int *code)
{
    const QString replaced = replacedRoot(m_P);
    fs::makeDir(paths::backupsDir(m_P));
    fs::makeDir(replaced);
    const QString base = replaced + folderName(m_started);
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = n == 1 ? base : base + QLatin1Char(' ') + QString::number(n);
        if (fs::makeDir(candidate, code)) {
            m_folder = withTrailingSep(fs::resolve(candidate));
            return true;
        }
        // When the folder exists, its name belongs to another run and the next number is tried.
        // Any other failure would repeat for every number, so it ends the loop.
        if (!fs::isDir(candidate)) {
            *why = QStringLiteral("The folder %1 cannot be made: %2").arg(candidate, fs::errorMessage(*code));
            return false;
        }
    }
    *code = EEXIST;
    *why = QStringLiteral("No free folder name in %1").arg(replaced);
    return false;
}

bool Keeper::inLibrary(const fs::FileFacts &facts, const QString &rel, const QStringList &candidates) const
{
    // Length and time only say the files may be the same: two sounds of one pack often
    // share both. The bytes decide.
    for (const QString &c : candidates) {
        const auto other = fs::fileFacts(c);
        if (other && scan::sameLengthAndTime(facts, *other) && fs::sameContents(m_M + rel, c))
            return true;
    }
    if (m_index) {
        const QString known = m_index->find(facts.storedName, facts.length, facts.modifiedSeconds);
        // The index may name a file already compared above, which is not read twice. Its file name
        // must also match, in any letter case.
        if (!known.isEmpty() && !candidates.contains(known)) {
            const auto other = fs::fileFacts(known);
            if (other && other->storedName.compare(fileNameOf(rel), Qt::CaseInsensitive) == 0 &&
                scan::sameLengthAndTime(facts, *other) && fs::sameContents(m_M + rel, known))
                return true;
        }
    }
    return false;
}

void Keeper::indexKept(const QString &folder)
{
    for (const fs::Item &item : fs::listItems(folder, fs::Filter::Directory)) {
        const QString path = folder + item.name;
        if (item.folder) {
            indexKept(path + kSep);
        } else if (const auto facts = fs::fileFacts(path); facts && facts->readable) {
            m_byLengthAndTime[keyOf(facts->length, facts->modifiedSeconds)].append(path);
        }
    }
}

QString Keeper::keptAlready(const fs::FileFacts &facts, const QString &rel)
{
    // Walking all of backups/ is put off until a file is missing from the library, and is done
    // once per Keeper; copies made later are added by keep.
    if (!m_indexed) {
        m_indexed = true;
        const QString backups = paths::backupsDir(m_P);
        if (fs::isDir(backups))
            indexKept(withTrailingSep(fs::resolve(backups)));
    }
    // The copy restore would take first, then any other.
    const QString first = firstRunBackup(m_P, rel);
    // Putting the first-run copy first matters to addReference, which has nothing to record for
    // that path.
    QStringList found = m_byLengthAndTime.value(keyOf(facts.length, facts.modifiedSeconds));
    if (!first.isEmpty() && found.removeAll(first) > 0)
        found.prepend(first);
    for (const QString &path : std::as_const(found))
        if (fs::sameContents(m_M + rel, path))
            return path;
    return {};
}

bool Keeper::addReference(const QString &rel, const QString &keptPath, QString *why, int *code)
{
    const QString backups = withTrailingSep(fs::resolve(paths::backupsDir(m_P)));
    if (!keptPath.startsWith(backups)) {
        *why = QStringLiteral("%1 lies outside the backups folder").arg(keptPath);
        return false;
    }
    // For example, if models/v_m4.mdl has its bytes in backups/v_m4.2.mdl, the line is
    // models/v_m4.mdl, a tab, v_m4.2.mdl. It is needed because a restore does not look at numbered
    // backups by itself.
    const QString target = keptPath.mid(backups.size());
    // Where a restore looks for this file anyway, nothing needs recording.
    const QRegularExpression sameFile(QStringLiteral("^") + QRegularExpression::escape(kReplacedFolderName) +
                                          QStringLiteral("/[^/]+/") + QRegularExpression::escape(rel) +
                                          QStringLiteral("$"),
                                      QRegularExpression::CaseInsensitiveOption);
    if (keptPath == firstRunBackup(m_P, rel) || sameFile.match(target).hasMatch())
        return true;
    if (m_folder.isEmpty() && !makeRunFolder(why, code))
        return false;
    // The whole file is written again with the new line added. m_references takes the new text
    // only after the write succeeds, so a line that failed is not carried into the next write.
    const QByteArray next = m_references + (rel + QLatin1Char('\t') + target).toUtf8() + '\n';
    const fs::WriteResult w = fs::writeWholeFile(m_folder + kReferencesFileName, next, true);
    if (!w.ok) {
        *why = w.error;
        *code = w.code;
        return false;
    }
    m_references = next;
    return true;
}

Keeper::Result Keeper::keep(const QString &rel, const QStringList &candidates)
{
    const auto facts = fs::fileFacts(m_M + rel);
    if (!facts)
        return {};  // nothing there to lose
    // Uses the name as stored on disk, so the copy keeps the player's letter case, while m_kept
    // compares in lower case.
    const QString savedRel = folderPartOf(rel) + facts->storedName;
    if (m_kept.contains(savedRel.toLower()))
        return {};
    QString why;
    // A file that cannot be read cannot be compared either, so it goes straight to the copy, whose
    // result decides.
    if (facts->readable) {
        if (inLibrary(*facts, rel, candidates))
            return {};
        const QString kept = keptAlready(*facts, savedRel);
        if (!kept.isEmpty()) {
            int code = 0;
            if (!addReference(savedRel, kept, &why, &code))
                return {false, keepError(rel, why, code), code};
            m_kept.insert(savedRel.toLower());
            return {};
        }
    }
    int code = 0;
    if (m_folder.isEmpty() && !makeRunFolder(&why, &code))
        return {false, keepError(rel, why, code), code};
    QString dir = m_folder;
    // Makes the folders one level at a time. Results are not checked here, because a missing
    // folder makes the copy below fail, and that is reported.
    for (const QString &part : folderPartOf(rel).split(kSep, Qt::SkipEmptyParts)) {
        dir += part + kSep;
        fs::makeDir(dir);
    }
    const fs::CopyResult r = fs::copy(m_M + rel, m_folder + savedRel, fs::CopyOptions{true});
    if (!r.ok())
        return {false, keepError(rel, r.error.isEmpty() ? QStringLiteral("The copy failed") : r.error, r.code),
                r.code};
    m_kept.insert(savedRel.toLower());
    // Lists real copies only; files kept by reference are in m_kept but not here.
    m_keptList.append(savedRel);
    // Lets a later file of this run with the same bytes become a reference to this copy.
    // keptAlready has already built the index by now, so the copy is not entered twice.
    if (facts->readable)
        m_byLengthAndTime[keyOf(facts->length, facts->modifiedSeconds)].append(fs::resolve(m_folder + savedRel));
    return {};
}

SafetyRun::SafetyRun(Session &session) : m_session(session)
{
    // Inside a running command m_own stays null, so the inner run uses the outer keeper and its
    // destructor leaves that keeper alone.
    if (!session.keeper) {
        m_own = new Keeper(session.P(), session.M(), &session.library);
        session.keeper = m_own;
    }
}

SafetyRun::~SafetyRun()
{
    if (m_own) {
        m_session.keeper = nullptr;
        delete m_own;
    }
}

bool keepBeforeReplacing(Session &session, const QString &rel, const QStringList &candidates)
{
    // Outside a command this keeper lives for one call, so each such call that keeps something
    // makes a run folder of its own.
    SafetyRun run(session);
    const Keeper::Result r = run.keeper().keep(rel, candidates);
    if (!r.ok)
        reportFailure(session, rel, r.error, r.code);
    return r.ok;
}

}  // namespace kt
