#pragma once
// The safety net: before Apply, Reset all or a restore replaces or removes a file in
// the mod folder, the file is copied, flushed to disk, into
// {P}backups/replaced/<YYYY-MM-DD HH.MM.SS>/ under its path relative to the mod folder,
// unless the same bytes are already kept: in a library file (one of the same length and
// modification time, compared byte for byte), or anywhere below {P}backups/ (the
// first-run backup and earlier safety copies, found by length and time and confirmed by
// bytes). Each content is kept once: where the same bytes lie under another name, the
// run folder's references file records where, instead of a second copy.
// One folder per command run, made only when something is kept; each file once per run:
// what is kept is what the file held before the run first touched it.

#include "state/session.h"

#include "platform/files.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kt {

inline const QString kReplacedFolderName = QStringLiteral("replaced");
// In a run folder: one line per file kept by reference, "<path below {M}>\t<path below
// {P}backups/>", UTF-8.
inline const QString kReferencesFileName = QStringLiteral("references.txt");

// {P}backups/replaced/
QString replacedRoot(const QString &P);

// The oldest kept copy of {M}`modRel`: the first-run backup ({P}backups/name.ext for
// models, {P}backups/sound/{D}/name.ext for sounds, {P}backups/sprites/name.ext for HUD
// files, never a later name.N.ext), otherwise
// the file (or references-file entry) of the oldest run folder under backups/replaced/
// that holds it. Empty when nothing was ever kept of it. `fromFirstRun` says which.
QString originalCopy(const QString &P, const QString &modRel, bool *fromFirstRun = nullptr);

// The originals of a weapon's HUD pair ({M}sprites/ description and sprite file), chosen
// together so that the pair goes back as it was at one time: both from the first-run
// backup when it holds either file, otherwise both from the oldest run folder under
// backups/replaced/ that holds either. An empty path: that file of the pair was not there
// then, so it goes.
struct OriginalPair {
    QString first;
    QString second;
    bool fromFirstRun = false;
};
OriginalPair originalHudPair(const QString &P, const QString &firstRel, const QString &secondRel);

// Removes what killed safety copies left below backups/replaced/: hidden temporary files.
void sweepReplacedLeftovers(const QString &P);

class Keeper {
public:
    // `index` may be null; the run's folder is named after `started`, in local time.
    Keeper(const QString &P, const QString &M, const LibraryIndex *index,
           const QDateTime &started = QDateTime::currentDateTime());

    struct Result {
        bool ok = true;
        QString error;  // when not ok: the message for the player, naming the file
        int code = 0;   // the system's error number, when known
    };
    // Call before {M}`rel` is replaced or removed. `candidates` are library files that
    // may hold the same file (the file about to be installed, the set the label names,
    // the default set); the scans' index is asked after them, then what backups/ holds.
    // Nothing to do when the file is absent, already kept by this run, or its bytes are
    // kept already.
    Result keep(const QString &rel, const QStringList &candidates = {});

    // {P}backups/replaced/<time>/ (a suffix " 2", " 3"... when a run of the same second
    // has it already); empty until the first copy.
    QString folder() const { return m_folder; }
    int keptCount() const { return m_kept.size(); }
    QStringList kept() const { return m_keptList; }

    // The folder name for a run started at `t`.
    static QString folderName(const QDateTime &t);

private:
    bool makeRunFolder(QString *why, int *code);
    bool inLibrary(const fs::FileFacts &facts, const QString &rel, const QStringList &candidates) const;
    // A file below {P}backups/ with the bytes of {M}`rel`; empty when none.
    QString keptAlready(const fs::FileFacts &facts, const QString &rel);
    void indexKept(const QString &folder);
    bool addReference(const QString &rel, const QString &keptPath, QString *why, int *code);

    QString m_P, m_M;
    const LibraryIndex *m_index;
    QDateTime m_started;
    QString m_folder;
    QSet<QString> m_kept;   // relative paths in lower case
    QStringList m_keptList;  // relative paths as saved, in order
    // Files below {P}backups/ by "length:time", read at the first file the library lacks.
    bool m_indexed = false;
    QHash<QString, QStringList> m_byLengthAndTime;
    QByteArray m_references;  // this run's references file
};

// One command run's safety net on the session: installs a keeper unless one is
// running already (Reset all runs the walk inside its own run), and removes it again.
class SafetyRun {
public:
    explicit SafetyRun(Session &session);
    ~SafetyRun();
    SafetyRun(const SafetyRun &) = delete;
    SafetyRun &operator=(const SafetyRun &) = delete;
    Keeper &keeper() { return *m_session.keeper; }

private:
    Session &m_session;
    Keeper *m_own = nullptr;
};

// Keeps {M}`rel` through the session's running keeper (or a keeper of its own for a
// single call outside a command run). On failure reports the message naming the file
// (to the running walk's summary, or at once outside a walk) and returns false: the
// caller must then leave the file as it is.
bool keepBeforeReplacing(Session &session, const QString &rel, const QStringList &candidates);

}  // namespace kt
