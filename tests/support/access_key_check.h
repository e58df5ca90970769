#pragma once
// What a player pressing Alt finds in a window: every control that should have an
// access key and has none, and every key two controls share. It walks the window's
// shown children, so controls added to a window later are checked too.

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QStringList>
#include <QWidget>

namespace kt::test {

// The underlined letter of a caption ("Save &Model" gives "m"); "&&" is a shown "&".
inline QString underlinedLetter(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text.mid(i + 1, 1).toLower();
        ++i;
    }
    return {};
}

// The letter of an Alt+letter shortcut, for buttons that show a picture instead of a caption.
inline QString altLetter(const QKeySequence &shortcut)
{
    if (shortcut.count() != 1 || shortcut[0].keyboardModifiers() != Qt::AltModifier)
        return {};
    const QString key = QKeySequence(shortcut[0].key()).toString();
    return key.size() == 1 ? key.toLower() : QString();
}

inline QString describe(const QWidget *w, const QString &text)
{
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()) +
           QStringLiteral(" \"") + text + QLatin1Char('"');
}

// Each problem as a line: "no key: cmd_ok \"OK\"", "key x twice: a, b".
inline QStringList accessKeyProblems(QWidget *window)
{
    QStringList problems;
    QMultiMap<QString, QString> owners;  // key -> controls
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        if (bar->isVisibleTo(window))
            for (QAction *a : bar->actions())
                if (const QString k = underlinedLetter(a->text()); !k.isEmpty())
                    owners.insert(k, QStringLiteral("menu \"") + a->text() + QLatin1Char('"'));
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(window))
            continue;
        QString key = underlinedLetter(b->text());
        if (key.isEmpty() && b->text().isEmpty())
            key = altLetter(b->shortcut());
        if (key.isEmpty())
            problems << QStringLiteral("no key: ") + describe(b, b->text());
        else
            owners.insert(key, describe(b, b->text()));
    }
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!l->isVisibleTo(window) || !l->buddy())
            continue;
        const QString key = underlinedLetter(l->text());
        if (key.isEmpty())
            problems << QStringLiteral("no key: ") + describe(l, l->text());
        else
            owners.insert(key, describe(l, l->text()));
    }
    for (QGroupBox *g : window->findChildren<QGroupBox *>())
        if (g->isVisibleTo(window))
            if (const QString k = underlinedLetter(g->title()); !k.isEmpty())
                owners.insert(k, describe(g, g->title()));
    for (const QString &k : owners.uniqueKeys())
        if (owners.count(k) > 1)
            problems << QStringLiteral("key ") + k + QStringLiteral(" twice: ") + owners.values(k).join(QStringLiteral(", "));
    return problems;
}

// The same for the items of one menu: every item but separators has a key, none twice.
inline QStringList menuKeyProblems(const QList<QAction *> &actions)
{
    QStringList problems;
    QMultiMap<QString, QString> owners;
    for (QAction *a : actions) {
        if (a->isSeparator())
            continue;
        const QString k = underlinedLetter(a->text());
        if (k.isEmpty())
            problems << QStringLiteral("no key: \"") + a->text() + QLatin1Char('"');
        else
            owners.insert(k, a->text());
    }
    for (const QString &k : owners.uniqueKeys())
        if (owners.count(k) > 1)
            problems << QStringLiteral("key ") + k + QStringLiteral(" twice: ") + owners.values(k).join(QStringLiteral(", "));
    return problems;
}

}  // namespace kt::test
