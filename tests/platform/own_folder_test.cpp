#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The program finds its own folder from its real path, also when it is started through a
// link from somewhere else, so a link on the desktop still finds the library.
TEST(OwnFolder, StartedThroughALinkFindsTheRealFolder)
{
    const QString probe = QStringLiteral(KITRACK_OWN_FOLDER_PROBE);
    QTemporaryDir elsewhere;
    const QString link = elsewhere.path() + "/kitrack";
    ASSERT_TRUE(QFile::link(probe, link));
    for (const QString &program : {probe, link}) {
        QProcess p;
        p.setWorkingDirectory(elsewhere.path());
        p.start(program, {});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(), QFileInfo(probe).canonicalPath());
    }
}
