/*
 * Tests whether a folder can be used by asking the system, without writing a trial file. The
 * checks run from the mod folder down to its subfolders and stop at the first problem, which
 * carries a phrase and an error number. That number later picks the advice in the message, and the
 * yes/no answer goes back to the caller.
 */
#include "mod_folder.h"

#include "catalogue/paths.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {

namespace {

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

ModFolderProblem problemOf(const QString &folder, const QString &shownAs)
{
    const QString path = QDir::cleanPath(fs::resolve(folder));
    struct stat st;
    if (::stat(enc(path).constData(), &st) != 0) {
        // Saved at once, because building the strings below may change errno.
        const int err = errno;
        if (err == ENOENT)
            return {shownAs + QStringLiteral(" does not exist (it was moved, renamed or deleted)"), err};
        return {shownAs + QStringLiteral(" cannot be reached: ") + fs::errorMessage(err), err};
    }
    // stat follows symbolic links, so a link to a folder passes. No call failed here, so ENOTDIR
    // is supplied by hand for modFolderMessage to choose its advice by.
    if (!S_ISDIR(st.st_mode))
        return {shownAs + QStringLiteral(" is not a folder"), ENOTDIR};
    // A folder needs the execute right too, or the files in it cannot be reached by name.
    if (::access(enc(path).constData(), R_OK | X_OK) != 0) {
        const int err = errno;
        return {shownAs + QStringLiteral(" cannot be read: ") + fs::errorMessage(err), err};
    }
    if (::access(enc(path).constData(), W_OK) != 0) {
        const int err = errno;
        return {shownAs + QStringLiteral(" cannot be written to: ") + fs::errorMessage(err), err};
    }
    return {};
}

}  // namespace

ModFolderProblem modFolderProblem(const QString &M)
{
    if (M.isEmpty())
        return {QStringLiteral("is not set"), ENOENT};
    if (ModFolderProblem p = problemOf(M, QStringLiteral("The folder")); !p.ok())
        return p;
    for (const QString &sub : {QStringLiteral("models"), QStringLiteral("sound"), QStringLiteral("sprites")}) {
        const QString folder = withTrailingSep(M) + sub;
        if (fs::storedName(folder, fs::Filter::Directory).isEmpty())
            continue;  // made when needed
        if (ModFolderProblem p = problemOf(folder, QStringLiteral("Its folder ") + sub); !p.ok())
            return p;
    }
    return {};
}

QString modFolderMessage(const QString &M, const ModFolderProblem &problem)
{
    // One arg call fills all three places in a single pass, so a "%2" within the folder's path
    // stays as it is.
    return QStringLiteral("Kitrack cannot use the mod folder\n%1\n\n%2.\n\nNothing can be installed or reset until "
                          "it can be used. %3\n\nDo you want to choose the mod folder again?")
        .arg(M, problem.what,
             problem.code == ENOENT || problem.code == ENOTDIR
                 ? QStringLiteral("Put the folder back where it was, or choose where it is now.")
                 : fs::whatToDo(problem.code));
}

bool checkModFolder(Session &session)
{
    const ModFolderProblem problem = modFolderProblem(session.M());
    if (problem.ok())
        return true;
    if (session.dialogs->askYesNo(kModFolderTitle, modFolderMessage(session.M(), problem), MessageIcon::Critical) &&
        session.chooseModFolder)
        session.chooseModFolder();
    // Also false after a new folder was chosen: this call does not check it.
    return false;
}

}  // namespace kt
