#pragma once
// Runs a built tool with an argument list and collects what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kt::test {

struct ToolRun {
    int code = -1;
    QString out, err;
    bool finished = false;
};

inline ToolRun runTool(const QString &program, const QStringList &args, const QString &workingFolder = QString())
{
    QProcess p;
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(program, args);
    ToolRun r;
    r.finished = p.waitForStarted() && p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    r.code = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace kt::test
