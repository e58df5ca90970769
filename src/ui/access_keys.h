#pragma once
// Access keys: the underlined letter that Alt and the letter press, in the menus and in
// every window. Keys set by hand stay; every other item gets the first free letter of
// its text, a word's first letter before any other, so no two items of one menu or one
// window share a key.

#include <QChar>
#include <QList>
#include <QString>

class QAction;
class QWidget;

namespace kt::ui {

// The access key of a text ("Save &Model" gives 'm'), lower case; null when it has none.
// "&&" is a shown ampersand, not a key.
QChar accessKeyOf(const QString &text);

// `text` with an access key on its first letter not in `used` (a word's first letter
// before any other); the key chosen is added to `used`. A text that has a key keeps it,
// and one without a free letter stays as it is.
QString withFreeAccessKey(const QString &text, QString &used);

// Gives each item of `actions` without an access key the first free letter of its text.
void giveAccessKeys(const QList<QAction *> &actions);

// The same for a window: its buttons and check boxes (in their tab order) first, then its
// labels that name a field (a buddy), then its group boxes. Keys already taken in the
// window count as used: texts with keys, Alt shortcuts of picture buttons and the titles
// of the window's menu bar.
void giveAccessKeys(QWidget *window);

}  // namespace kt::ui
