// Kills kitrack-add at random moments of an add and checks that the library never
// shows half a set: each new set is either absent or whole, and what a killed add
// left (hidden staging folders only) goes with the next add.
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "library/adder.h"
#include "platform/staging.h"
#include "support/archives.h"
#include "support/tree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace kt;
using kt::test::file;

namespace {

const QString kTool = QStringLiteral(KITRACK_ADD_EXE);

int killCount()
{
    const QByteArray env = qgetenv("KITRACK_ADD_KILLS");
    return env.isEmpty() ? 20 : env.toInt();
}

}  // namespace

TEST(AddCrash, AKilledAddNeverLeavesHalfASet)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString P = temp.path() + "/.local/kit rack/";
    for (const QString &c : classFolders())
        tree::makeDirs(P, c + "/VTM Default");
    // A pack for three classes, 4 MB files, each file's bytes its own.
    const QStringList names = {"v_m4.mdl", "w_m4.mdl", "p_m4.mdl", "v_knife.mdl", "w_knife.mdl", "v_hkmp5.mdl"};
    QList<kt::test::ArchiveItem> items;
    QHash<QString, QByteArray> content;
    for (int i = 0; i < names.size(); ++i) {
        QByteArray b(4 << 20, char('a' + i));
        b.prepend(names[i].toLatin1());
        content.insert(names[i], b);
        items.append(file("Pack/" + names[i], b));
    }
    const QString archive = temp.path() + "/Pack.tar";
    kt::test::writeArchive(archive, "tar", items);
    const QHash<QString, QStringList> setFiles = {
        {"m4", {"p_m4.mdl", "v_m4.mdl", "w_m4.mdl"}}, {"knife", {"v_knife.mdl", "w_knife.mdl"}}, {"mp5", {"v_hkmp5.mdl"}}};

    auto runOnce = [&](int killAfterMs) {
        QProcess p;
        p.start(kTool, {"--program-folder", P, archive});
        EXPECT_TRUE(p.waitForStarted());
        if (killAfterMs >= 0) {
            QThread::msleep(ulong(killAfterMs));
            ::kill(pid_t(p.processId()), SIGKILL);
        }
        p.waitForFinished(60000);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    auto clearSets = [&] {
        for (auto it = setFiles.cbegin(); it != setFiles.cend(); ++it)
            QDir(P + it.key() + "/Pack").removeRecursively();
    };

    // The longest of three whole runs: kill moments spread over all of an add, its
    // renames at the end included.
    int fullMs = 20;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(runOnce(-1));
        fullMs = std::max(fullMs, int(clock.elapsed()));
        clearSets();
    }

    QRandomGenerator rng(20261213);
    int whole = 0, absent = 0, killedWithLeftovers = 0;
    for (int k = 0; k < killCount(); ++k) {
        const bool finished = runOnce(int(rng.bounded(fullMs + fullMs / 5)));
        for (auto it = setFiles.cbegin(); it != setFiles.cend(); ++it) {
            const QString set = P + it.key() + "/Pack/";
            if (!QFileInfo(set).isDir()) {
                ++absent;
                EXPECT_FALSE(finished) << "a finished add lacks " << set.toStdString();
                continue;
            }
            ++whole;
            QStringList there = tree::allFiles(set);
            EXPECT_EQ(there, it.value()) << "kill " << k << ": " << set.toStdString();
            for (const QString &f : it.value())
                EXPECT_EQ(tree::readFile(set + f), content.value(f)) << "kill " << k << ": " << f.toStdString();
        }
        // Only hidden staging folders may be left; the next add's sweep removes them.
        bool leftovers = false;
        for (const QString &c : classFolders())
            for (const QString &n : QDir(P + c).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
                if (n.startsWith('.')) {
                    EXPECT_TRUE(n.startsWith(fs::kStagingPrefix)) << n.toStdString();
                    leftovers = true;
                }
        killedWithLeftovers += leftovers;
        library::sweepLeftovers(P);
        for (const QString &c : classFolders())
            EXPECT_TRUE(QDir(P + c).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(
                QRegularExpression("^\\.")).isEmpty());
        clearSets();
    }
    std::printf("full add %d ms; %d kills: %d sets whole, %d absent, %d kills left staging folders\n", fullMs,
                killCount(), whole, absent, killedWithLeftovers);
}
