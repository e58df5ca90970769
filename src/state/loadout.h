#pragma once
// Named loadouts: the 55 selectors' texts by control name, one small text file per
// loadout in {P}loadouts/ (<name>.txt, UTF-8, written atomically). Loading one selects
// each stored entry and installs nothing: Apply does that.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kt {

class Board;

struct Loadout {
    QHash<QString, QString> texts;  // selector control name -> selector text
};

QString loadoutsDir(const QString &P);  // {P}loadouts/

// The saved loadouts' names, sorted without regard to case.
QStringList loadoutNames(const QString &P);
// The stored name of the loadout called `name` in any letter case; empty when none.
QString existingLoadout(const QString &P, const QString &name);

// Why `name` cannot name a loadout (the same rules as a set's folder name: not empty,
// no blanks at either end, no separator or control character, not hidden, not "." or
// ".."), or nothing when it can.
std::optional<QString> loadoutNameProblem(const QString &name);

// The current selection of every selector.
Loadout currentLoadout(const Board &board);

// The file's text, and its reading back: one line per selector, "list_vknife=Mac-10",
// backslash, carriage return and line feed in a text escaped as \\, \r and \n.
QByteArray formatLoadout(const Loadout &loadout);
struct LoadoutRead {
    std::optional<Loadout> loadout;
    QString error;  // when there is none: what is wrong with the file
};
LoadoutRead parseLoadout(const QByteArray &content);

// Writes {P}loadouts/<name>.txt atomically, making the folder; replaces a loadout of
// the same name in any letter case. The error text says what failed.
bool saveLoadout(const QString &P, const QString &name, const Loadout &loadout, QString *error);
LoadoutRead readLoadout(const QString &P, const QString &name);
bool deleteLoadout(const QString &P, const QString &name);

// Selects each stored entry (the exact name first, then one that differs only in
// letter case). A slot whose entry its selector no longer holds stays as it is; the
// result names those slots ("Knife, View Model: Mac-10").
QStringList selectLoadout(Board &board, const Loadout &loadout);

}  // namespace kt
