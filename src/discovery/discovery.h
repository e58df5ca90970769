#pragma once
// The discovery room: finding the game's mod folder on the player's disk. It uses QtCore
// and the catalogue and platform rooms.
//
// Finds the game's mod folder wherever a player's Linux desktop keeps games: Wine
// prefixes, the prefixes of the common Wine managers, and game store libraries (also
// sandboxed ones) with their compatibility prefixes, all below the home folder (and the
// further libraries the stores name). A mod folder is a folder named "vantor" in any
// letter case that holds a "models" folder in any letter case.
//
// Each prefix's drive C and each library game is a place of its own. First the places
// are gathered and the shapes games have there (common/*/vantor, drive_c/*/vantor,
// drive_c/Program Files*/*/vantor, ~/Games/*/vantor) are looked at in every place; only
// then are all places walked, level by level. Places that overlap are searched each on
// its own, so one never hides the other's games; within a place every folder is read
// at most once.
//
// The search is bounded: at most kMaxDepth levels below each place, at most the given
// time in all (the reading of library lists included), never through a link that leaves
// the place or back into a folder the place has seen; folders it cannot read are
// skipped. Paths are given as they were reached, links kept: a prefix whose drive_c
// links to another disk is reported below the prefix, where Wine looks for it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

namespace kt::discovery {

inline constexpr int kMaxDepth = 6;
inline constexpr std::chrono::milliseconds kTimeBudget{1000};
// A library list is read only when it is a regular file, and only this much of it.
inline constexpr qint64 kMaxLibraryList = 1 << 20;

struct Found {
    // Mod folders, without a trailing separator, as reached (links kept); sorted, each
    // folder once however many ways lead to it.
    QStringList modFolders;
    // The drive_c folder of every Wine prefix found, as reached; sorted, each once.
    QStringList driveCs;
    // True when the time ran out before every place was searched.
    bool timedOut = false;
};

// The player's home folder: $HOME, or the system's idea of it when that is unset.
QString homeFolder();

// Searches the places below `home` (no trailing separator needed).
Found discover(const QString &home, std::chrono::milliseconds budget = kTimeBudget);

// The places searched, for messages and the readme: "~/.wine/drive_c", ...
QStringList placeDescriptions();

// `path` with the home folder written as "~" ("~/.wine/drive_c"); other paths as they are.
QString shortPath(const QString &path, const QString &home);

// True when `folder` or one of the folders above it is a mod folder.
bool insideModFolder(const QString &folder);

// True when `name` is a dot folder on the way to one of the places (".wine", ".steam",
// ".local", ".var", ".PlayOnLinux"), which a folder browser should show.
bool leadsToPlaces(const QString &name);

// The library folders that a store's library list file (libraryfolders.vdf) names,
// as written there (separators unescaped). Both the old form ("1" "/path") and the
// newer one ("path" "/path" inside a numbered block) are read, in time linear in the
// text's length.
QStringList libraryFoldersFromVdf(const QByteArray &text);

}  // namespace kt::discovery
