/*
 * Joins folder and file names into the paths of the program and mod folders and checks names
 * against Windows rules, all as text without touching the disk. The program folder P is joined as
 * it stands and must already end with a separator, while the mod folder M gets a missing one
 * added.
 */
#include "paths.h"

namespace kt {

// An empty result means the name is acceptable. Otherwise the first problem found comes back as a
// sentence with `what` as its subject. An empty name passes, so callers must rule that out
// themselves.
QString windowsNameProblem(const QString &name, const QString &what)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name)
        if (forbidden.contains(c))
            return QStringLiteral("%1 cannot hold any of \\ / : * ? \" < > |, as Windows drives refuse them.").arg(what);
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("%1 cannot end with a dot or a blank, as Windows drives refuse that.").arg(what);
    return {};
}

// An empty folder becomes a bare separator, which is why inMod tests for empty before calling
// this.
QString withTrailingSep(const QString &folder)
{
    if (folder.endsWith(kSep))
        return folder;
    return folder + kSep;
}

namespace paths {

namespace {

// The mod folder as a prefix: a hand-edited one without its separator gets it; an empty
// one (for paths relative to the mod folder) stays empty.
QString inMod(const QString &M) { return M.isEmpty() ? M : withTrailingSep(M); }

}  // namespace

QString settingsFile(const QString &P) { return P + kSettingsFileName; }
QString readme(const QString &P) { return P + kReadmeFileName; }
QString classDir(const QString &P, const QString &C) { return P + C + kSep; }
// C and S go in unchanged, so a separator inside either would add a folder level.
QString setDir(const QString &P, const QString &C, const QString &S) { return P + C + kSep + S + kSep; }
QString defaultSetDir(const QString &P, const QString &C) { return setDir(P, C, kDefaultSetName); }
QString setSoundDir(const QString &P, const QString &C, const QString &S) { return setDir(P, C, S) + QLatin1String("sound/"); }
QString setSpritesDir(const QString &P, const QString &C, const QString &S) { return setDir(P, C, S) + QLatin1String("sprites/"); }
QString backupsDir(const QString &P) { return P + QLatin1String("backups/"); }
QString backupSoundRoot(const QString &P) { return P + QLatin1String("backups/sound/"); }
QString backupSoundDir(const QString &P, const QString &D) { return backupSoundRoot(P) + D + kSep; }
QString backupSpritesDir(const QString &P) { return P + QLatin1String("backups/sprites/"); }
// With an empty M this is the relative path "models/".
QString modModelsDir(const QString &M) { return inMod(M) + QLatin1String("models/"); }
QString modSoundRoot(const QString &M) { return inMod(M) + QLatin1String("sound/"); }
QString modSoundDir(const QString &M, const QString &D) { return modSoundRoot(M) + D + kSep; }
QString modSpritesDir(const QString &M) { return inMod(M) + QLatin1String("sprites/"); }

}  // namespace paths
}  // namespace kt
