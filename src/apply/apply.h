#pragma once
// Apply: the walk over every slot that installs the player's choices, the model,
// HUD sprite and sound installers, the step for installed models of unknown origin,
// and Reset all. Everything works on a Session: {P}, {M} and the sprite switch from
// its settings, the selection board, and the player through its Dialogs.

#include "apply/walk_result.h"
#include "state/session.h"

#include <QString>

namespace kt {

// True when the label says the default is installed and the selector is on the
// default entry (both compared with letter case): the model slot stays as it is.
bool Def(const QString &caption, const QString &selectorText);

// Copies {F} of the chosen set (or of the default set for the default entry, letter
// case ignored) into {M}models/; a view model then has its HUD sprites replaced when
// the sprite switch is on. A failed copy shows the copy error and returns false; the
// installed file and the sprites stay as they were.
bool InstallModel(Session &session, const QString &setText, const QString &gameFile);

// Renames folder + name to folder + the name in lower case. Failures are ignored.
void LowerCaseFile(const QString &folder, const QString &name);

// Replaces the weapon's HUD pair in {M}sprites/ with the pair of the set {S} ("VTM
// Default" for the default set) when the set carries both files; otherwise, or when a
// copy fails, the installed pair is removed, except a file that is write-protected. A
// failed copy shows the copy error once; nothing else is reported.
void InstallSprites(Session &session, const QString &baseName, const QString &setName);

// Copies fire.wav or sl_fire.wav of the chosen set into {M}sound/{D}/. A missing folder
// of the mod folder is made and the copy tried once more; any failure after that shows
// the copy error once. Returns whether the sound was installed.
bool InstallSound(Session &session, const QString &setText, const QString &soundFile, const QString &soundFolder);
// Makes {M}sound/ and {M}sound/{D}/ where missing, then tries the copy a last time.
bool MakeSoundFolders(Session &session, const QString &setText, const QString &soundFile,
                      const QString &soundFolder);

// The model dialog's text and proposed name for an installed model of unknown origin.
QString unknownModelMessage(const QString &gameFile, const QString &className);
QString proposedUnknownName(const QString &className);
inline constexpr int kModelNameMaxLength = 25;
inline const QString kInvalidDirectoryMessage = QStringLiteral("Invalid directory name! Please try again.");

// The Save step of the model dialog: makes {P}{N}/ and copies {M}models/{F} into it,
// flushed to disk. Returns true when the dialog is to close: after a good copy, or when
// the installed file is gone. A bad name (one that cannot be a new folder, or one with a
// ".." step, which would lead out of {P}), or an installed file that exists but cannot be
// copied, shows its message and keeps the dialog open.
bool saveUnknownModel(Session &session, const QString &name, const QString &gameFile);

// Offers to save the installed model {F} before the walk overwrites it; returns when the
// player has closed the model dialog, with Keep when they dismissed it (Escape, the
// close box): the walk then leaves the slot as it is.
ModelChoice HandleUnknown(Session &session, const QString &gameFile, const QString &className);

// The walk: every slot in walk order, installing what the selector names where the
// label says something else. A slot whose install failed keeps its label; the failures
// are shown together in one "Error" box at the end and returned. A mod folder that
// cannot be used refuses the walk with its one message (see mod_folder.h).
WalkResult CopyShit(Session &session);

inline const QString kResetQuestion = QStringLiteral(
    "This will set the models & sounds for all weapon classes back to 'VTM Default'. Are you sure you want to "
    "continue?");

// Checks the mod folder, then asks; on Yes puts every selector on the default entry and
// runs the walk. Returns whether it ran; `outcome` gets the walk's result (the window
// opens the exit window only when it ran without failures).
bool Reset_ALL(Session &session, WalkResult *outcome = nullptr);

}  // namespace kt
