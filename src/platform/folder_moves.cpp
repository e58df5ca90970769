// Renaming a set's folder without replacing anything, and moving it to the trash.

#include "files.h"
#include "files_internal.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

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

bool moveToTrash(const QString &path, QString *error)
{
    if (const int fault = takeFault(FaultOp::Rename)) {
        if (error)
            *error = errorText(fault);
        return false;
    }
    QFile item(resolve(path));
    if (item.moveToTrash())
        return true;
    if (error)
        *error = item.errorString();
    return false;
}

}  // namespace kt::fs
