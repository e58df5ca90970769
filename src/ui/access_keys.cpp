/*
 * Finds the ampersand that marks an access key and adds one to texts that have none. Both
 * giveAccessKeys functions work in two passes: the first gathers the keys already set into one
 * string, the second hands out letters not yet in it. A key set by hand is therefore known before
 * any new one is chosen, and the order of the second pass decides which item picks first.
 */
#include "access_keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QWidget>

namespace kt::ui {

QChar accessKeyOf(const QString &text)
{
    // Stops one short of the end: an ampersand as the last character has no letter after it and
    // marks nothing.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;  // "&&" is a shown ampersand
    }
    return {};
}

QString withFreeAccessKey(const QString &text, QString &used)
{
    if (text.isEmpty() || !accessKeyOf(text).isNull())
        return text;
    // With 's' and 'm' used, "Save Model" has no free word start; the second round takes the 'a'
    // and gives "S&ave Model".
    for (bool wordStartsOnly : {true, false}) {
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // The text has no key at this point, so this ampersand belongs to a shown pair or ends
            // the text.
            if (c == QLatin1Char('&')) {
                ++i;  // "&&"
                continue;
            }
            const bool wordStart = i == 0 || !text[i - 1].isLetterOrNumber();
            if (c.isLetterOrNumber() && (wordStart || !wordStartsOnly) && !used.contains(c.toLower())) {
                used += c.toLower();
                return text.left(i) + QLatin1Char('&') + text.mid(i);
            }
        }
    }
    return text;
}

void giveAccessKeys(const QList<QAction *> &actions)
{
    QString used;
    for (QAction *a : actions)
        if (const QChar k = accessKeyOf(a->text()); !k.isNull())
            used += k;
    for (QAction *a : actions)
        if (!a->isSeparator())
            a->setText(withFreeAccessKey(a->text(), used));
}

namespace {

// The key an Alt shortcut presses ("Alt+A" gives 'a'); null for any other shortcut.
QChar altKeyOf(const QKeySequence &shortcut)
{
    // The modifiers must be Alt alone, so Alt+Shift+A gives no key, nor does a sequence of several
    // key presses.
    if (shortcut.count() != 1 || shortcut[0].keyboardModifiers() != Qt::AltModifier)
        return {};
    // A named key such as "F4" has more than one character and is no letter to reserve.
    const QString key = QKeySequence(shortcut[0].key()).toString();
    return key.size() == 1 ? key[0].toLower() : QChar();
}

}  // namespace

void giveAccessKeys(QWidget *window)
{
    QList<QAbstractButton *> buttons;
    // The tab order, from the window's first control round to it again.
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && window->isAncestorOf(b) && !buttons.contains(b))
            buttons.append(b);
    // Buttons the focus chain did not reach come last, so they choose after those in the tab
    // order.
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (!buttons.contains(b))
            buttons.append(b);
    QList<QLabel *> labels;
    // A label's key moves the focus to its buddy, so a label without one has no use for a key.
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->buddy() && l->textFormat() == Qt::AutoText)
            labels.append(l);
    const QList<QGroupBox *> groups = window->findChildren<QGroupBox *>();

    QString used;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        for (QAction *a : bar->actions())
            if (const QChar k = accessKeyOf(a->text()); !k.isNull())
                used += k;
    for (QAbstractButton *b : std::as_const(buttons)) {
        // A button without text has no letter to mark, so its Alt shortcut is counted instead.
        if (const QChar k = accessKeyOf(b->text()); !k.isNull())
            used += k;
        else if (const QChar alt = altKeyOf(b->shortcut()); b->text().isEmpty() && !alt.isNull())
            used += alt;
    }
    for (QLabel *l : std::as_const(labels))
        if (const QChar k = accessKeyOf(l->text()); !k.isNull())
            used += k;
    for (QGroupBox *g : groups)
        if (const QChar k = accessKeyOf(g->title()); !k.isNull())
            used += k;

    for (QAbstractButton *b : std::as_const(buttons))
        if (!b->text().isEmpty())
            b->setText(withFreeAccessKey(b->text(), used));
    for (QLabel *l : std::as_const(labels))
        l->setText(withFreeAccessKey(l->text(), used));
    for (QGroupBox *g : groups)
        g->setTitle(withFreeAccessKey(g->title(), used));
}

}  // namespace kt::ui
