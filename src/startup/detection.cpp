#include "detection.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "scan_common.h"

namespace kt {

namespace {

inline const QString kLoading = QStringLiteral("Loading...");

qint64 lengthOrZero(const QString &path) { return fs::length(path).value_or(0); }

}  // namespace

DefaultMatch compareWithDefaultSet(const Session &s, const QString &file, const QString &classFolder)
{
    const bool sound = file.right(3).compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
    QString installed, standard;
    if (sound) {
        // The installed side goes by the sound folder, the set side by the class folder; when no
        // sound folder is found, the class folder's name serves for both.
        QString soundFolder = soundFolderForClassFolder(classFolder);
        if (soundFolder.isEmpty())
            soundFolder = classFolder;
        installed = paths::modSoundDir(s.M(), soundFolder) + file;
        standard = paths::setSoundDir(s.P(), classFolder, kDefaultSetName) + file;
    } else {
        installed = paths::modModelsDir(s.M()) + file;
        standard = paths::defaultSetDir(s.P(), classFolder) + file;
    }
    if (!scan::present(installed, file))
        return DefaultMatch::InstalledMissing;
    // Only the installed file had to be present: when the standard file's length cannot be read, 0
    // stands in for it, so an installed file of 1200 bytes gives DifferentLength.
    return lengthOrZero(installed) == lengthOrZero(standard) ? DefaultMatch::SameLength : DefaultMatch::DifferentLength;
}

QString modPathOf(const Slot &slot)
{
    return slot.isSound() ? QStringLiteral("sound/") + slot.cls->soundFolder + kSep + slot.file
                          : QStringLiteral("models/") + slot.file;
}

QString firstRunBackup(const QString &P, const QString &modRel)
{
    // The number of parts decides as much as the first one: models/a.mdl gives two and
    // sound/x/a.wav three, while models/x/a.mdl fits no case and gives an empty string.
    const QStringList parts = modRel.split(kSep);
    QString path;
    if (parts.size() == 2 && parts[0].compare(QLatin1String("models"), Qt::CaseInsensitive) == 0)
        path = paths::backupsDir(P) + parts[1];
    else if (parts.size() == 2 && parts[0].compare(QLatin1String("sprites"), Qt::CaseInsensitive) == 0)
        path = paths::backupSpritesDir(P) + parts[1];
    else if (parts.size() == 3 && parts[0].compare(QLatin1String("sound"), Qt::CaseInsensitive) == 0)
        path = paths::backupSoundDir(P, parts[1]) + parts[2];
    else
        return {};
    const auto facts = scan::presentFacts(path, parts.last());
    return facts ? fs::resolve(path) : QString();
}

namespace {

// "Original" in blue on a slot still labelled "VTM Default" whose installed file is
// its first-run backup `backup` (and not the standard file as well).
void markOriginal(Session &s, const Slot &slot, const QString &backup)
{
    if (s.board->caption(slot.index).compare(kDefaultCaption, Qt::CaseInsensitive) != 0)
        return;
    const auto kept = fs::fileFacts(backup);
    const auto now = scan::presentFacts(withTrailingSep(s.M()) + modPathOf(slot), slot.file);
    if (!kept || !now || !scan::sameLengthAndTime(*kept, *now))
        return;
    const QString inSet = slot.isSound() ? QStringLiteral("sound/") + slot.file : slot.file;
    const auto standard = scan::presentFacts(paths::defaultSetDir(s.P(), slot.cls->classFolder) + inSet, slot.file);
    if (standard && scan::sameLengthAndTime(*standard, *now))
        return;  // the player's original was the standard file: "VTM Default" says it
    s.board->setLabel(slot.index, kOriginalCaption, LabelColour::Blue);
}

// "Unknown" in red on a slot still labelled "VTM Default" whose installed file is
// missing or differs in length from the default set's.
void markUnknown(Session &s, const Slot &slot)
{
    const bool isDefault = s.board->caption(slot.index).compare(kDefaultCaption, Qt::CaseInsensitive) == 0;
    const DefaultMatch m = compareWithDefaultSet(s, slot.file, slot.cls->classFolder);
    if (isDefault && m != DefaultMatch::SameLength)
        s.board->setLabel(slot.index, kUnknownCaption, LabelColour::Red);
}

// The slot's label from its installed file: "VTM Default" in green, then the set among
// its selector's entries whose file the installed one equals in length and time (the
// last in the list wins).
void labelFromEntries(Session &s, const Slot &slot)
{
    s.board->setLabel(slot.index, kDefaultCaption, LabelColour::Green);
    const QString C = slot.cls->classFolder;
    const QString installed = slot.isSound() ? paths::modSoundDir(s.M(), slot.cls->soundFolder) + slot.file
                                             : paths::modModelsDir(s.M()) + slot.file;
    const auto now = scan::presentFacts(installed, slot.file);
    if (!now)
        return;
    const QString inSet = slot.isSound() ? QStringLiteral("sound/") + slot.file : slot.file;
    for (const QString &entry : s.board->entries(slot.index)) {
        if (entry == kDefaultEntry || entry == kOriginalEntry)
            continue;
        const QString setDir = paths::setDir(s.P(), C, entry);
        const auto own = scan::presentFacts(setDir + inSet, slot.file);
        if (own && scan::sameLengthAndTime(*own, *now) &&
            scan::companionsInstalled(slot, setDir, paths::modModelsDir(s.M())))
            s.board->setLabel(slot.index, entry, LabelColour::Blue);
    }
}

}  // namespace

void offerAndMarkOriginals(Session &s)
{
    for (const Slot &slot : allSlots()) {
        const QString backup = firstRunBackup(s.P(), modPathOf(slot));
        if (backup.isEmpty())
            continue;
        s.board->addEntry(slot.index, kOriginalEntry);
        markOriginal(s, slot, backup);
    }
}

void markUnknownFiles(Session &s)
{
    for (const Slot &slot : allSlots())
        markUnknown(s, slot);
}

void selectLabelledEntries(Session &s)
{
    s.status(kLoading);
    for (const Slot &slot : allSlots()) {
        const QString caption = s.board->caption(slot.index);
        if (caption.compare(kDefaultCaption, Qt::CaseInsensitive) == 0 ||
            caption.compare(kUnknownCaption, Qt::CaseInsensitive) == 0)
            continue;
        // If this entry cannot be selected, the caption is tried below like the name of a set.
        if (caption == kOriginalCaption && s.board->selectText(slot.index, kOriginalEntry, Qt::CaseSensitive))
            continue;
        // Sets whose names differ only in letter case can sit side by side here: the
        // one the label names exactly comes first, or the next Apply would put its twin
        // in its place.
        if (!s.board->selectText(slot.index, caption, Qt::CaseSensitive))
            s.board->selectText(slot.index, caption, Qt::CaseInsensitive);
    }
}

void redetectLabels(Session &s)
{
    for (const Slot &slot : allSlots()) {
        s.board->selectText(slot.index, kDefaultEntry, Qt::CaseSensitive);
        labelFromEntries(s, slot);
    }
    offerAndMarkOriginals(s);
    markUnknownFiles(s);
    selectLabelledEntries(s);
}

void redetectLabel(Session &s, int slotIndex)
{
    const Slot &slot = allSlots()[slotIndex];
    labelFromEntries(s, slot);
    if (const QString backup = firstRunBackup(s.P(), modPathOf(slot)); !backup.isEmpty())
        markOriginal(s, slot, backup);
    markUnknown(s, slot);
}

}  // namespace kt
