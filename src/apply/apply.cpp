#include "apply.h"

#include "apply/keeper.h"
#include "apply/mod_folder.h"
#include "apply/walk_result.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "platform/progress.h"

#include <cerrno>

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

bool isDefaultEntryIgnoringCase(const QString &setText)
{
    return setText.compare(kDefaultEntry, Qt::CaseInsensitive) == 0;
}

// What the label reads once the entry `setText` is installed.
QString captionOfEntry(const QString &setText) { return setText == kOriginalEntry ? kOriginalCaption : setText; }

// The file the entry `setText` installs at {M}`modRel`, which a set of class folder
// {C} holds as `inSet`: the oldest kept copy for "-- Original --", the set's file
// otherwise. Empty when the original was never kept.
QString entrySource(const Session &session, const QString &setText, const QString &C, const QString &inSet,
                    const QString &modRel)
{
    if (setText == kOriginalEntry)
        return originalCopy(session.P(), modRel);
    return (isDefaultEntryIgnoringCase(setText) ? paths::defaultSetDir(session.P(), C)
                                                : paths::setDir(session.P(), C, setText)) +
           inSet;
}

// Counts a file the walk put back from backups/, for the restore's report.
void countOriginal(Session &session, const QString &setText, const QString &modRel)
{
    if (setText != kOriginalEntry)
        return;
    bool fromFirstRun = false;
    originalCopy(session.P(), modRel, &fromFirstRun);
    ++(fromFirstRun ? session.originalsFromFirstRun : session.originalsFromReplaced);
}

// The weapon's HUD pair as the set `setName` ("VTM Default" for the default set,
// "-- Original --" for the kept originals) has it; a missing file gives an empty path.
QString spriteSource(const Session &session, const WeaponClass &cls, const QString &setName, const QString &name)
{
    if (setName == kOriginalEntry)
        return originalCopy(session.P(), QStringLiteral("sprites/") + name);
    return paths::setSpritesDir(session.P(), cls.classFolder, setName) + name;
}

// Keeps the weapon's installed HUD pair before it is replaced or removed. The pair may
// be any set's of the class, whatever the label says: the view model it came with may
// have been replaced since (by the player, or by a run that was stopped between the
// model and its sprites), and the start-up scans index no sprites. A set's file found
// here is the library's, which the net does not keep and a restore removes.
bool keepSprites(Session &session, const WeaponClass &cls, const QString &setName)
{
    const Slot *view = cls.slot(SlotCode::V);
    const QString classDir = paths::classDir(session.P(), cls.classFolder);
    QStringList sets;
    for (const fs::Item &item : fs::listItems(classDir, fs::Filter::Directory))
        if (item.folder)
            sets.append(item.name);
    for (const QString &name : {cls.spriteDescription, cls.spriteFile}) {
        const QString inSet = QStringLiteral("sprites/") + name;
        QStringList candidates =
            libraryCandidates(session, cls.classFolder, inSet, spriteSource(session, cls, setName, name), view);
        for (const QString &set : std::as_const(sets))
            if (const QString path = paths::setSpritesDir(session.P(), cls.classFolder, set) + name;
                !candidates.contains(path))
                candidates.append(path);
        if (!keepBeforeReplacing(session, inSet, candidates))
            return false;
    }
    return true;
}

// A failed copy of `file`: filed in the walk's summary with the system's reason.
void reportCopyFailure(Session &session, const QString &file, const fs::CopyResult &r)
{
    reportFailure(session, file, r.error.isEmpty() ? kCopyErrorMessage : r.error, r.code);
}

// One copy of a sound; `mayMakeFolders` allows the single retry after the mod folder's
// sound folders were made.
bool installSoundOnce(Session &session, const QString &setText, const QString &soundFile, const QString &soundFolder,
                      bool mayMakeFolders)
{
    const QString C = classFolderForSoundFolder(soundFolder);
    const QString inSet = QStringLiteral("sound/") + soundFile;
    const QString modRel = QStringLiteral("sound/") + soundFolder + kSep + soundFile;
    const QString source = entrySource(session, setText, C, inSet, modRel);
    const Slot *labelSlot = nullptr;
    for (const WeaponClass *cls : classesByFolder(C))
        for (const Slot *slot : cls->soundSlots())
            if (slot->file == soundFile)
                labelSlot = slot;
    if (!keepBeforeReplacing(session, modRel, libraryCandidates(session, C, inSet, source, labelSlot)))
        return false;
    const fs::CopyResult r = fs::copy(source, paths::modSoundDir(session.M(), soundFolder) + soundFile, kInstallCopy);
    if (r.ok()) {
        countOriginal(session, setText, modRel);
        return true;
    }
    if (r.status == fs::CopyStatus::MissingFolder && mayMakeFolders)
        return MakeSoundFolders(session, setText, soundFile, soundFolder);
    reportCopyFailure(session, QStringLiteral("sound/") + soundFolder + kSep + soundFile, r);
    return false;
}

}  // namespace

bool Def(const QString &caption, const QString &selectorText)
{
    return caption == kDefaultCaption && selectorText == kDefaultEntry;
}

bool InstallModel(Session &session, const QString &setText, const QString &gameFile)
{
    const QString B = modelBaseName(gameFile);
    const QString C = classFolderForBaseName(B);
    const QString setName = isDefaultEntryIgnoringCase(setText) ? kDefaultSetName : setText;
    const QString modRel = QStringLiteral("models/") + gameFile;
    const QString source = entrySource(session, setText, C, gameFile, modRel);
    // Nothing is replaced before what it replaces is safe: the model and, for a view
    // model, the HUD pair that goes with it.
    const bool withSprites =
        session.settings.spritesOn() && gameFile.startsWith(QLatin1Char('v'), Qt::CaseInsensitive);
    if (!keepBeforeReplacing(session, modRel,
                             libraryCandidates(session, C, gameFile, source, labelSlotOfModel(gameFile))))
        return false;
    if (withSprites)
        if (const WeaponClass *cls = classByViewBaseName(B); cls && !keepSprites(session, *cls, setName))
            return false;
    const fs::CopyResult r = fs::copy(source, paths::modModelsDir(session.M()) + gameFile, kInstallCopy);
    if (!r.ok()) {
        reportCopyFailure(session, QStringLiteral("models/") + gameFile, r);
        return false;
    }
    countOriginal(session, setText, modRel);
    if (withSprites)
        InstallSprites(session, B, setName);
    return true;
}

void LowerCaseFile(const QString &folder, const QString &name)
{
    fs::rename(folder + name, folder + name.toLower());
}

void InstallSprites(Session &session, const QString &baseName, const QString &setName)
{
    const WeaponClass *cls = classByViewBaseName(baseName);
    if (!cls)
        return;
    const QString description = cls->spriteDescription;
    const QString sprite = cls->spriteFile;
    const QString installed = paths::modSpritesDir(session.M());
    if (!keepSprites(session, *cls, setName))
        return;  // the installed pair stays as it is
    // (After the safety copies: a file of the player's own that no set holds has just
    // been kept, and is its own original.)
    const QString descriptionSource = spriteSource(session, *cls, setName, description);
    const QString spriteFileSource = spriteSource(session, *cls, setName, sprite);
    if (setName == kOriginalEntry) {
        // The originals go back file by file. A file the net never kept is one the
        // library holds, which the program put there: it goes.
        for (const auto &[file, source] : {std::pair{description, descriptionSource}, std::pair{sprite, spriteFileSource}}) {
            if (source.isEmpty()) {
                if (!fs::isWriteProtected(installed + file))
                    fs::remove(installed + file);
                continue;
            }
            const fs::CopyResult r = fs::copy(source, installed + file, kInstallCopy);
            if (r.ok())
                countOriginal(session, setName, QStringLiteral("sprites/") + file);
            else
                reportCopyFailure(session, QStringLiteral("sprites/") + file, r);
        }
        return;
    }
    const bool setHasPair =
        fs::storedName(spriteFileSource, fs::Filter::Normal).compare(sprite, Qt::CaseInsensitive) == 0 &&
        fs::storedName(descriptionSource, fs::Filter::Normal).compare(description, Qt::CaseInsensitive) == 0;
    bool copyFailed = false;
    fs::CopyResult failure;
    QString failedFile;
    if (setHasPair) {
        // Each copy replaces the installed file in one step, so the game never finds the
        // weapon without its sprites, even when the program is stopped between the two.
        const std::pair<QString, QString> pair[] = {{description, descriptionSource}, {sprite, spriteFileSource}};
        for (const auto &[file, source] : pair) {
            const fs::CopyResult r = fs::copy(source, installed + file, kInstallCopy);
            if (!r.ok() && !copyFailed) {
                copyFailed = true;
                failure = r;
                failedFile = QStringLiteral("sprites/") + file;
            }
        }
        if (!copyFailed) {
            for (const QString &file : {description, sprite})
                countOriginal(session, setName, QStringLiteral("sprites/") + file);
            return;
        }
    }
    // No pair to install, or only half of it got there: the weapon keeps no sprites. A
    // file the player write-protected is left alone, as the copies leave it.
    for (const QString &file : {description, sprite})
        if (!fs::isWriteProtected(installed + file))
            fs::remove(installed + file);
    if (copyFailed)
        reportCopyFailure(session, failedFile, failure);
}

bool InstallSound(Session &session, const QString &setText, const QString &soundFile, const QString &soundFolder)
{
    return installSoundOnce(session, setText, soundFile, soundFolder, true);
}

bool MakeSoundFolders(Session &session, const QString &setText, const QString &soundFile, const QString &soundFolder)
{
    const QString root = paths::modSoundRoot(session.M());
    if (fs::storedName(root, fs::Filter::Directory).compare(QStringLiteral("sound"), Qt::CaseInsensitive) != 0)
        fs::makeDir(root);
    const QString folder = paths::modSoundDir(session.M(), soundFolder);
    if (fs::storedName(folder, fs::Filter::Directory).compare(soundFolder, Qt::CaseInsensitive) != 0)
        fs::makeDir(folder);
    return installSoundOnce(session, setText, soundFile, soundFolder, false);
}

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

ModelChoice HandleUnknown(Session &session, const QString &gameFile, const QString &className)
{
    return session.dialogs->runModelDialog(unknownModelMessage(gameFile, className), proposedUnknownName(className),
                                           gameFile, [&session, gameFile](const QString &name) {
                                               return saveUnknownModel(session, name, gameFile);
                                           });
}

namespace {

// The world slot's companions that the entry `setText` carries under the game's names:
// those of the folder the world model came from, or the kept originals.
QStringList carriedCompanions(Session &session, const Slot &slot, const QString &setText)
{
    const WeaponClass &cls = *slot.cls;
    QStringList out;
    if (setText == kOriginalEntry) {
        for (const Companion &c : cls.companions)
            if (!originalCopy(session.P(), QStringLiteral("models/") + c.name).isEmpty())
                out.append(c.name);
        return out;
    }
    const QString folder = setText != kDefaultEntry ? paths::setDir(session.P(), cls.classFolder, setText)
                                                    : paths::defaultSetDir(session.P(), cls.classFolder);
    for (const Companion &c : cls.companions)
        if (!c.capitalTForm.isEmpty())
            LowerCaseFile(folder, c.capitalTForm);
    for (const Companion &c : cls.companions)
        if (fs::storedName(folder + c.name, fs::Filter::Normal) == c.name)
            out.append(c.name);  // others: the set has none under the game's name
    return out;
}

// Keeps every file of the world slot's companions that the entry will replace, before
// the first of the slot's files is replaced: a slot changes whole or not at all.
bool keepCompanions(Session &session, const Slot &slot, const QString &setText, const QStringList &companions)
{
    const QString C = slot.cls->classFolder;
    for (const QString &name : companions)
        if (!keepBeforeReplacing(session, QStringLiteral("models/") + name,
                                 libraryCandidates(session, C, name,
                                                   entrySource(session, setText, C, name, QStringLiteral("models/") + name),
                                                   &slot)))
            return false;
    return true;
}

// The world slot's companions. Returns false when a companion that the entry carries
// could not be installed.
bool installCompanions(Session &session, const QString &setText, const QStringList &companions)
{
    bool ok = true;
    for (const QString &name : companions)
        ok = InstallModel(session, setText, name) && ok;
    return ok;
}

void walkModelSlot(Session &session, const Slot &slot)
{
    Board &board = *session.board;
    const int i = slot.index;
    // A dismissed dialog is no answer: the player's only copy of the model stays, and
    // nothing of the slot (its companions included) is copied.
    if (board.caption(i) == kUnknownCaption &&
        HandleUnknown(session, slot.file, slot.cls->displayName) == ModelChoice::Keep)
        return;

    bool failed = false;
    const QString text = board.selectedText(i);
    if (!Def(board.caption(i), text) && captionOfEntry(text) != board.caption(i)) {
        // A slot is installed only when its file and, for a world model, every companion
        // the set carries reached the mod folder. A failed model copy changed nothing, so
        // the label keeps naming what is there and the next Apply tries again. A world
        // model that went in while a companion failed leaves a mixture of two sets:
        // "Unknown", so that the next Apply installs the whole choice again, whatever the
        // selector then names.
        const QStringList companions =
            slot.code == SlotCode::W ? carriedCompanions(session, slot, text) : QStringList();
        bool ok = keepCompanions(session, slot, text, companions) && InstallModel(session, text, slot.file);
        if (ok && !installCompanions(session, text, companions)) {
            board.setLabel(i, kUnknownCaption, LabelColour::Red);
            ok = false;
        } else if (ok) {
            board.setLabel(i, captionOfEntry(text), LabelColour::Blue);
        }
        failed = !ok;
    }
    if (!failed && board.selectedText(i) == kDefaultEntry)
        board.setLabel(i, kDefaultCaption, LabelColour::Green);
}

void walkSoundSlot(Session &session, const Slot &slot)
{
    Board &board = *session.board;
    const int i = slot.index;
    bool failed = false;
    const QString text = board.selectedText(i);
    if (captionOfEntry(text) != board.caption(i)) {
        if (InstallSound(session, text, slot.file, slot.cls->soundFolder))
            board.setLabel(i, captionOfEntry(text), LabelColour::Blue);
        else
            failed = true;
    }
    if (!failed && board.selectedText(i) == kDefaultEntry)
        board.setLabel(i, kDefaultCaption, LabelColour::Green);
}

}  // namespace

WalkResult CopyShit(Session &session)
{
    WalkResult result;
    // A mod folder that cannot be used is one cause: one message, and nothing is tried.
    if (!checkModFolder(session)) {
        result.refused = true;
        return result;
    }
    // Temporary files of copies cut short by a crash go first, also in folders where
    // every slot is already as chosen and nothing is copied this time.
    fs::sweepStaleTempsBelow(paths::modModelsDir(session.M()));
    fs::sweepStaleTempsBelow(paths::modSpritesDir(session.M()));
    for (const WeaponClass &cls : classes())
        fs::sweepStaleTempsBelow(paths::modSoundDir(session.M(), cls.soundFolder));
    {
        WalkScope scope(session, result);
        SafetyRun run(session);
        for (const Slot &slot : allSlots()) {
            result.current = &slot;
            progress::step(slot.index, int(allSlots().size()));
            if (slot.isSound())
                walkSoundSlot(session, slot);
            else
                walkModelSlot(session, slot);
        }
        result.current = nullptr;
    }
    showWalkFailures(session, result);
    return result;
}

bool Reset_ALL(Session &session, WalkResult *outcome)
{
    if (!checkModFolder(session)) {
        if (outcome)
            outcome->refused = true;
        return false;
    }
    if (!session.dialogs->askYesNo(kWarningTitle, kResetQuestion, MessageIcon::None))
        return false;
    SafetyRun run(session);
    for (const Slot &slot : allSlots())
        session.board->selectText(slot.index, kDefaultEntry, Qt::CaseSensitive);
    const WalkResult result = CopyShit(session);
    if (outcome)
        *outcome = result;
    return true;
}

}  // namespace kt
