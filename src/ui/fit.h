#pragma once
// Texts laid out for one font must fit their boxes in whatever font the system gives:
// where the font runs wider, a narrower cut of it, then a smaller size.

#include <QSize>
#include <QString>

class QCheckBox;
class QLabel;
class QWidget;

namespace kt::ui {

// Narrows `w`'s font until `text` fits `room` (word-wrapped when `wrap`). Stops at 7 points.
void fitFont(QWidget *w, const QString &text, QSize room, bool wrap);
void fitLabel(QLabel *label);
void fitCheckBox(QCheckBox *box);

}  // namespace kt::ui
