#pragma once
// The apply room: everything that writes into the mod folder (Apply as a plan and its
// executor, Reset all, the restore, the first-run backup) and the safety net beside it.
// It uses QtCore and the rooms below it (catalogue, platform, settings, state, startup).
//
// Apply: the walk over every slot that installs the player's choices, and Reset all.
// A walk asks first about installed models of unknown origin, then makes its plan
// (apply_plan.h: every file operation of every slot, decided before anything is
// written), then carries the plan out slot by slot through the safety net. Everything
// works on a Session: {P}, {M} and the sprite switch from its settings, the selection
// board, and the player through its Dialogs.

#include "apply/apply_plan.h"
#include "apply/walk_result.h"
#include "state/session.h"

#include <QString>

namespace kt {

// The plan's input for the session as it stands now.
PlanInput planInputOf(const Session &session, const PlanFacts &facts, const QSet<int> &keptUnknown = {});

// Carries the plan out, slot by slot in walk order: each step in turn, failures filed in
// the running walk's summary, each slot's label written as its outcome says. A slot
// whose own file could not be kept or installed keeps its label and the rest of its
// steps are not done; a model that went in while a companion failed reads
// "Unknown", so that the next Apply installs the whole choice again.
void carryOut(Session &session, const ApplyPlan &plan);

// Puts one model file into {M}models/ from the entry `setText` (the default entry in any
// letter case reads from the default set), with the weapon's HUD pair for a view model
// when the sprite switch is on. A failed copy is reported; returns whether the file went in.
bool installModelFile(Session &session, const QString &setText, const QString &gameFile);

// Puts fire.wav or sl_fire.wav of the entry into {M}sound/{D}/; a missing folder of the
// mod folder is made and the copy tried once more. Returns whether the sound went in.
bool installSoundFile(Session &session, const QString &setText, const QString &soundFile,
                      const QString &soundFolder);

// Renames folder + name to folder + the name in lower case (a set's capital-T companion
// to the name the game loads). Failures are ignored.
void lowerCaseName(const QString &folder, const QString &name);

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
ModelChoice askAboutUnknownModel(Session &session, const QString &gameFile, const QString &className);

// The walk: asks about every installed model of unknown origin (in walk order, before
// anything is copied), plans, and carries the plan out. The failures are shown together
// in one "Error" box at the end and returned. A mod folder that cannot be used refuses
// the walk with its one message (see mod_folder.h).
WalkResult applyChoices(Session &session);

inline const QString kResetQuestion = QStringLiteral(
    "This will set the models & sounds for all weapon classes back to 'VTM Default'. Are you sure you want to "
    "continue?");

// Checks the mod folder, then asks; on Yes puts every selector on the default entry and
// runs the walk. Returns whether it ran; `outcome` gets the walk's result (the window
// opens the exit window only when it ran without failures).
bool resetAllToStandard(Session &session, WalkResult *outcome = nullptr);

}  // namespace kt
