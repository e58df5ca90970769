#include "keeper.h"

#include "catalogue/paths.h"
#include "catalogue/catalogue.h"
#include "platform/files.h"
#include "startup/scan_common.h"
#include "apply/walk_result.h"

#include <cerrno>

namespace kt {

namespace {

QString fileNameOf(const QString &rel) { return rel.mid(rel.lastIndexOf(kSep) + 1); }
QString folderPartOf(const QString &rel) { return rel.left(rel.lastIndexOf(kSep) + 1); }

QString keepError(const QString &rel, QString why, int code)
{
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    return QStringLiteral("Could not make a safety copy of %1 before replacing it. %2 The file was left as it is. %3")
        .arg(rel, why, fs::whatToDo(code));
}

}  // namespace

Keeper::Keeper(const QString &P, const QString &M, const LibraryIndex *index, const QDateTime &started)
    : m_P(P), m_M(M), m_index(index), m_started(started)
{
}

QString Keeper::folderName(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")); }

bool Keeper::makeRunFolder(QString *why, int *code)
{
    const QString replaced = paths::backupsDir(m_P) + kReplacedFolderName + kSep;
    fs::makeDir(paths::backupsDir(m_P));
    fs::makeDir(replaced);
    const QString base = replaced + folderName(m_started);
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = n == 1 ? base : base + QLatin1Char(' ') + QString::number(n);
        if (fs::makeDir(candidate, code)) {
            m_folder = withTrailingSep(fs::resolve(candidate));
            return true;
        }
        if (!fs::isDir(candidate)) {
            *why = QStringLiteral("The folder %1 cannot be made: %2").arg(candidate, fs::errorMessage(*code));
            return false;
        }
    }
    *code = EEXIST;
    *why = QStringLiteral("No free folder name in %1").arg(replaced);
    return false;
}

Keeper::Result Keeper::keep(const QString &rel, const QStringList &candidates)
{
    const auto facts = fs::fileFacts(m_M + rel);
    if (!facts)
        return {};  // nothing there to lose
    const QString savedRel = folderPartOf(rel) + facts->storedName;
    if (m_kept.contains(savedRel.toLower()))
        return {};
    if (facts->readable) {
        for (const QString &c : candidates) {
            const auto other = fs::fileFacts(c);
            if (other && scan::sameLengthAndTime(*facts, *other))
                return {};
        }
        if (m_index) {
            const QString known = m_index->find(facts->storedName, facts->length, facts->modifiedSeconds);
            if (!known.isEmpty()) {
                const auto other = fs::fileFacts(known);
                if (other && other->storedName.compare(fileNameOf(rel), Qt::CaseInsensitive) == 0 &&
                    scan::sameLengthAndTime(*facts, *other))
                    return {};
            }
        }
    }
    QString why;
    int code = 0;
    if (m_folder.isEmpty() && !makeRunFolder(&why, &code))
        return {false, keepError(rel, why, code), code};
    QString dir = m_folder;
    for (const QString &part : folderPartOf(rel).split(kSep, Qt::SkipEmptyParts)) {
        dir += part + kSep;
        fs::makeDir(dir);
    }
    const fs::CopyResult r = fs::copy(m_M + rel, m_folder + savedRel, fs::CopyOptions{true});
    if (!r.ok())
        return {false, keepError(rel, r.error.isEmpty() ? QStringLiteral("The copy failed") : r.error, r.code),
                r.code};
    m_kept.insert(savedRel.toLower());
    m_keptList.append(savedRel);
    return {};
}

SafetyRun::SafetyRun(Session &session) : m_session(session)
{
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

// The slot whose label says what set a model file of the mod folder came from: the
// model's own slot, or the world slot for a world model's companion.
const Slot *labelSlotOfModel(const QString &gameFile)
{
    for (const Slot &slot : allSlots()) {
        if (slot.isSound())
            continue;
        if (slot.file.compare(gameFile, Qt::CaseInsensitive) == 0)
            return &slot;
        if (slot.code == SlotCode::W)
            for (const Companion &c : slot.cls->companions)
                if (c.name.compare(gameFile, Qt::CaseInsensitive) == 0)
                    return &slot;
    }
    return nullptr;
}

// Library files that may hold what the mod folder holds now, for the safety net: the
// file about to be installed, the default set's, and that of the set the label names.
// `inSet` is the file's path inside a set folder (w_knifet.mdl, sound/fire.wav, ...).
QStringList libraryCandidates(const Session &session, const QString &classFolder, const QString &inSet,
                              const QString &source, const Slot *labelSlot)
{
    QStringList out;
    if (!source.isEmpty())
        out.append(source);
    out.append(paths::defaultSetDir(session.P(), classFolder) + inSet);
    if (labelSlot) {
        const QString caption = session.board->caption(labelSlot->index);
        if (!caption.isEmpty() && caption != kUnknownCaption && caption != kDefaultCaption)
            out.append(paths::setDir(session.P(), classFolder, caption) + inSet);
    }
    return out;
}

bool keepBeforeReplacing(Session &session, const QString &rel, const QStringList &candidates)
{
    SafetyRun run(session);
    const Keeper::Result r = run.keeper().keep(rel, candidates);
    if (!r.ok)
        reportFailure(session, rel, r.error, r.code);
    return r.ok;
}

}  // namespace kt
