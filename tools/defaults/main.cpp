// kitrack-defaults: fills the "VTM Default" sets of a program folder from the files a
// clean game has installed in its mod folder. The standard files cannot ship with the
// program; this copies them from the player's own game once.
#include "../console.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "discovery/discovery.h"
#include "platform/files.h"
#include "platform/folder_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitIncomplete = 1;  // something was missing or could not be copied
constexpr int kExitUsage = 2;

const char *const kHelp =
    "usage: kitrack-defaults [--replace] <program folder> [<mod folder>]\n"
    "\n"
    "Copies the game's standard model and fire sound files from the mod folder\n"
    "(the game's vantor folder) into the \"VTM Default\" set of every class folder\n"
    "of the Kitrack program folder, as the first run and Reset all need them:\n"
    "\n"
    "  <mod folder>/models/<file>               -> <class>/VTM Default/<file>\n"
    "  <mod folder>/sound/<sound folder>/<file> -> <class>/VTM Default/sound/<file>\n"
    "  <mod folder>/sprites/<file>              -> <class>/VTM Default/sprites/<file>\n"
    "\n"
    "Without a mod folder, the one mod folder found below your home folder is\n"
    "used (Wine prefixes and game libraries, as the first run finds them); when\n"
    "there are several or none, they are listed and nothing is copied.\n"
    "\n"
    "File names are found in any letter case; copies keep the file times. A file\n"
    "already in a default set is kept unless --replace is given. Take the files\n"
    "from a freshly installed game: whatever is installed becomes the default.\n"
    "\n"
    "The HUD sprites (weapon_*.txt, w_*.spr) are optional: one the game lacks is\n"
    "noted as absent. Every model and sound file is needed.\n"
    "\n"
    "Lists what was copied, kept and missing. Exit code 0 when every model and\n"
    "sound file was there, 1 when any was missing or could not be copied, 2 for a\n"
    "usage error.\n";

using kt::tools::err;
using kt::tools::out;

int usage(const QString &problem)
{
    err() << "kitrack-defaults: " << problem << "\n\n" << kHelp;
    return kExitUsage;
}

// A folder argument as an absolute path, found without regard to letter case.
QString folderArg(const QString &arg)
{
    const QString abs = QDir::cleanPath(QDir(kt::fs::currentFolder()).absoluteFilePath(arg));
    return kt::withTrailingSep(kt::fs::resolve(abs));
}

// Makes `path` (a folder with a trailing separator) unless it is there.
bool ensureDir(const QString &path)
{
    return kt::fs::isDir(path) || kt::fs::makeDir(path);
}

struct Tally {
    int copied = 0, kept = 0, missing = 0, failed = 0, absent = 0;
};

// Copies one installed file into the class's default set, under `sub` (empty, "sound/"
// or "sprites/"). An optional file that the game lacks is noted, not missing.
void copyOne(const QString &P, const QString &classFolder, const QString &sub, const QString &file,
             const QString &source, bool replace, bool optional, Tally &tally)
{
    const QString setDir = kt::paths::defaultSetDir(P, classFolder);
    const QString targetDir = setDir + sub;
    const QString target = targetDir + file;
    const QString shown = classFolder + kt::kSep + kt::kDefaultSetName + kt::kSep + sub + file;
    if (!replace && kt::fs::isFile(target)) {
        out() << "kept     " << shown << "  (already there)\n";
        ++tally.kept;
        return;
    }
    if (!kt::fs::isFile(source)) {
        if (optional) {
            out() << "absent   " << source << "  (optional)\n";
            ++tally.absent;
        } else {
            out() << "missing  " << source << "\n";
            ++tally.missing;
        }
        return;
    }
    if (!ensureDir(kt::paths::classDir(P, classFolder)) || !ensureDir(setDir) || !ensureDir(targetDir)) {
        out() << "failed   " << shown << "  (cannot make " << targetDir << ")\n";
        ++tally.failed;
        return;
    }
    const QString from = kt::fs::resolve(source);
    const kt::fs::CopyResult r = kt::fs::copy(from, target);
    if (!r.ok()) {
        out() << "failed   " << shown << "  (" << r.error << ")\n";
        ++tally.failed;
        return;
    }
    out() << "copied   " << shown << "  <- " << from << "\n";
    ++tally.copied;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool replace = false;
    QStringList folders;
    for (const QString &a : app.arguments().mid(1)) {
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out() << kHelp;
            return kExitOk;
        }
        if (a == QLatin1String("--replace"))
            replace = true;
        else if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
            return usage(QStringLiteral("unknown option ") + a);
        else
            folders.append(a);
    }
    if (folders.size() != 1 && folders.size() != 2)
        return usage(QStringLiteral("give the program folder and the mod folder"));
    const QString P = folderArg(folders[0]);
    if (!kt::fs::isDir(P))
        return usage(QStringLiteral("no program folder ") + folders[0]);
    if (folders.size() == 1) {
        // No mod folder given: the one found below the home folder, if it is one.
        const QString home = kt::discovery::homeFolder();
        const kt::discovery::Found found = kt::discovery::discover(home);
        if (found.modFolders.size() != 1) {
            err() << "kitrack-defaults: ";
            if (found.modFolders.isEmpty()) {
                err() << "no mod folder found below " << home << "; give it after the program folder.\n"
                      << "Looked in:\n";
                for (const QString &place : kt::discovery::placeDescriptions())
                    err() << "  " << place << "\n";
            } else {
                err() << found.modFolders.size() << " mod folders found; give the one to use after the "
                      << "program folder:\n";
                for (const QString &m : found.modFolders)
                    err() << "  " << m << "\n";
            }
            if (found.timedOut)
                err() << "(the search stopped after " << kt::discovery::kTimeBudget.count() << " ms)\n";
            err() << "\nusage: kitrack-defaults [--replace] <program folder> [<mod folder>]\n";
            return kExitUsage;
        }
        folders.append(found.modFolders.first());
        out() << "mod folder " << found.modFolders.first() << "  (the one found below " << home << ")\n";
    }
    const QString M = folderArg(folders[1]);
    if (!kt::fs::isDir(M))
        return usage(QStringLiteral("no mod folder ") + folders[1]);

    // Not while the Kitrack window runs on this program folder: its labels and its
    // settings would no longer say what the default sets hold.
    kt::ProgramFolderLock lock(P);
    if (!lock.tryLock()) {
        err() << kt::ProgramFolderLock::busyMessage(QStringLiteral("kitrack-defaults"), P) << "\n";
        return 1;
    }

    Tally tally;
    for (const kt::BackupGroup &g : kt::backupGroups()) {
        const QString setDir = kt::paths::defaultSetDir(P, g.classFolder);
        const QString soundFolder = kt::soundFolderForClassFolder(g.classFolder);
        for (const QString &f : g.files) {
            const bool sound = f.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
            const QString source = sound ? kt::paths::modSoundDir(M, soundFolder) + f : kt::paths::modModelsDir(M) + f;
            copyOne(P, g.classFolder, sound ? QStringLiteral("sound/") : QString(), f, source, replace, false, tally);
        }
    }
    // The standard HUD sprites, where the game has them: a default view model then
    // brings them back instead of leaving the weapon without its pair.
    for (const kt::WeaponClass &c : kt::classes())
        for (const QString &f : {c.spriteDescription, c.spriteFile})
            copyOne(P, c.classFolder, QStringLiteral("sprites/"), f, kt::paths::modSpritesDir(M) + f, replace, true, tally);

    out() << tally.copied << " copied, " << tally.kept << " kept, " << tally.missing << " missing";
    if (tally.failed)
        out() << ", " << tally.failed << " failed";
    if (tally.absent)
        out() << " (" << tally.absent << " optional HUD sprite files absent)";
    out() << ".\n";
    if (tally.kept && !replace)
        out() << "Files already in a default set were kept; --replace replaces them.\n";
    return tally.missing || tally.failed ? kExitIncomplete : kExitOk;
}
