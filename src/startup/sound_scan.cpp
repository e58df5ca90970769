#include "sound_scan.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "scan_common.h"

namespace kt {

namespace {

inline const QString kScanningForSounds = QStringLiteral("Scanning for sounds");

// The class of a class folder that has sounds (the beretta folder: beretta, not akimbo).
const WeaponClass *soundClassOfFolder(const QString &classFolder)
{
    for (const WeaponClass *cls : scan::classesInFolder(classFolder))
        if (cls->hasSlot(SlotCode::S))
            return cls;
    return nullptr;
}

// The class folder and sound folder of a class code: a code the catalogue does not
// know stands for itself.
void foldersOfCode(const QString &classCode, QString *classFolder, QString *soundFolder)
{
    if (const WeaponClass *cls = classByCode(classCode)) {
        *classFolder = cls->classFolder;
        *soundFolder = cls->soundFolder.isEmpty() ? cls->classFolder : cls->soundFolder;
    } else {
        *classFolder = classCode;
        *soundFolder = classCode;
    }
}

// fire.wav or sl_fire.wav, the same for every class.
QString soundFileName(bool silenced)
{
    const SlotCode code = silenced ? SlotCode::SL : SlotCode::S;
    for (const Slot &slot : allSlots())
        if (slot.code == code)
            return slot.file;
    return {};
}

const Slot *soundSlot(const QString &classCode, bool silenced)
{
    const WeaponClass *cls = classByCode(classCode);
    return cls ? cls->slot(silenced ? SlotCode::SL : SlotCode::S) : nullptr;
}

// Adds the set to a sound selector unless it holds the name already; selects entry 0
// either way. True when the set was added.
bool offer(Board &board, int slot, const QString &setName)
{
    const bool known = board.hasEntry(slot, setName, Qt::CaseInsensitive);
    if (!known)
        board.addEntry(slot, setName);
    board.select(slot, 0);
    return !known;
}

}  // namespace

void scanSoundSets(Session &s, QStringList &sndlist)
{
    s.status(kScanningForSounds);
    for (const WeaponClass &cls : classes()) {
        if (!cls.hasSlot(SlotCode::S))
            continue;
        listSoundSets(s, cls.classFolder, sndlist);
        for (const QString &setName : std::as_const(sndlist))
            offerSetSounds(s, cls.classFolder, setName);
    }
}

void scanSoundSets(Session &s)
{
    QStringList sndlist;
    scanSoundSets(s, sndlist);
}

void listSoundSets(const Session &s, const QString &classFolder, QStringList &sndlist)
{
    sndlist = scan::subfolders(paths::classDir(s.P(), classFolder), true);
}

namespace {

// The steps of labelMatchingSound for a class and slot already found, with the set's sound
// folder {P}{C}/{S}/sound/ formed once per set.
void matchSoundIn(Session &s, const WeaponClass &cls, const Slot &slot, const QString &setName, const QString &setSoundDir)
{
    const auto own = scan::presentFacts(setSoundDir + slot.file, slot.file);
    if (!own)
        return;
    if (own->readable)
        s.library.add(slot.file, own->length, own->modifiedSeconds, setSoundDir + slot.file);
    const auto installed = scan::presentFacts(paths::modSoundDir(s.M(), cls.soundFolder) + slot.file, slot.file);
    if (!installed || !scan::sameLengthAndTime(*own, *installed))
        return;
    s.board->setLabel(slot.index, setName, LabelColour::Blue);
}

void addSilencedIn(Session &s, const WeaponClass *cls, const QString &setName, const QString &setSoundDir)
{
    const Slot *slot = cls ? cls->slot(SlotCode::SL) : nullptr;
    if (!slot)
        return;  // a sl_fire.wav in a class without a silenced slot is ignored
    if (!scan::present(setSoundDir + slot->file, slot->file))
        return;
    if (offer(*s.board, slot->index, setName))
        matchSoundIn(s, *cls, *slot, setName, setSoundDir);
}

}  // namespace

void offerSetSounds(Session &s, const QString &classFolder, const QString &setName)
{
    const WeaponClass *cls = soundClassOfFolder(classFolder);
    if (!cls)
        return;
    const Slot *slot = cls->slot(SlotCode::S);
    const QString setSoundDir = paths::setSoundDir(s.P(), classFolder, setName);
    if (!scan::present(setSoundDir + slot->file, slot->file)) {
        addSilencedIn(s, cls, setName, setSoundDir);
        return;
    }
    if (!offer(*s.board, slot->index, setName))
        return;
    matchSoundIn(s, *cls, *slot, setName, setSoundDir);
    addSilencedIn(s, cls, setName, setSoundDir);
}

void offerSilencedSound(Session &s, const QString &classFolder, const QString &setName)
{
    addSilencedIn(s, soundClassOfFolder(classFolder), setName, paths::setSoundDir(s.P(), classFolder, setName));
}

void labelMatchingSound(Session &s, const QString &classCode, const QString &kind, const QString &setName)
{
    if (kind != kSoundKindNormal && kind != kSoundKindSilenced)
        return;
    const Slot *slot = soundSlot(classCode, kind == kSoundKindSilenced);
    if (!slot)
        return;
    matchSoundIn(s, *slot->cls, *slot, setName, paths::setSoundDir(s.P(), slot->cls->classFolder, setName));
}

bool soundTimeMatchesInstalled(const Session &s, const QString &classCode, bool silenced, const QString &setName)
{
    QString classFolder, soundFolder;
    foldersOfCode(classCode, &classFolder, &soundFolder);
    const QString file = soundFileName(silenced);
    return scan::sameTime(paths::setSoundDir(s.P(), classFolder, setName) + file,
                          paths::modSoundDir(s.M(), soundFolder) + file);
}

}  // namespace kt
