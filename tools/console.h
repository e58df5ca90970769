// Standard output and error of the command-line tools, as text streams.
#pragma once

#include <QTextStream>

namespace kt::tools {

inline QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

inline QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

}  // namespace kt::tools
