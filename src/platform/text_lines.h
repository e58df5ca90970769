#pragma once
// Splitting a text file into lines: a line ends with CR LF or CR; a lone LF stays in
// its line. 8-bit text in the local encoding.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kt {

inline QStringList splitTextLines(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r')
            continue;
        lines.append(QString::fromLocal8Bit(bytes.mid(start, i - start)));
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.append(QString::fromLocal8Bit(bytes.mid(start)));
    return lines;
}

}  // namespace kt
