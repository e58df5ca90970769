// The mod folder check: each way a mod folder cannot be used gives its own problem and
// advice, made for real on the file system (a read-only bind mount, a folder only its
// owner may read, checked as another user).

#include "apply/mod_folder.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "support/tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

using namespace kt;
namespace tree = kt::tree;

namespace {

struct Case {
    const char *name;
    // Makes the mod folder's trouble below {root}; returns the mod folder to check.
    QString (*make)(const QString &root);
    const char *problem;  // start of the problem text; empty for a usable folder
    int code;
    const char *advice;   // a piece of the message's advice
};

QString usable(const QString &root)
{
    tree::makeDirs(root, "game/vantor/models");
    return root + "game/vantor/";
}
QString vanished(const QString &root) { return root + "game/moved away/vantor/"; }
QString aFile(const QString &root)
{
    tree::writeFile(root, "game/vantor", "not a folder");
    return root + "game/vantor/";
}
QString emptyText(const QString &) { return QString(); }

const Case kCases[] = {
    {"Usable", usable, "", 0, ""},
    {"Vanished", vanished, "The folder does not exist", ENOENT, "Put the folder back where it was"},
    {"NotAFolder", aFile, "The folder is not a folder", ENOTDIR, "Put the folder back where it was"},
    {"NotSet", emptyText, "is not set", ENOENT, "Put the folder back where it was"},
};

class ModFolderCases : public ::testing::TestWithParam<Case> {};

TEST_P(ModFolderCases, NameTheProblemAndTheAdvice)
{
    tree::PlayerRoot temp;
    const Case &c = GetParam();
    const QString M = c.make(temp.path());
    const ModFolderProblem p = modFolderProblem(M);
    if (*c.problem == '\0')
        EXPECT_TRUE(p.ok()) << p.what.toStdString();
    else
        EXPECT_TRUE(p.what.startsWith(QString::fromLatin1(c.problem))) << p.what.toStdString();
    EXPECT_EQ(p.code, c.code);
    if (p.ok())
        return;
    const QString message = modFolderMessage(M, p);
    EXPECT_TRUE(message.contains(M));
    EXPECT_TRUE(message.contains(QString::fromLatin1(c.advice))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Make room")));
}

INSTANTIATE_TEST_SUITE_P(ModFolder, ModFolderCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// The mod folder, or one of the folders the program writes into, bound read-only: the
// check refuses it up front (at start-up and before any walk), naming the folder.
TEST(ModFolder, ReadOnlyBindMountCannotBeWrittenTo)
{
    const struct {
        const char *sub;
        const char *what;
    } rows[] = {
        {"", "The folder"},
        {"models", "Its folder models"},
        {"sound", "Its folder sound"},
        {"sprites", "Its folder sprites"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.sub);
        tree::PlayerRoot temp;
        const QString M = usable(temp.path());
        tree::makeDirs(M, "sound/m4");
        tree::makeDirs(M, "sprites");
        const QByteArray path = QFile::encodeName(QDir::cleanPath(M + row.sub));
        if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
        const bool ro = ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        const ModFolderProblem p = modFolderProblem(M);
        ::umount2(path.constData(), MNT_DETACH);
        if (!ro)
            GTEST_SKIP() << "cannot remount read-only here";
        EXPECT_EQ(p.what, QString::fromLatin1(row.what) + QStringLiteral(" cannot be written to: ") +
                              fs::errorMessage(EROFS));
        EXPECT_EQ(p.code, EROFS);
        EXPECT_TRUE(modFolderMessage(M, p).contains(QStringLiteral("read-only file system")));
    }
}

TEST(ModFolder, AnotherUsersPrivateFolderCannotBeRead)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty() || ::geteuid() != 0)
        GTEST_SKIP() << "needs setpriv and root to check as another user";
    tree::PlayerRoot temp;
    const QString M = usable(temp.path());
    // Everybody may walk to the mod folder; only its owner (root) may read it.
    const QString stop = QFileInfo(QDir::cleanPath(temp.base())).path();
    for (QString up = QDir::cleanPath(temp.path() + "game"); up != stop && up.size() > 1; up = QFileInfo(up).path())
        ::chmod(QFile::encodeName(up).constData(), 0755);
    ::chmod(QFile::encodeName(temp.path() + "game/vantor").constData(), 0700);

    QProcess probe;
    probe.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", KITRACK_MOD_FOLDER_PROBE, M});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    if (probe.exitCode() != 0)
        GTEST_SKIP() << "cannot run as another user here: " << probe.readAllStandardError().toStdString();
    EXPECT_EQ(said, QStringLiteral("%1|The folder cannot be read: %2").arg(EACCES).arg(fs::errorMessage(EACCES)));
}

}  // namespace
