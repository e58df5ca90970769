// Renaming a set's folder without replacing anything, and moving it to the trash.

#include "files.h"
#include "files_internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::fs {

using namespace detail;

bool renameNoReplace(const QString &oldPath, const QString &newPath, int *error)
{
    int ignored = 0;
    int &err = error ? *error : ignored;
    err = 0;
    if (const int fault = takeFault(FaultOp::Rename)) {
        err = fault;
        return false;
    }
    const QString from = resolve(oldPath);
    const QString to = folderOf(from) + lastComponent(newPath);
    struct stat a, b;
    if (::lstat(enc(from).constData(), &a) != 0) {
        err = errno;
        return false;
    }
    if (from == to)
        return true;
    // The same item under another letter case (a file system that ignores case): a
    // plain rename changes the case and replaces nothing.
    if (::lstat(enc(to).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return ::rename(enc(from).constData(), enc(to).constData()) == 0 || ((err = errno), false);
    if (::renameat2(AT_FDCWD, enc(from).constData(), AT_FDCWD, enc(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    err = errno;
    if (err != EINVAL && err != ENOSYS)
        return false;
    // A file system without the no-replace rename: look first. A folder could only be
    // replaced if an empty one of that name appeared in between.
    if (::lstat(enc(to).constData(), &b) == 0) {
        err = EEXIST;
        return false;
    }
    err = 0;
    return ::rename(enc(from).constData(), enc(to).constData()) == 0 || ((err = errno), false);
}

namespace {

// Whether `path` lies in a trash's files folder: the home trash ($XDG_DATA_HOME/Trash)
// or a disk's ($topdir/.Trash/$uid, $topdir/.Trash-$uid).
bool inTrashFiles(const QString &path)
{
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'));
    const qsizetype n = parts.size();
    if (n < 3 || parts[n - 2] != QLatin1String("files"))
        return false;
    const QString &trash = parts[n - 3];
    const QString uid = QString::number(::getuid());
    return trash == QLatin1String("Trash") || trash == QLatin1String(".Trash-") + uid ||
           (trash == uid && n >= 4 && parts[n - 4] == QLatin1String(".Trash"));
}

}  // namespace

bool moveToTrash(const QString &path, QString *error)
{
    if (const int fault = takeFault(FaultOp::Rename)) {
        if (error)
            *error = errorText(fault);
        return false;
    }
    const QString from = resolve(path);
    // The home trash is made when it is not there yet, as the trash's rules ask (Qt
    // cannot establish it inside a data folder that is missing, and then moves the item
    // into the current folder instead).
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) {
        const QString home = data + QStringLiteral("/Trash");
        const bool fresh = !QFileInfo::exists(home);
        if (QDir().mkpath(home + QStringLiteral("/files")) && QDir().mkpath(home + QStringLiteral("/info")) && fresh)
            QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QFile item(from);
    if (!item.moveToTrash()) {
        if (error)
            *error = item.errorString();
        return false;
    }
    if (inTrashFiles(item.fileName()))
        return true;
    // Anywhere but a trash is no trash: the item goes back where it was.
    const QString landed = item.fileName();
    if (::rename(enc(landed).constData(), enc(from).constData()) == 0) {
        // And the note Qt wrote beside it goes, with the two folders when they are empty.
        const QFileInfo moved(landed);
        const QString root = QFileInfo(moved.absolutePath()).absolutePath() + QLatin1Char('/');
        QFile::remove(root + QStringLiteral("info/") + moved.fileName() + QStringLiteral(".trashinfo"));
        QDir().rmdir(root + QStringLiteral("info"));
        QDir().rmdir(root + QStringLiteral("files"));
        if (error)
            *error = QStringLiteral("the desktop's trash could not be found");
    } else if (error) {
        *error = QStringLiteral("the desktop's trash could not be found, and the item now lies at %1").arg(landed);
    }
    return false;
}

}  // namespace kt::fs
