// The game launch from game folders with hostile names: a stand-in hl.exe records its
// working folder and arguments. Nothing goes through a command shell: every argument
// arrives as a plain word and no "$(…)" or "`…`" is run.

#include "rig.h"

#include "support/game_stand_in.h"
#include "support/stand_ins.h"

#include "catalogue/paths.h"
#include "platform/shell.h"
#include "platform/shellexec.h"
#include "ui/exit_window.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kt;
namespace tree = kt::tree;

namespace {

QStringList gameFolderNames()
{
    return {
        QStringLiteral("My Games"),
        QStringLiteral("Ünïcødé Gämes 游戏"),
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("semi;colon & amp | pipe"),
        QStringLiteral("$(touch pwned)"),
        QStringLiteral("`touch pwned`"),
        QStringLiteral("-rf --help"),
        QStringLiteral("%1 %L1 %s"),
        QString(127, QChar(0x00E4)) + QLatin1Char('x'),  // 255 bytes
    };
}

TEST(HostileLaunch, GameFoldersWithHostileNames)
{
    const tree::Installation inst;
    const QString root = inst.root();
    const QString commandLine =
        QStringLiteral("-game vantor +exec \"my cfg.cfg\" ; $(touch pwned) `touch pwned` -console");
    const QStringList words = {"-game", "vantor", "+exec", "my cfg.cfg", ";", "$(touch", "pwned)", "`touch", "pwned`",
                               "-console"};
    for (const QString &name : gameFolderNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString game = root + name + QLatin1Char('/');
        test::writeGameScript(game + kGameExecutable);
        const QString M = game + QStringLiteral("vantor/");
        tree::makeDirs(M, "models");
        QString command = ui::ExitWindow::gameCommand(M, commandLine);
        ASSERT_NO_THROW(launchCommand(command, ShowNoActivate));
        const QList<test::Launch> runs = test::waitForLaunches(game + kGameExecutable);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].folder, root + name);
        EXPECT_EQ(runs[0].args, words);
    }
    for (const QString &rel : tree::allFiles(root))
        EXPECT_FALSE(rel == "pwned" || rel.endsWith("/pwned")) << rel.toStdString();
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

// An unquoted folder with a blank: whatever sits at the head before the blank is not
// what starts.
TEST(HostileLaunch, AFileAtTheHeadOfAFolderNameIsNotStarted)
{
    const tree::Installation inst;
    const QString root = inst.root();
    const QString game = root + QStringLiteral("My Games/hl.exe");
    test::writeGameScript(game);
    tree::writeFile(root, "My", "#!/bin/sh\ntouch \"$0.planted\"\n");
    ::chmod(QFile::encodeName(root + "My").constData(), 0755);
    QString command = ui::ExitWindow::gameCommand(root + QStringLiteral("My Games/vantor/"), "-game vantor");
    launchCommand(command, ShowNoActivate);
    const QList<test::Launch> runs = test::waitForLaunches(game);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].folder, root + QStringLiteral("My Games"));
    EXPECT_EQ(runs[0].args, QStringList({"-game", "vantor"}));
    EXPECT_FALSE(QFile::exists(root + "My.planted"));
}

// The readme of a program folder with a blank is opened as one file.
TEST(HostileLaunch, ReadmeInAFolderWithBlanks)
{
    test::RecordingLauncher recorder;
    QTemporaryDir temp;
    const QString P = withTrailingSep(temp.path()) + QStringLiteral("My Kitrack ; $(x)/");
    tree::writeFile(P, kReadmeFileName, "readme");
    setLauncher(&recorder);
    QString command = paths::readme(P);
    launchCommand(command, ShowNormal);
    setLauncher(nullptr);
    EXPECT_EQ(recorder.calls,
              QStringList{"open|" + P + kReadmeFileName + QStringLiteral("||") + P.left(P.size() - 1) + "|1"});
}

}  // namespace
