/*
 * Puts tests under disk conditions an ordinary folder doesn't give (a full disk, a read-only
 * folder, an unchangeable file) and compares installed files with the labels shown for them. The
 * two mount classes keep the folder they mounted, and an empty name tells their destructors that
 * there is nothing to undo. In ApplyRig the tree comes first and the session starts on it; the
 * label check then turns a slot and its caption into two paths and compares the files there.
 */
#include "rig.h"

#include "catalogue/paths.h"
#include "state/board.h"
#include "startup/lists.h"
#include "support/apply_session.h"
#include "support/first_run_files.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kt::rig {

SmallDisk::~SmallDisk()
{
    // A lazy unmount detaches the folder at once even if something still holds a file open on it,
    // where a plain unmount would fail as busy.
    if (!m_folder.isEmpty())
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::mount(const QString &folder, qint64 bytes, QString *why)
{
    tree::makeDirs(folder, QString());
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
        *why = QStringLiteral("cannot mount a small tmpfs here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Kept only after the mount succeeded, so a failed one leaves the destructor nothing to
    // unmount. fill() appends its file name straight to this path, hence the separator.
    m_folder = withTrailingSep(folder);
    return true;
}

void SmallDisk::fill(qint64 room)
{
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const QByteArray block(64 * 1024, 'f');
    qint64 written = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n <= 0)
            break;
        written += n;
    }
    // Give back `room` bytes, rounded to whole pages as tmpfs counts them.
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    // With 1,048,576 bytes written, a room of 10,000 and pages of 4,096, this keeps 253 pages
    // (1,036,288 bytes) and frees 12,288: rounding down what is kept rounds up the room. A room
    // larger than the file gives 0.
    const qint64 keep = std::max<qint64>(0, (written - room) / page * page);
    if (::ftruncate(fd, keep) != 0) {
        // leaves the disk fuller than asked; the tests only need it to fill up
    }
    ::close(fd);
}

ReadOnlyBind::~ReadOnlyBind()
{
    if (!m_folder.isEmpty())
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool ReadOnlyBind::mount(const QString &folder, QString *why)
{
    const QByteArray path = QFile::encodeName(folder);
    // Linux ignores the read-only flag while it creates a bind mount, so that takes the second
    // call below.
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        *why = QStringLiteral("cannot bind-mount here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Set between the two calls: if the remount fails, the bind mount already exists and the
    // destructor must still remove it.
    m_folder = folder;
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        *why = QStringLiteral("cannot remount read-only (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool setImmutable(const QString &path, bool on, QString *why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!ok && why)
        *why = QStringLiteral("chattr +i is not available here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return ok;
}

QStringList hiddenFiles(const QString &root)
{
    QStringList out;
    // Only the last part of the path counts: a/.c is reported, a/.b/c is not.
    for (const QString &rel : tree::allFiles(root))
        if (QFileInfo(rel).fileName().startsWith(QLatin1Char('.')))
            out.append(rel);
    return out;
}

bool sameFile(const QString &a, const QString &b)
{
    // Existence is checked first so that two missing files don't pass as equal.
    return tree::exists(a) && tree::exists(b) && tree::readFile(a) == tree::readFile(b) &&
           tree::mtimeOf(a) == tree::mtimeOf(b);
}

ApplyRig::ApplyRig(const QString &root, bool installDefaults) : inst(root)
{
    inst.addDefaultSets();
    if (installDefaults)
        inst.installDefaults();
    test::startSession(s, inst, board, dialogs);
}

void ApplyRig::choose(const Slot &slot, const QString &set)
{
    if (!board.hasEntry(slot.index, set, Qt::CaseSensitive))
        board.addEntry(slot.index, set);
    board.selectText(slot.index, set, Qt::CaseSensitive);
}

QString ApplyRig::installed(const Slot &slot) const
{
    return s.M() + test::installedRel(slot.cls->classFolder, slot.file);
}

QString ApplyRig::source(const Slot &slot, const QString &setText) const
{
    const QString C = slot.cls->classFolder;
    // The selector's default entry and the label's default caption both lead to the default set's
    // folder; any other text is taken as the name of a set.
    const QString dir = setText == kDefaultEntry || setText == kDefaultCaption ? paths::defaultSetDir(s.P(), C)
                                                                               : paths::setDir(s.P(), C, setText);
    return dir + (slot.isSound() ? QStringLiteral("sound/") : QString()) + slot.file;
}

QStringList ApplyRig::dishonestLabels() const
{
    QStringList out;
    for (const Slot &slot : allSlots()) {
        const QString caption = board.caption(slot.index);
        if (caption == kUnknownCaption)
            continue;
        if (!sameFile(installed(slot), source(slot, caption)))
            out.append(slot.labelName() + QStringLiteral(" reads ") + caption);
    }
    return out;
}

}  // namespace kt::rig
