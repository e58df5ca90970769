#include "look.h"

#include <QFontDatabase>

namespace kt::ui {

QFont kitFont(double pointSize, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    if (!QFontDatabase::families().contains(QStringLiteral("MS Sans Serif")))
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

}  // namespace kt::ui
