#include "look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

void centreOnScreen(QWidget *w, QSize outer)
{
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), outer.isValid() ? outer : w->frameGeometry().size());
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

}  // namespace kt::ui
