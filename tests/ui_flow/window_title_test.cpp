// The model dialog has no title text. Qt gives an empty title the program's name on X,
// which only a real X server shows: the test starts one (Xvfb) and reads the title the
// window system got.

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

TEST(WindowTitle, ModelDialogShowsNoTitleText)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty() || QStandardPaths::findExecutable("xprop").isEmpty())
        GTEST_SKIP() << "Xvfb or xprop is not installed (scripts/setup installs them)";

    // Xvfb picks a free display itself and names it on its output once it is ready.
    QProcess server;
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    ASSERT_TRUE(server.waitForStarted(30000));
    QByteArray display;
    while (!display.contains('\n') && server.waitForReadyRead(60000))
        display += server.readAllStandardOutput();
    ASSERT_TRUE(display.contains('\n')) << "Xvfb named no display";

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    probe.setProcessEnvironment(env);
    probe.start(KITRACK_TITLE_PROBE, QStringList());
    const bool finished = probe.waitForFinished(120000);
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    server.terminate();
    server.waitForFinished(10000);
    ASSERT_TRUE(finished && probe.exitCode() == 0) << err.toStdString();

    // Both names the window manager may show: blank, never the program's name.
    for (const char *property : {"_NET_WM_NAME", "WM_NAME"}) {
        const QRegularExpression line(QString("^%1\\([A-Z0-9_]+\\) = \"(.*)\"$").arg(property),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(out);
        ASSERT_TRUE(m.hasMatch()) << property << " missing in: " << out.toStdString();
        EXPECT_TRUE(m.captured(1).trimmed().isEmpty()) << property << " = " << m.captured(1).toStdString();
    }
}

}  // namespace
