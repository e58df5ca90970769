#include "apply.h"

#include "apply/keeper.h"
#include "apply/mod_folder.h"
#include "apply/walk_result.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "platform/progress.h"

#include <cerrno>
#include <optional>

namespace kt {

namespace {

const QString kErrorTitle = QStringLiteral("Error");
const QString kWarningTitle = QStringLiteral("Warning!");
const QString kCrLf = QStringLiteral("\r\n");

// Installs replace files in the mod folder atomically: a failed or interrupted copy
// leaves the old file whole. They are not flushed one by one; see the README.
constexpr fs::CopyOptions kInstallCopy{false};
// Copies that protect something about to be overwritten reach the disk first.
constexpr fs::CopyOptions kProtectCopy{true};

QString nameOf(const QString &path) { return path.mid(path.lastIndexOf(kSep) + 1); }

// A failed copy of {M}`rel`: filed in the walk's summary with the system's reason.
void reportCopyFailure(Session &session, const QString &rel, const fs::CopyResult &r)
{
    reportFailure(session, rel, r.error.isEmpty() ? kCopyErrorMessage : r.error, r.code);
}

// Counts a file the walk put back from backups/, for the restore's report.
void countOriginal(Session &session, bool fromFirstRun)
{
    ++(fromFirstRun ? session.originalsFromFirstRun : session.originalsFromReplaced);
}

void countOriginal(Session &session, const QString &modRel)
{
    bool fromFirstRun = false;
    originalCopy(session.P(), modRel, &fromFirstRun);
    countOriginal(session, fromFirstRun);
}

// Removes {M}`rel` unless the player write-protected it; a missing file is no matter.
void removeUnlessProtected(Session &session, const QString &rel)
{
    const QString path = session.M() + rel;
    if (!fs::isWriteProtected(path))
        fs::remove(path);
}

// A file of a slot that is to go: removed unless the player write-protected it. A file
// that stays (protected, or the removal failed) or whose folder is gone (the mod folder
// moved away meanwhile) is a failure of the slot, filed in the summary; a missing file
// in its folder is no matter. Returns whether the file is gone.
bool removeSlotFile(Session &session, const QString &rel)
{
    const QString path = session.M() + rel;
    const QString folder = path.left(path.lastIndexOf(kSep) + 1);
    if (!fs::isDir(folder)) {
        reportFailure(session, rel, QStringLiteral("The folder %1 does not exist.").arg(folder), ENOENT);
        return false;
    }
    if (fs::storedName(path, fs::Filter::Normal).isEmpty())
        return true;
    if (fs::isWriteProtected(path)) {
        reportFailure(session, rel, QStringLiteral("The file %1 is write-protected.").arg(path), EPERM);
        return false;
    }
    if (fs::remove(path))
        return true;
    const int err = errno;
    if (fs::storedName(path, fs::Filter::Normal).isEmpty())
        return true;
    reportFailure(session, rel, QStringLiteral("Cannot remove %1: %2").arg(path, fs::errorMessage(err)), err);
    return false;
}

// Makes {M}sound/ and {M}sound/{D}/ where they are missing.
void makeSoundFolders(Session &session, const QString &soundFolder)
{
    const QString root = paths::modSoundRoot(session.M());
    if (fs::storedName(root, fs::Filter::Directory).compare(QStringLiteral("sound"), Qt::CaseInsensitive) != 0)
        fs::makeDir(root);
    const QString folder = paths::modSoundDir(session.M(), soundFolder);
    if (fs::storedName(folder, fs::Filter::Directory).compare(soundFolder, Qt::CaseInsensitive) != 0)
        fs::makeDir(folder);
}

// One Install step: the copy, and for a sound the single retry after the mod folder's
// sound folders were made. Reports its failure.
bool install(Session &session, const FileStep &step)
{
    fs::CopyResult r = fs::copy(step.source, session.M() + step.target, kInstallCopy);
    if (r.status == fs::CopyStatus::MissingFolder && !step.soundFolder.isEmpty()) {
        makeSoundFolders(session, step.soundFolder);
        r = fs::copy(step.source, session.M() + step.target, kInstallCopy);
    }
    if (!r.ok()) {
        reportCopyFailure(session, step.target, r);
        return false;
    }
    if (step.original)
        countOriginal(session, step.target);
    return true;
}

// The set's HUD pair in place of the installed one. Each copy replaces the installed
// file in one step, so the game never finds the weapon without its sprites, even when
// the program is stopped between the two; when only half of it got there, the weapon
// keeps no sprites (a file the player write-protected is left alone, as the copies
// leave it) and the first failure is reported. Returns whether the pair went in.
bool installHudPair(Session &session, const FileStep &step)
{
    std::optional<std::pair<QString, fs::CopyResult>> failure;
    for (const auto &[source, target] : {std::pair{step.source, step.target}, std::pair{step.source2, step.target2}}) {
        const fs::CopyResult r = fs::copy(source, session.M() + target, kInstallCopy);
        if (!r.ok() && !failure)
            failure = std::pair{target, r};
    }
    if (!failure)
        return true;
    for (const QString &target : {step.target, step.target2})
        removeUnlessProtected(session, target);
    reportCopyFailure(session, failure->first, failure->second);
    return false;
}

// An original goes back. It is looked up now, not when the plan was made: a file of the
// player's own that no set holds has just been kept by the safety net, and is its own
// original. A file the net never kept is one the library holds, which the program put
// there: it goes. Returns whether the file is as it was before the first run.
bool putBackOriginal(Session &session, const QString &target, const QString &kept, bool fromFirstRun)
{
    if (kept.isEmpty())
        return removeSlotFile(session, target);
    const fs::CopyResult r = fs::copy(kept, session.M() + target, kInstallCopy);
    if (r.ok())
        countOriginal(session, fromFirstRun);
    else
        reportCopyFailure(session, target, r);
    return r.ok();
}

bool putBackOriginal(Session &session, const FileStep &step)
{
    if (step.target2.isEmpty()) {
        bool fromFirstRun = false;
        const QString kept = originalCopy(session.P(), step.target, &fromFirstRun);
        return putBackOriginal(session, step.target, kept, fromFirstRun);
    }
    // A HUD pair goes back as it was at one time, never half from one backup and half
    // from another.
    const OriginalPair pair = originalHudPair(session.P(), step.target, step.target2);
    const bool first = putBackOriginal(session, step.target, pair.first, pair.fromFirstRun);
    const bool second = putBackOriginal(session, step.target2, pair.second, pair.fromFirstRun);
    return first && second;
}

struct StepsOutcome {
    bool failed = false;           // the slot's own file was not kept or not installed
    bool companionFailed = false;  // the slot's file went in, a companion did not
    bool partFailed = false;       // a HUD file was not replaced, put back or removed
};

// Carries out one slot's steps in order; stops at the first failure of the slot's own file.
StepsOutcome runSteps(Session &session, const QList<FileStep> &steps, int *filesDone, qint64 *bytesDone)
{
    StepsOutcome out;
    for (const FileStep &step : steps) {
        if (!step.onlyIfNamedExactly.isEmpty() &&
            fs::storedName(step.onlyIfNamedExactly, fs::Filter::Normal) != nameOf(step.onlyIfNamedExactly))
            continue;
        if (step.files > 0)
            progress::planned(*filesDone, *bytesDone, true);
        switch (step.kind) {
        case FileStep::Kind::LowerCaseName:
            lowerCaseName(step.source.left(step.source.lastIndexOf(kSep) + 1), nameOf(step.source));
            break;
        case FileStep::Kind::Keep:
            if (!keepBeforeReplacing(session, step.target, step.candidates)) {
                out.failed = true;
                return out;
            }
            break;
        case FileStep::Kind::Install:
            if (!install(session, step)) {
                if (step.essential) {
                    out.failed = true;
                    return out;
                }
                out.companionFailed = out.companionFailed || step.companion;
            }
            break;
        // A HUD file that was not replaced, put back or removed is a failure of the slot,
        // filed in the summary; the model that went in keeps its label.
        case FileStep::Kind::InstallHudPair:
            out.partFailed = !installHudPair(session, step) || out.partFailed;
            break;
        case FileStep::Kind::PutBackOriginal:
            out.partFailed = !putBackOriginal(session, step) || out.partFailed;
            break;
        case FileStep::Kind::Remove:
            out.partFailed = !removeSlotFile(session, step.target) || out.partFailed;
            break;
        }
        *filesDone += step.files;
        *bytesDone += step.bytes;
        if (step.files > 0)
            progress::planned(*filesDone, *bytesDone, false);
    }
    return out;
}

void carryOutSlot(Session &session, const SlotPlan &plan, int *filesDone, qint64 *bytesDone)
{
    Board &board = *session.board;
    const int i = plan.slot->index;
    switch (plan.action) {
    case SlotPlan::Action::KeepUnknown:
        return;
    case SlotPlan::Action::Leave:
        if (plan.relabel)
            board.setLabel(i, plan.after.caption, plan.after.colour);
        return;
    case SlotPlan::Action::Install:
        break;
    }
    // A slot is installed only when its file and every companion the
    // set carries reached the mod folder. A failed model copy changed nothing, so the
    // label keeps naming what is there and the next Apply tries again. A model that
    // went in while a companion failed leaves a mixture of two sets: "Unknown", so that
    // the next Apply installs the whole choice again, whatever the selector then names.
    const StepsOutcome out = runSteps(session, plan.steps, filesDone, bytesDone);
    if (out.failed)
        return;
    if (out.companionFailed)
        board.setLabel(i, kUnknownCaption, LabelColour::Red);
    else
        board.setLabel(i, plan.after.caption, plan.after.colour);
}

bool runFileSteps(Session &session, const QList<FileStep> &steps)
{
    int files = 0;
    qint64 bytes = 0;
    return !runSteps(session, steps, &files, &bytes).failed;
}

// The model dialog for every installed model of unknown origin, in walk order, before
// anything is copied. Returns the slots whose model the player kept (dismissed dialog).
QSet<int> askAboutUnknownModels(Session &session)
{
    QSet<int> kept;
    for (const Slot &slot : allSlots())
        if (!slot.isSound() && session.board->caption(slot.index) == kUnknownCaption &&
            askAboutUnknownModel(session, slot.file, slot.cls->displayName) == ModelChoice::Keep)
            kept.insert(slot.index);
    return kept;
}

}  // namespace

PlanInput planInputOf(const Session &session, const PlanFacts &facts, const QSet<int> &keptUnknown)
{
    PlanInput in;
    in.P = session.P();
    in.M = session.M();
    in.spritesOn = session.settings.spritesOn();
    in.board = session.board;
    in.facts = &facts;
    in.keptUnknown = keptUnknown;
    return in;
}

void carryOut(Session &session, const ApplyPlan &plan)
{
    progress::plan(plan.files(), plan.bytes());
    int filesDone = 0;
    qint64 bytesDone = 0;
    for (const SlotPlan &slot : plan.slotPlans) {
        if (session.walk)
            session.walk->current = slot.slot;
        progress::step(slot.slot->index, int(allSlots().size()));
        carryOutSlot(session, slot, &filesDone, &bytesDone);
    }
    if (session.walk)
        session.walk->current = nullptr;
}

bool installModelFile(Session &session, const QString &setText, const QString &gameFile)
{
    const DiskFacts facts(session.P());
    return runFileSteps(session, modelFileSteps(planInputOf(session, facts), setText, gameFile));
}

bool installSoundFile(Session &session, const QString &setText, const QString &soundFile, const QString &soundFolder)
{
    const DiskFacts facts(session.P());
    return runFileSteps(session, soundFileSteps(planInputOf(session, facts), setText, soundFile, soundFolder));
}

void lowerCaseName(const QString &folder, const QString &name) { fs::rename(folder + name, folder + name.toLower()); }

QString unknownModelMessage(const QString &gameFile, const QString &className)
{
    return QStringLiteral("You're about to overwrite/remove an Unknown model.") + kCrLf + kCrLf +
           QStringLiteral("Weapon class: ") + className + kCrLf + QStringLiteral("Filename: ") + gameFile + kCrLf +
           kCrLf +
           QStringLiteral("If you want to save it, fill out a name/description below. If you want to overwrite the "
                          "model, press Overwrite.");
}

QString proposedUnknownName(const QString &className)
{
    return (QStringLiteral("Unknown ") + className).left(kModelNameMaxLength);
}

bool saveUnknownModel(Session &session, const QString &name, const QString &gameFile)
{
    // A name may lead into a folder of the program folder (knife/old), never out of it:
    // a ".." step would put the model wherever the program can write, the game's own
    // folders included. An empty name names no new folder.
    // Game drives are often NTFS or FAT: a folder name they refuse is no name here either.
    bool leaves = name.isEmpty();
    for (const QString &part : name.split(kSep))
        leaves = leaves || part == QLatin1String("..") || !windowsNameProblem(part, {}).isEmpty();
    const QString folder = session.P() + name;
    int err = 0;
    if (leaves || !fs::makeDir(folder, &err)) {
        // "Invalid directory name!" is for names that cannot be a folder (also one inside
        // a folder that does not exist); a good name whose folder cannot be made (it
        // exists, the program folder is read-only) gets the system's reason.
        if (leaves || err == EINVAL || err == ENAMETOOLONG || err == EILSEQ || err == ENOENT)
            session.dialogs->showMessage(kErrorTitle, kInvalidDirectoryMessage, MessageIcon::Critical);
        else
            session.dialogs->showMessage(kErrorTitle,
                                         QStringLiteral("The folder %1 cannot be made: %2. %3")
                                             .arg(folder, err == EEXIST ? QStringLiteral("it exists already")
                                                                        : fs::errorMessage(err),
                                                  fs::whatToDo(err)),
                                         MessageIcon::Critical);
        return false;
    }
    const QString installed = paths::modModelsDir(session.M()) + gameFile;
    const fs::CopyResult r = fs::copy(installed, withTrailingSep(folder) + gameFile, kProtectCopy);
    if (r.ok())
        return true;
    // The dialog is open: the player hears of it now, not in the walk's summary.
    session.dialogs->showMessage(kErrorTitle,
                                 QStringLiteral("The model could not be saved. %1 %2")
                                     .arg(r.error.isEmpty() ? kCopyErrorMessage : r.error, fs::whatToDo(r.code)),
                                 MessageIcon::Critical);
    if (!fs::isFile(installed))
        return true;  // nothing left to save: the walk goes on as after Overwrite
    // The model is still there but could not be saved: the dialog stays open so the
    // player can try again (under the same name, hence the empty folder goes) or choose
    // Overwrite themselves.
    fs::removeDir(folder);
    return false;
}

ModelChoice askAboutUnknownModel(Session &session, const QString &gameFile, const QString &className)
{
    return session.dialogs->runModelDialog(unknownModelMessage(gameFile, className), proposedUnknownName(className),
                                           gameFile, [&session, gameFile](const QString &name) {
                                               return saveUnknownModel(session, name, gameFile);
                                           });
}

WalkResult applyChoices(Session &session)
{
    WalkResult result;
    // A mod folder that cannot be used is one cause: one message, and nothing is tried.
    if (!checkModFolder(session)) {
        result.refused = true;
        return result;
    }
    // Temporary files of copies cut short (a crash, a copy whose temporary file the file
    // system would not let go) go first, at every walk, also in folders where every slot
    // is already as chosen and nothing is copied this time.
    fs::sweepStaleTempsBelow(paths::modModelsDir(session.M()));
    fs::sweepStaleTempsBelow(paths::modSpritesDir(session.M()));
    fs::sweepStaleTempsIn(paths::modSoundRoot(session.M()));
    for (const WeaponClass &cls : classes())
        fs::sweepStaleTempsBelow(paths::modSoundDir(session.M(), cls.soundFolder));
    {
        WalkScope scope(session, result);
        SafetyRun run(session);
        const QSet<int> kept = askAboutUnknownModels(session);
        const DiskFacts facts(session.P());
        carryOut(session, planApply(planInputOf(session, facts, kept)));
    }
    showWalkFailures(session, result);
    return result;
}

bool resetAllToStandard(Session &session, WalkResult *outcome)
{
    if (!checkModFolder(session)) {
        if (outcome)
            outcome->refused = true;
        return false;
    }
    if (!session.dialogs->askYesNoDefaultNo(kWarningTitle, kResetQuestion, MessageIcon::None))
        return false;
    SafetyRun run(session);
    for (const Slot &slot : allSlots())
        session.board->selectText(slot.index, kDefaultEntry, Qt::CaseSensitive);
    const WalkResult result = applyChoices(session);
    if (outcome)
        *outcome = result;
    return true;
}

}  // namespace kt
