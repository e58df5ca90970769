#pragma once
// The platform room: the only code that touches the operating system (this file layer,
// shell launch, the sound player's seam, pauses, progress, staging folders, locks and
// scheduling). It uses QtCore and the catalogue's path forms, and no other room.
//
// The file layer: the only code that touches files and folders. Names are found
// without regard to letter case, component by component (the exact name first,
// otherwise the first entry of the parent folder that matches ignoring case), so
// the game's files are found whatever case they were stored in. Hidden items (dot
// files) are never listed and count as absent, but only as the item asked about: the
// folders above it on a path (~/.wine, ~/.local) are walked like any other. A folder
// that may be entered but not listed is walked by exact names. Copies replace their
// target atomically and keep the source's modification time.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kt::fs {

enum class Filter {
    Normal,     // plain files only
    Directory,  // plain files and folders
};

// The running program's folder, without a trailing separator except at the root.
QString ownFolder();
// The process's current folder.
QString currentFolder();

// The path of the existing item that `path` names without regard to letter case.
// Components that do not exist are kept as written.
QString resolve(const QString &path);

// Names in a folder, as stored and in the file system's order; never hidden items,
// never "." or "..". A missing folder gives nothing.
QStringList list(const QString &folder, Filter filter);
// The same listing with each item's folder bit, as one look at the folder gives both.
struct Item {
    QString name;
    bool folder = false;
};
QList<Item> listItems(const QString &folder, Filter filter);
// Listing of one exact path: the stored name of the item it names (found without
// regard to letter case), or an empty text. With Filter::Normal only a plain file counts.
QString storedName(const QString &path, Filter filter);

// A plain file's stored name (found without regard to case), length and modification
// time, from one look-up; nullopt when no plain file is there (hidden files included).
// `readable` is false when the file is listed but its length and time cannot be read.
struct FileFacts {
    QString storedName;
    bool readable = false;
    qint64 length = 0;
    qint64 modifiedSeconds = 0;
};
std::optional<FileFacts> fileFacts(const QString &path);

bool isDir(const QString &path);
bool isFile(const QString &path);
std::optional<qint64> length(const QString &path);
// Modification time in whole seconds since the epoch.
std::optional<qint64> modifiedSeconds(const QString &path);

enum class CopyStatus {
    Ok,
    MissingFolder,  // a folder on the source or target path does not exist
    MissingSource,  // the source file does not exist in its folder
    Failed,         // anything else: write-protected target, full disk, read error, ...
};

struct CopyResult {
    CopyStatus status = CopyStatus::Ok;
    QString error;  // what went wrong, for messages
    int code = 0;   // the system's error number (errno) when one is known
    bool ok() const { return status == CopyStatus::Ok; }
};

// What the player can do about a failure with the system's error number `code`: make
// room on the disk only for a full disk; write access for a read-only file system or a
// denied write; the folder for a missing one. Never empty.
QString whatToDo(int code);
// The system's text for error number `code` ("No space left on device").
QString errorMessage(int code);

struct CopyOptions {
    // Flush the new file and its folder to disk before returning. Used for copies that
    // protect something the program is about to overwrite (backups, saved models).
    bool durable = false;
};

// Gives the target the source's bytes and modification time. An existing target
// (found without regard to case, keeping its stored name) is replaced atomically; on
// any failure it is left whole. A target whose write bits are all clear counts as
// write-protected and is not replaced. The copy's owner may always write it.
CopyResult copy(const QString &source, const QString &target, CopyOptions options = {});

// Whether the two files hold the same bytes (found without regard to case). False when
// either cannot be read. Reads both at most once, stopping at the first difference.
bool sameContents(const QString &a, const QString &b);

// Removes the hidden temporary files that copies cut short (a killed program, a copy
// whose removal of its temporary file the file system refused) left in `folder` and
// every folder below it, each time it is called; a temporary file a running copy holds
// stays.
void sweepStaleTempsBelow(const QString &folder);
// The same for `folder` alone.
void sweepStaleTempsIn(const QString &folder);

// A file that copies refuse to replace: all its write bits clear, or marked immutable
// or append-only (chattr +i, +a), which stops even the administrator.
bool isWriteProtected(const QString &path);

// Renames within one folder; works when only the letter case changes. Refuses to
// replace a different existing file.
bool rename(const QString &oldPath, const QString &newPath);
bool remove(const QString &path);
// Fails when the name exists (in any letter case), is invalid or has no parent;
// `error` then gets the system's error number (EEXIST, EINVAL, ENOENT, EROFS, ...).
bool makeDir(const QString &path, int *error = nullptr);
// Fails while the folder holds anything.
bool removeDir(const QString &path);

// Renames the folder (or file) `oldPath` to `newPath` in the same folder, never over
// anything that has that name already; a change of letter case alone works. False with
// the system's error number in `error` (EEXIST when the name is taken).
bool renameNoReplace(const QString &oldPath, const QString &newPath, int *error = nullptr);
// Moves a file or folder with everything in it to the desktop's trash (the freedesktop
// trash: the home trash, or the trash folder of the disk it lies on), from where the
// file manager can put it back. False with the system's reason in `error`.
bool moveToTrash(const QString &path, QString *error = nullptr);

// The file's lines without their ends (CR LF or CR), decoded from the local 8-bit
// encoding. nullopt when the file cannot be opened or read.
std::optional<QStringList> readLines(const QString &path);

// The file's bytes; nullopt when it cannot be read or is larger than `maxBytes`.
std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes);

struct WriteResult {
    bool ok = true;
    QString error;
    int code = 0;  // the system's error number when one is known
};
// Replaces the file's whole content atomically; the old file stays whole on failure.
// The path is found without regard to case; with `exactName` the file's own name is
// taken exactly as given (a file whose name differs only in case is left alone). When
// the folder takes no new files but the file exists and can be written, the file is
// written in place (not atomic; the old bytes are put back on failure).
WriteResult writeWholeFile(const QString &path, const QByteArray &content, bool exactName = false);

// The folder one level up, with a trailing separator; the root stays the root.
QString parentFolder(const QString &folder);

// While one of these lives, folder listings and file lengths and times are
// remembered, so a scan lists each folder once however many names it looks up.
// Only for stretches that do not write (the start-up scans).
class ListingCache {
public:
    ListingCache();
    ~ListingCache();
    ListingCache(const ListingCache &) = delete;
    ListingCache &operator=(const ListingCache &) = delete;
};

// Faults for tests: the next `skip`+1-th operation of the kind fails with errno `error`.
// Copies and writes fail in the middle of their bytes, once the temporary file holds
// half of them. A sync fault strikes the flush of a durable copy's or a whole-file
// write's new file, once all its bytes are written, as a failing disk would (EIO).
enum class FaultOp { Copy, Write, MakeDir, Rename, Remove, Sync };
void injectFault(FaultOp op, int error, int skip = 0);
void clearFaults();
// A slow disk for tests: the next copy waits, its temporary file open and none of its
// bytes written, until released (at most ten seconds), then copies as ever.
void holdNextCopy();
bool copyHeld();  // a copy waits now
void releaseHeldCopy();

}  // namespace kt::fs
