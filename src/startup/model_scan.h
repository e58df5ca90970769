#pragma once
// The model scan: finds the model sets of every class folder, offers each in the
// selectors of the model slots it has a file for, and names it in blue on the slots
// whose installed file is that set's file (same length, same time to the second).

#include "state/session.h"

#include <QString>
#include <QStringList>

namespace kt {

struct WeaponClass;

// Adds every subfolder of `folder` to `dirlist`, which stays sorted without regard to
// case. Plain files, hidden folders, "." and ".." do not count; nothing else is skipped.
void addSubfoldersSorted(const QString &folder, QStringList &dirlist);
// Clears `dirlist` and fills it, sorted, with the model sets of {P}{C}/: every subfolder
// except the default set ("VTM Default" in any case).
void listModelSets(const Session &s, const QString &classFolder, QStringList &dirlist);

// The whole model scan: the nine class folders in scan order, the sets of each in
// alphabetical order. `dirlist` ends up holding the sets of the last class folder.
void scanModelSets(Session &s, QStringList &dirlist);
void scanModelSets(Session &s);

// Offers one model set: for each class whose files live in the class folder (the
// beretta folder: beretta, then akimbo) shows its scan text, adds the set to the
// selector of every model slot whose file the set holds, and matches the set.
void offerModelSet(Session &s, const QString &classFolder, const QString &setName);

// Names the set in blue on every model slot of one class whose installed file
// {M}models/{F} equals the set's file in length and modification time. The key is the
// class folder (handcannon for the hand cannon) or "ab" for the akimbo class, letter
// case ignored; any other key does nothing.
void labelMatchingModels(Session &s, const QString &setName, const QString &classKey);

// Whether {P}{C}/{S}/{F} and {M}models/{F} have the same modification time to the
// second. False when either time cannot be read.
bool modelTimeMatchesInstalled(const Session &s, const QString &classFolder, const QString &setName, const QString &file);

// The key under which labelMatchingModels knows a class: its folder when the class owns the
// folder, its class code otherwise ("ab").
QString modelClassKey(const WeaponClass &cls);

}  // namespace kt
