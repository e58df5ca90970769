#pragma once

#include <QString>

namespace kt {

// 1.0.8 is written 1.08: major, a point, then minor and revision together.
inline QString versionText()
{
    return QString::number(KITRACK_VERSION_MAJOR) + QLatin1Char('.') + QString::number(KITRACK_VERSION_MINOR) +
           QString::number(KITRACK_VERSION_PATCH);
}

inline const QString kProductName = QStringLiteral("VTM Kitrack");

}  // namespace kt
