#pragma once
// The program on the player's desktop: a menu entry in ~/.local/share/applications/
// that starts the kitrack of one program folder, with its icon, and opens archives
// handed to it from a file manager.

#include <QString>
#include <QStringList>

namespace kt::app {

// The program's application id; the shipped desktop file and metadata carry it.
inline const QString kAppId = QStringLiteral("org.vtmkitrack.Kitrack");

// The archive types the program opens (its add dialog reads them).
QStringList archiveMimeTypes();

// The folder desktop entries go to: $XDG_DATA_HOME/applications, by default
// ~/.local/share/applications.
QString applicationsFolder();

// The entry of the program folder `P` (with its trailing separator): one file per
// program folder, so two unpacked copies keep an entry each.
QString desktopEntryPath(const QString &P);

// The icon the entry of `P` names: {P}desktop/org.vtmkitrack.Kitrack.svg, or where the
// folder has none, the program's icon painted into the data folder's icon theme
// ($XDG_DATA_HOME/icons/hicolor/256x256/apps/), which installDesktopEntry writes.
QString entryIconPath(const QString &P);

// The entry's text, or an empty text and `error` when the folder's path cannot be
// written in an entry (a line break in it).
QString desktopEntryText(const QString &P, QString *error = nullptr);

// Writes or removes the entry; false with the system's reason in `error`.
bool installDesktopEntry(const QString &P, QString *error);
bool removeDesktopEntry(const QString &P, QString *error);

}  // namespace kt::app
