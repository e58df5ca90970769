#pragma once
// Shared pieces of the reliability tests: a small file system that fills up, files
// that even root cannot change, and an Apply session on a real tree whose labels can
// be checked against what is really installed.

#include "apply/apply.h"
#include "catalogue/catalogue.h"
#include "support/scripted_dialogs.h"
#include "support/tree.h"

#include <QString>
#include <QStringList>

namespace kt::rig {

// A tmpfs of a given size mounted on a folder for the life of the object. Mounting
// needs root (or the capability); `why` says what stopped it otherwise.
class SmallDisk {
public:
    SmallDisk() = default;
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mount(const QString &folder, qint64 bytes, QString *why);
    // Fills the disk with a file of its own until only `room` bytes are left.
    void fill(qint64 room);

private:
    QString m_folder;
};

// A folder bound read-only onto itself for the life of the object (mount --bind, then
// remount read-only). Needs root; `why` says what stopped it otherwise.
class ReadOnlyBind {
public:
    ReadOnlyBind() = default;
    ~ReadOnlyBind();
    ReadOnlyBind(const ReadOnlyBind &) = delete;
    ReadOnlyBind &operator=(const ReadOnlyBind &) = delete;
    bool mount(const QString &folder, QString *why);

private:
    QString m_folder;
};

// Sets or clears the immutable flag (chattr +i). False, with the reason, where the
// file system or the process's rights do not allow it.
bool setImmutable(const QString &path, bool on, QString *why = nullptr);

// Hidden files anywhere below `root` (the file layer's temporary files among them).
QStringList hiddenFiles(const QString &root);

// An Apply session on a real tree as start-up leaves it with nothing but defaults
// installed: every selector on the default entry, every label "VTM Default" green.
struct ApplyRig {
    explicit ApplyRig(const QString &root = QString(), bool installDefaults = true);
    tree::Installation inst;
    Board board;
    test::ScriptedDialogs dialogs;
    Session s;

    // Offers `set` in the slot's selector and selects it.
    void choose(const Slot &slot, const QString &set);
    // Where the slot's file is installed, and where `setText` keeps it.
    QString installed(const Slot &slot) const;
    QString source(const Slot &slot, const QString &setText) const;
    // Labels that say something other than what is installed: for each slot whose label
    // names a set or the default, the installed file must equal that set's file.
    QStringList dishonestLabels() const;
};

// Bytes and modification time equal.
bool sameFile(const QString &a, const QString &b);

}  // namespace kt::rig

// Readable test output for texts.
#include <ostream>
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
