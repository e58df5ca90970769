// kitrack-add: adds sets to the library of a program folder from downloaded archives
// (zip, 7z, rar, tar, plain or compressed) or folders, sorting every file into its class folder by its game
// file name. The same core as the window's "Add sets..." does the work.
#include "library/reader_process.h"
#include "../console.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "library/adder.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "state/loadout_share.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

// Also the result of --help.
constexpr int kExitAdded = 0;
// Also given when the program folder is locked by another run.
constexpr int kExitNothing = 1;
constexpr int kExitUsage = 2;

const char *const kHelp =
    "usage: kitrack-add [--name NAME] [--dry-run] [--program-folder DIR] ARCHIVE_OR_FOLDER...\n"
    "\n"
    "Adds the model and sound sets in downloaded archives or folders to the\n"
    "library of the Kitrack program folder. Archives read: .zip, .7z, .rar (also\n"
    "in volumes, name.part1.rar ...), .tar, .tar.gz/.tgz, .tar.bz2/.tbz2,\n"
    ".tar.xz/.txz, .tar.zst, .tar.lz4 and .tar.lzma (a compressed tar is known by\n"
    "its contents, whatever its name).\n"
    "Every file whose name is one of the game's file names, in any letter case and\n"
    "at any depth, goes into its class folder under that name in lower case:\n"
    "models and their companions beside each other, fire sounds into sound/, HUD\n"
    "sprites into sprites/. A fire sound goes to the class that a folder on its\n"
    "path names (such as m4 or sniper) or whose models lie beside it; a sound that\n"
    "names no class is skipped (the window's \"Add sets...\" asks for it).\n"
    "\n"
    "A pack for several weapons gives one set per class under the same name. Where\n"
    "the same game file lies in several folders of one archive, each folder becomes\n"
    "its own set, named after the archive and the folder (\"Desert M4 - no scope\").\n"
    "A variant's folder is the one above where the game's own layout begins\n"
    "(models/, sound/, sound/m4/, sprites/, or the game files themselves).\n"
    "\n"
    "  --name NAME            the set name, or for variants the first part of each\n"
    "                         set name (\"NAME - variant\"); default: the archive's\n"
    "                         name without its extensions, or its one top folder.\n"
    "                         A name a class folder holds already is never merged\n"
    "                         or overwritten: the set is added as \"NAME (2)\", ...\n"
    "  --dry-run              show what would be added, write nothing (not even\n"
    "                         a hidden folder in the program folder)\n"
    "  --program-folder DIR   the program folder (default: this tool's own folder)\n"
    "  --help                 this text\n"
    "\n"
    "Nothing of an archive is added when it is damaged or incomplete (any check\n"
    "that fails, in the archive or in its compression: download it again), uses a\n"
    "kind of compression this program cannot read (try another archive of the set,\n"
    "or unpack it with another tool and add the folder), is password-protected,\n"
    "holds a file over 1 GiB, more than 4 GiB unpacked or more than 100,000\n"
    "entries. Links and special files are skipped.\n"
    "\n"
    "A zip made by the window's \"Export loadout...\" re-creates the sets it holds\n"
    "under their own names (\"NAME (2)\", ... where a class folder holds the name\n"
    "already) and then its loadout, rewritten to the names the sets got.\n"
    "An archive inside the archive is added on its own (\"pack.zip/inner.7z\");\n"
    "archives are read one level deep.\n"
    "\n"
    "Exit code 0 when something was added (or, with --dry-run, would be), 1 when\n"
    "nothing could be, 2 for a usage error.\n";

using kt::tools::err;
using kt::tools::out;

// Hands back the exit code so that main can print the problem and leave in one return statement.
int usage(const QString &problem)
{
    err() << "kitrack-add: " << problem << "\n\n" << kHelp;
    return kExitUsage;
}

QString absolute(const QString &arg)
{
    // A relative path counts from the current folder and an absolute one is kept; "." and ".." are
    // then folded away. In /home/a, "../b/./pack.zip" becomes /home/b/pack.zip.
    return QDir::cleanPath(QDir(kt::fs::currentFolder()).absoluteFilePath(arg));
}

// A program folder holds the class folders the program ships with.
bool looksLikeProgramFolder(const QString &P)
{
    // One class folder is enough, so a program folder that lacks some of them is still accepted,
    // while an unrelated folder is turned down before anything is written into it.
    for (const QString &folder : kt::classFolders())
        if (kt::fs::isDir(kt::paths::classDir(P, folder)))
            return true;
    return false;
}

// Adds what one inspected source holds; true when a set was added (or would be).
bool addInspected(const QString &P, kt::library::Inspection &in, const QString &name, bool dryRun)
{
    using namespace kt::library;
    // An inspection that failed has no usable plan; its error is printed and the caller goes on
    // with the next one.
    if (!in.ok()) {
        err() << in.error << "\n";
        return false;
    }
    // A reference, not a copy: the skipped entries added below become part of the inspection that
    // addSets receives later.
    Plan &plan = in.plan;
    // The window can ask for the class of such a sound, but this tool has nobody to ask, so it
    // lists the sound as skipped with the reason. The placement itself stays in the plan.
    for (Placement &p : plan.placements)
        if (p.classFolder.isEmpty())
            plan.skipped.append({plan.entries[p.entry].path,
                                 QStringLiteral("a fire sound whose class no folder names (add it in the window to "
                                                "choose its class)")});
    QList<NewSet> sets = groupSets(plan);
    if (sets.isEmpty()) {
        // The reasons for skipping are printed here too, since they explain why no set came out.
        err() << "Nothing in \"" << plan.sourceName << "\" could be sorted into a class folder; nothing was added.\n";
        for (const Skipped &s : plan.skipped)
            out() << "skipped  " << s.path << "  (" << s.reason << ")\n";
        return false;
    }
    if (plan.shared()) {
        // A shared loadout: its sets keep their names where they are free.
        nameSharedSets(P, sets);
        // A name from --name is not used for a shared loadout, whose entries refer to its sets by
        // name; the user is told so.
        if (!name.isEmpty())
            out() << "\"" << plan.sourceName << "\" is a shared loadout; its sets keep their own names.\n";
        out() << (dryRun ? "would add " : "adding   ") << "the loadout \"" << kt::freeLoadoutName(P, plan.sharedLoadout)
              << "\"\n";
    } else {
        // main has checked a name given with --name, but not the one proposed from the archive, so
        // the check below is needed for that case.
        const QString wanted = name.isEmpty() ? plan.proposedName : name;
        const QString problem = checkSetName(wanted);
        if (!problem.isEmpty()) {
            err() << "kitrack-add: the set name \"" << wanted << "\" cannot be used: " << problem << "\n";
            return false;
        }
        // One base is chosen for all sets of the source, so a pack for several weapons keeps a
        // common name. If "Desert" is taken, they all go on as "Desert (2)" and the user is told.
        const QString base = firstFreeBase(P, sets, wanted);
        nameSets(sets, base);
        if (base != wanted)
            out() << "A set named \"" << wanted << "\" exists already; adding as \"" << base << "\" instead.\n";
    }
    // Every name is decided before anything is written.
    const QString namesProblem = checkSetNames(P, sets);
    // One bad name stops the whole source, so a pack is not added in part because of its names.
    if (!namesProblem.isEmpty()) {
        err() << "Nothing of \"" << plan.sourceName << "\" was added: " << namesProblem
              << " Give the sets another name with --name.\n";
        return false;
    }
    // Joined to the skipped list before the listing below, so that these files are reported as
    // well.
    plan.skipped += leftOut(plan, sets);

    for (const NewSet &s : sets)
        for (int i : s.placements) {
            // Two steps of indices: a set holds positions in plan.placements, and each placement
            // holds a position in plan.entries. Neither list may be reordered or shortened between
            // grouping and this loop.
            const Placement &p = plan.placements[i];
            const kt::library::Entry &e = plan.entries[p.entry];
            out() << (dryRun ? "would add " : "adding   ") << s.classFolder << "/" << s.name << "/" << p.relTarget
                  << "  <- " << e.path << "  (" << p.className << ", " << p.slotCaption << ", " << kt::library::sizeText(e.size)
                  << ")\n";
        }
    for (const Skipped &s : plan.skipped)
        out() << "skipped  " << s.path << "  (" << s.reason << ")\n";
    // A dry run ends here, after the same grouping and name checks as a real run, so true means
    // the sets would be added. Errors that arise only while writing cannot show up in it.
    if (dryRun)
        return true;

    const AddResult r = addSets(P, in, sets);
    if (!r.ok()) {
        err() << r.error << "\n";
        return false;
    }
    // Reports from the result and not from the plan, so these lines name what addSets says it
    // added.
    for (const AddedSet &a : r.added)
        out() << "added    " << a.classFolder << "/" << a.name << "  (" << a.files << (a.files == 1 ? " file" : " files")
              << ")\n";
    // This name comes from the result; the one announced earlier was only the name that was free
    // at that time.
    if (!r.loadout.isEmpty())
        out() << "added    the loadout \"" << r.loadout << "\" (choose it in the window's Loadouts menu)\n";
    return true;
}

// Adds one archive or folder, and each archive inside an archive; true when a set was
// added (or would be).
bool addOne(const QString &P, const QString &sourcePath, const QString &name, bool dryRun)
{
    // A dry run writes nothing at all.
    QList<kt::library::Inspection> all = kt::library::inspectAll(P, sourcePath, {}, {}, dryRun);
    bool any = false;
    // The call stands before the "or": the other way round, the first success would keep the
    // remaining inner archives from being added.
    for (kt::library::Inspection &in : all)
        any = addInspected(P, in, name, dryRun) || any;
    return any;
}

}  // namespace

int main(int argc, char **argv)
{
    // Has to come before the option loop, which would otherwise take a reader process's arguments
    // for options and sources.
    kt::library::runReaderIfAsked(argc, argv);  // archives are read in a process of their own
    QCoreApplication app(argc, argv);
    QString name, programFolder;
    // nameGiven tells "--name=" with an empty value from no --name at all. The empty value is then
    // checked as a name instead of quietly falling back to the proposed one.
    bool dryRun = false, nameGiven = false;
    QStringList sources;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Arguments are handled from left to right, so --help wins over sources named before
            // it, but an unknown option ahead of it ends the run first.
            out() << kHelp;
            return kExitAdded;
        }
        if (a == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (a == QLatin1String("--name") || a == QLatin1String("--program-folder")) {
            // The next argument is taken as the value whatever it looks like, so a name may begin
            // with a dash.
            if (i + 1 >= args.size())
                return usage(a + QStringLiteral(" needs a value"));
            (a == QLatin1String("--name") ? name : programFolder) = args[++i];
            nameGiven = nameGiven || a == QLatin1String("--name");
        } else if (a.startsWith(QLatin1String("--name="))) {
            // 7 is the length of "--name=", as 17 below is that of "--program-folder="; both must
            // change with the option's spelling.
            name = a.mid(7);
            nameGiven = true;
        } else if (a.startsWith(QLatin1String("--program-folder="))) {
            programFolder = a.mid(17);
        } else if (a == QLatin1String("--")) {
            // Everything after "--" is a source, which lets a file whose name begins with a dash
            // be added.
            sources += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // A lone "-" does not come here; it is treated as a source path.
            return usage(QStringLiteral("unknown option ") + a);
        } else {
            sources.append(a);
        }
    }
    if (sources.isEmpty())
        return usage(QStringLiteral("give at least one archive or folder"));
    if (nameGiven) {
        // Checked once before any archive is opened, so a bad name is a usage error (2) and not a
        // failure of each source (1).
        const QString problem = kt::library::checkSetName(name);
        if (!problem.isEmpty())
            return usage(QStringLiteral("the set name \"") + name + QStringLiteral("\" cannot be used: ") + problem);
    }
    // The trailing separator is added because the paths below P are built by appending to it.
    const QString P =
        kt::withTrailingSep(programFolder.isEmpty() ? kt::fs::ownFolder() : kt::fs::resolve(absolute(programFolder)));
    if (!kt::fs::isDir(P) || !looksLikeProgramFolder(P))
        return usage(QStringLiteral("no Kitrack program folder at ") + P +
                     QStringLiteral(" (it holds the class folders knife/ to m4/)"));

    // Never beside a running window on the same library: it would not see the new sets
    // and its close step would write over what this run does.
    kt::ProgramFolderLock lock(P);
    // A dry run skips the lock because it writes nothing, so it can run beside an open window.
    // Otherwise the lock object lives until main returns and covers every source.
    if (!dryRun && !lock.tryLock()) {
        kt::tools::err() << kt::ProgramFolderLock::busyMessage(QStringLiteral("kitrack-add"), P) << "\n";
        return kExitNothing;
    }

    bool any = false;
    // Sources are added one after another, and a failed one does not stop the rest. A --name
    // applies to each of them, so a later archive for the same class finds the name taken and gets
    // a numbered one.
    for (const QString &s : sources)
        any = addOne(P, absolute(s), name, dryRun) || any;
    // One success is enough for 0: with three archives of which two fail, the errors are printed
    // but the exit code still says something was added.
    return any ? kExitAdded : kExitNothing;
}
