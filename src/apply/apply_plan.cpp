#include "apply_plan.h"

#include "apply/keeper.h"
#include "catalogue/paths.h"
#include "platform/files.h"

namespace kt {

QString DiskFacts::storedName(const QString &path) const { return fs::storedName(path, fs::Filter::Normal); }

qint64 DiskFacts::length(const QString &path) const
{
    const auto facts = fs::fileFacts(path);
    return facts ? facts->length : 0;
}

qint64 DiskFacts::modifiedSeconds(const QString &path) const
{
    const auto facts = fs::fileFacts(path);
    return facts ? facts->modifiedSeconds : 0;
}

QStringList DiskFacts::folders(const QString &folder) const
{
    QStringList out;
    for (const fs::Item &item : fs::listItems(folder, fs::Filter::Directory))
        if (item.folder)
            out.append(item.name);
    return out;
}

QString DiskFacts::originalCopy(const QString &modRel) const { return kt::originalCopy(m_P, modRel); }

int ApplyPlan::files() const
{
    int n = 0;
    for (const SlotPlan &slot : slotPlans)
        for (const FileStep &step : slot.steps)
            n += step.files;
    return n;
}

qint64 ApplyPlan::bytes() const
{
    qint64 n = 0;
    for (const SlotPlan &slot : slotPlans)
        for (const FileStep &step : slot.steps)
            n += step.bytes;
    return n;
}

bool standardAlreadyInstalled(const QString &caption, const QString &selectorText)
{
    return caption == kDefaultCaption && selectorText == kDefaultEntry;
}

QString captionOfEntry(const QString &setText) { return setText == kOriginalEntry ? kOriginalCaption : setText; }

const Slot *labelSlotOfModel(const QString &gameFile)
{
    for (const Slot &slot : allSlots()) {
        if (slot.isSound())
            continue;
        if (slot.file.compare(gameFile, Qt::CaseInsensitive) == 0)
            return &slot;
        for (const Companion &c : slot.companions)
            if (c.name.compare(gameFile, Qt::CaseInsensitive) == 0)
                return &slot;
    }
    return nullptr;
}

QStringList libraryCandidates(const QString &P, const Board &board, const QString &classFolder, const QString &inSet,
                              const QString &source, const Slot *labelSlot)
{
    QStringList out;
    if (!source.isEmpty())
        out.append(source);
    out.append(paths::defaultSetDir(P, classFolder) + inSet);
    if (labelSlot) {
        const QString caption = board.caption(labelSlot->index);
        // (The kept originals are found among the backups.)
        if (!caption.isEmpty() && caption != kUnknownCaption && caption != kDefaultCaption &&
            caption != kOriginalCaption)
            out.append(paths::setDir(P, classFolder, caption) + inSet);
    }
    return out;
}

namespace {

bool isDefaultEntryIgnoringCase(const QString &setText)
{
    return setText.compare(kDefaultEntry, Qt::CaseInsensitive) == 0;
}

// The folder of the set that the entry `setText` names in class folder `C`.
QString entryFolder(const PlanInput &in, const QString &setText, const QString &C)
{
    return isDefaultEntryIgnoringCase(setText) ? paths::defaultSetDir(in.P, C) : paths::setDir(in.P, C, setText);
}

// The file the entry `setText` installs at {M}`modRel`, which a set of class folder {C}
// holds as `inSet`: the oldest kept copy for "-- Original --", the set's file otherwise.
// Empty when the original was never kept.
QString entrySource(const PlanInput &in, const QString &setText, const QString &C, const QString &inSet,
                    const QString &modRel)
{
    if (setText == kOriginalEntry)
        return in.facts->originalCopy(modRel);
    return entryFolder(in, setText, C) + inSet;
}

bool installed(const PlanInput &in, const QString &modRel) { return !in.facts->storedName(in.M + modRel).isEmpty(); }

// Keeps {M}`modRel` first, where there is something to keep.
void addKeep(const PlanInput &in, QList<FileStep> &steps, const QString &modRel, QStringList candidates,
             const QString &onlyIf = {})
{
    if (!installed(in, modRel))
        return;
    FileStep keep;
    keep.kind = FileStep::Kind::Keep;
    keep.target = modRel;
    keep.candidates = std::move(candidates);
    keep.onlyIfNamedExactly = onlyIf;
    steps.append(keep);
}

FileStep install(const PlanInput &in, const QString &source, const QString &modRel, const QString &setText)
{
    FileStep step;
    step.kind = FileStep::Kind::Install;
    step.source = source;
    step.target = modRel;
    step.original = setText == kOriginalEntry;
    step.files = 1;
    step.bytes = source.isEmpty() ? 0 : in.facts->length(source);
    return step;
}

// Keeps the weapon's installed HUD pair before it is replaced or removed. The pair may
// be any set's of the class, whatever the label says: the view model it came with may
// have been replaced since (by the player, or by a run that was stopped between the
// model and its sprites), and the start-up scans index no sprites. A set's file found
// here is the library's, which the net does not keep and a restore removes.
void addSpriteKeeps(const PlanInput &in, QList<FileStep> &steps, const WeaponClass &cls, const QString &setName)
{
    const Slot *view = cls.slot(SlotCode::V);
    const QStringList sets = in.facts->folders(paths::classDir(in.P, cls.classFolder));
    for (const QString &name : {cls.spriteDescription, cls.spriteFile}) {
        const QString inSet = QStringLiteral("sprites/") + name;
        const QString source = setName == kOriginalEntry ? in.facts->originalCopy(inSet)
                                                         : paths::setSpritesDir(in.P, cls.classFolder, setName) + name;
        QStringList candidates = libraryCandidates(in.P, *in.board, cls.classFolder, inSet, source, view);
        for (const QString &set : sets)
            if (const QString path = paths::setSpritesDir(in.P, cls.classFolder, set) + name;
                !candidates.contains(path))
                candidates.append(path);
        addKeep(in, steps, inSet, candidates);
    }
}

// The weapon's HUD pair once its view model from the set `setName` ("VTM Default" for
// the default set, "-- Original --" for the kept originals) is in: the set's pair
// replaces the installed one; a set without both files leaves the weapon without
// sprites; the originals go back together, as they were at one time.
void addSprites(const PlanInput &in, QList<FileStep> &steps, const WeaponClass &cls, const QString &setName)
{
    const QString description = QStringLiteral("sprites/") + cls.spriteDescription;
    const QString sprite = QStringLiteral("sprites/") + cls.spriteFile;
    if (setName == kOriginalEntry) {
        FileStep step;
        step.kind = FileStep::Kind::PutBackOriginal;
        step.target = description;
        step.target2 = sprite;
        for (const QString &rel : {description, sprite})
            if (const QString kept = in.facts->originalCopy(rel); !kept.isEmpty()) {
                ++step.files;
                step.bytes += in.facts->length(kept);
            }
        steps.append(step);
        return;
    }
    const QString folder = paths::setSpritesDir(in.P, cls.classFolder, setName);
    const bool setHasPair =
        in.facts->storedName(folder + cls.spriteFile).compare(cls.spriteFile, Qt::CaseInsensitive) == 0 &&
        in.facts->storedName(folder + cls.spriteDescription).compare(cls.spriteDescription, Qt::CaseInsensitive) == 0;
    if (setHasPair) {
        FileStep pair;
        pair.kind = FileStep::Kind::InstallHudPair;
        pair.source = folder + cls.spriteDescription;
        pair.target = description;
        pair.source2 = folder + cls.spriteFile;
        pair.target2 = sprite;
        pair.files = 2;
        pair.bytes = in.facts->length(pair.source) + in.facts->length(pair.source2);
        steps.append(pair);
        return;
    }
    for (const QString &rel : {description, sprite}) {
        if (!installed(in, rel))
            continue;
        FileStep remove;
        remove.kind = FileStep::Kind::Remove;
        remove.target = rel;
        steps.append(remove);
    }
}

}  // namespace

namespace {

// The file the entry `setText` installs at {M}models/`gameFile`.
QString modelSource(const PlanInput &in, const QString &setText, const QString &gameFile)
{
    return entrySource(in, setText, classFolderForBaseName(modelBaseName(gameFile)), gameFile,
                       QStringLiteral("models/") + gameFile);
}

// The file the entry `setText` installs at {M}sound/`soundFolder`/`soundFile`.
QString soundSource(const PlanInput &in, const QString &setText, const QString &soundFile,
                    const QString &soundFolder)
{
    return entrySource(in, setText, classFolderForSoundFolder(soundFolder), QStringLiteral("sound/") + soundFile,
                       QStringLiteral("sound/") + soundFolder + kSep + soundFile);
}

}  // namespace

QString slotSource(const QString &P, const Slot &slot, const QString &setText)
{
    const DiskFacts facts(P);
    PlanInput in;
    in.P = P;
    in.facts = &facts;
    return slot.isSound() ? soundSource(in, setText, slot.file, slot.cls->soundFolder)
                          : modelSource(in, setText, slot.file);
}

QList<FileStep> modelFileSteps(const PlanInput &in, const QString &setText, const QString &gameFile)
{
    const QString B = modelBaseName(gameFile);
    const QString setName = isDefaultEntryIgnoringCase(setText) ? kDefaultSetName : setText;
    const QString modRel = QStringLiteral("models/") + gameFile;
    const QString C = classFolderForBaseName(B);
    const QString source = modelSource(in, setText, gameFile);
    const WeaponClass *spritesOf = in.spritesOn && gameFile.startsWith(QLatin1Char('v'), Qt::CaseInsensitive)
                                       ? classByViewBaseName(B)
                                       : nullptr;
    QList<FileStep> steps;
    // Nothing is replaced before what it replaces is safe: the model and, for a view
    // model, the HUD pair that goes with it.
    addKeep(in, steps, modRel, libraryCandidates(in.P, *in.board, C, gameFile, source, labelSlotOfModel(gameFile)));
    if (spritesOf)
        addSpriteKeeps(in, steps, *spritesOf, setName);
    FileStep copy = install(in, source, modRel, setText);
    copy.essential = true;
    steps.append(copy);
    if (spritesOf)
        addSprites(in, steps, *spritesOf, setName);
    return steps;
}

QList<FileStep> soundFileSteps(const PlanInput &in, const QString &setText, const QString &soundFile,
                               const QString &soundFolder)
{
    const QString C = classFolderForSoundFolder(soundFolder);
    const QString inSet = QStringLiteral("sound/") + soundFile;
    const QString modRel = QStringLiteral("sound/") + soundFolder + kSep + soundFile;
    const QString source = soundSource(in, setText, soundFile, soundFolder);
    const Slot *labelSlot = nullptr;
    for (const WeaponClass *cls : classesByFolder(C))
        for (const Slot *slot : cls->soundSlots())
            if (slot->file == soundFile)
                labelSlot = slot;
    QList<FileStep> steps;
    addKeep(in, steps, modRel, libraryCandidates(in.P, *in.board, C, inSet, source, labelSlot));
    FileStep copy = install(in, source, modRel, setText);
    copy.essential = true;
    copy.soundFolder = soundFolder;
    steps.append(copy);
    return steps;
}

namespace {

// The slot's companions that the entry carries under the game's names (a texture
// companion in any letter case), with the renames that bring a world companion's
// capital-T form to the game's lower-case name first, the keeps of what they replace,
// and their copies. A slot changes whole or not at all: every file it replaces is kept
// before the first is replaced.
void planCompanions(const PlanInput &in, const Slot &slot, const QString &setText, QList<FileStep> &renames,
                    QList<FileStep> &keeps, QList<FileStep> &copies)
{
    const QString C = slot.cls->classFolder;
    for (const Companion &c : slot.companions) {
        const QString modRel = QStringLiteral("models/") + c.name;
        QString source;
        QString onlyIf;
        if (setText == kOriginalEntry) {
            source = in.facts->originalCopy(modRel);
            if (source.isEmpty())
                continue;
        } else {
            const QString folder = setText != kDefaultEntry ? paths::setDir(in.P, C, setText)
                                                            : paths::defaultSetDir(in.P, C);
            source = folder + c.name;
            const QString stored = in.facts->storedName(source);
            if (stored.isEmpty())
                continue;
            if (stored != c.name && c.anyLetterCase) {
                // Copied from the name it has to the game's lower-case name.
                source = folder + stored;
            } else if (stored != c.name) {
                // Only a capital-T form is brought to the game's name; any other spelling
                // is no file under the game's name.
                if (c.capitalTForm.isEmpty())
                    continue;
                FileStep rename;
                rename.kind = FileStep::Kind::LowerCaseName;
                rename.source = folder + c.capitalTForm;
                renames.append(rename);
                onlyIf = source;
            }
        }
        addKeep(in, keeps, modRel, libraryCandidates(in.P, *in.board, C, c.name, source, &slot), onlyIf);
        FileStep copy = install(in, source, modRel, setText);
        copy.companion = true;
        copy.onlyIfNamedExactly = onlyIf;
        copies.append(copy);
    }
}

// True when the set's file `source` is not what {M}`modRel` holds: the installed file is
// missing or differs in length or time. Copies keep the source's time, so a file the
// walk installed from the set has both. A set file that is gone counts as no change:
// there is nothing to copy.
bool differsFromSet(const PlanInput &in, const QString &source, const QString &modRel)
{
    if (in.facts->storedName(source).isEmpty())
        return false;
    const QString target = in.M + modRel;
    return in.facts->storedName(target).isEmpty() || in.facts->length(target) != in.facts->length(source) ||
           in.facts->modifiedSeconds(target) != in.facts->modifiedSeconds(source);
}

// A model slot whose label names the set `setText` still needs that set's files when one
// of them was changed since it went in: the model, its companions, a view
// model's HUD pair (with the sprite switch on, where the set has one).
bool modelSlotChanged(const PlanInput &in, const Slot &slot, const QString &setText)
{
    const WeaponClass &cls = *slot.cls;
    const QString folder = paths::setDir(in.P, cls.classFolder, setText);
    if (differsFromSet(in, folder + slot.file, QStringLiteral("models/") + slot.file))
        return true;
    for (const Companion &c : slot.companions)
        if (differsFromSet(in, folder + c.name, QStringLiteral("models/") + c.name))
            return true;
    if (in.spritesOn && slot.code == SlotCode::V) {
        const QString sprites = paths::setSpritesDir(in.P, cls.classFolder, setText);
        if (!in.facts->storedName(sprites + cls.spriteFile).isEmpty() &&
            !in.facts->storedName(sprites + cls.spriteDescription).isEmpty())
            for (const QString &name : {cls.spriteDescription, cls.spriteFile})
                if (differsFromSet(in, sprites + name, QStringLiteral("sprites/") + name))
                    return true;
    }
    return false;
}

// True for an entry that names a set of the library (not the default, not the originals).
bool namesASet(const QString &setText) { return setText != kOriginalEntry && !isDefaultEntryIgnoringCase(setText); }

Label labelAfterInstalling(const QString &text)
{
    if (text == kDefaultEntry)
        return {kDefaultCaption, LabelColour::Green};
    return {captionOfEntry(text), LabelColour::Blue};
}

SlotPlan planModelSlot(const PlanInput &in, const Slot &slot)
{
    const Board &board = *in.board;
    SlotPlan plan;
    plan.slot = &slot;
    plan.entry = board.selectedText(slot.index);
    // The player kept the only copy of a model of unknown origin: nothing of the slot,
    // its companions included, is copied.
    if (board.caption(slot.index) == kUnknownCaption && in.keptUnknown.contains(slot.index)) {
        plan.action = SlotPlan::Action::KeepUnknown;
        return plan;
    }
    plan.after = labelAfterInstalling(plan.entry);
    const QString caption = board.caption(slot.index);
    // A label that names the chosen set leaves the slot, unless a file of the set was
    // changed since the walk installed it.
    if (standardAlreadyInstalled(caption, plan.entry) ||
        (captionOfEntry(plan.entry) == caption &&
         !(namesASet(plan.entry) && modelSlotChanged(in, slot, plan.entry)))) {
        plan.relabel = plan.entry == kDefaultEntry;
        return plan;
    }
    plan.action = SlotPlan::Action::Install;
    QList<FileStep> renames, keeps, copies;
    planCompanions(in, slot, plan.entry, renames, keeps, copies);
    plan.steps = renames + keeps + modelFileSteps(in, plan.entry, slot.file) + copies;
    return plan;
}

SlotPlan planSoundSlot(const PlanInput &in, const Slot &slot)
{
    SlotPlan plan;
    plan.slot = &slot;
    plan.entry = in.board->selectedText(slot.index);
    plan.after = labelAfterInstalling(plan.entry);
    // No guard for the default here: "-- VTM Default --" never equals the caption
    // "VTM Default", so the default sound is copied again on every Apply.
    const QString modRel = QStringLiteral("sound/") + slot.cls->soundFolder + kSep + slot.file;
    const QString source = soundSource(in, plan.entry, slot.file, slot.cls->soundFolder);
    if (captionOfEntry(plan.entry) == in.board->caption(slot.index) &&
        !(namesASet(plan.entry) && differsFromSet(in, source, modRel))) {
        plan.relabel = plan.entry == kDefaultEntry;
        return plan;
    }
    plan.action = SlotPlan::Action::Install;
    plan.steps = soundFileSteps(in, plan.entry, slot.file, slot.cls->soundFolder);
    return plan;
}

}  // namespace

ApplyPlan planApply(const PlanInput &in)
{
    ApplyPlan plan;
    for (const Slot &slot : allSlots())
        plan.slotPlans.append(slot.isSound() ? planSoundSlot(in, slot) : planModelSlot(in, slot));
    return plan;
}

}  // namespace kt
