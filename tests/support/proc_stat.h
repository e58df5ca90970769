#pragma once
// Facts of a running process or thread as the system shows them in /proc.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

namespace kt::test {

// The fields of a /proc/…/stat file after the name: [0] state, [1] parent, … [16] nice.
inline QList<QByteArray> statFields(const QString &statFile)
{
    QFile stat(statFile);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

inline std::optional<int> niceOf(const QString &statFile)
{
    const QList<QByteArray> fields = statFields(statFile);
    if (fields.size() <= 16)
        return std::nullopt;
    return fields[16].toInt();
}

// The nice value of this process's thread called `name`, if one runs.
inline std::optional<int> niceOfThread(const QString &name)
{
    for (const QString &tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toUtf8())
            return niceOf("/proc/self/task/" + tid + "/stat");
    }
    return std::nullopt;
}

}  // namespace kt::test
