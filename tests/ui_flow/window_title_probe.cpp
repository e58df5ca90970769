// Shows the model dialog on a real X server (the test starts one) and prints the title
// the window system got for it, as a window manager would read it.

#include "ui/model_dialog.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VTM Kitrack"));  // as the program calls itself
    kt::ui::ModelDialog dialog;
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog, 30000)) {
        std::fprintf(stderr, "the dialog never showed\n");
        return 2;
    }
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(dialog.winId()),
                                          QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME")});
    if (!xprop.waitForFinished(30000) || xprop.exitCode() != 0) {
        std::fprintf(stderr, "xprop failed: %s\n", xprop.readAllStandardError().constData());
        return 3;
    }
    std::fputs(xprop.readAllStandardOutput().constData(), stdout);
    return 0;
}
