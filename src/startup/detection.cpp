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

DefaultMatch SameAsDefault(const Session &s, const QString &file, const QString &classFolder)
{
    const bool sound = file.right(3).compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
    QString installed, standard;
    if (sound) {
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
    return lengthOrZero(installed) == lengthOrZero(standard) ? DefaultMatch::SameLength : DefaultMatch::DifferentLength;
}

void MarkUnknown(Session &s)
{
    for (const Slot &slot : allSlots()) {
        const bool isDefault = s.board->caption(slot.index).compare(kDefaultCaption, Qt::CaseInsensitive) == 0;
        const DefaultMatch m = SameAsDefault(s, slot.file, slot.cls->classFolder);
        if (isDefault && m != DefaultMatch::SameLength)
            s.board->setLabel(slot.index, kUnknownCaption, LabelColour::Red);
    }
}

void SelectInstalled(Session &s)
{
    s.status(kLoading);
    for (const Slot &slot : allSlots()) {
        const QString caption = s.board->caption(slot.index);
        if (caption.compare(kDefaultCaption, Qt::CaseInsensitive) == 0 ||
            caption.compare(kUnknownCaption, Qt::CaseInsensitive) == 0)
            continue;
        // Sets whose names differ only in letter case can sit side by side here: the
        // one the label names exactly comes first, or the next Apply would put its twin
        // in its place.
        if (!s.board->selectText(slot.index, caption, Qt::CaseSensitive))
            s.board->selectText(slot.index, caption, Qt::CaseInsensitive);
    }
}

void DetectLabels(Session &s)
{
    for (const Slot &slot : allSlots()) {
        s.board->selectText(slot.index, kDefaultEntry, Qt::CaseSensitive);
        s.board->setLabel(slot.index, kDefaultCaption, LabelColour::Green);
        const QString C = slot.cls->classFolder;
        const QString installed = slot.isSound() ? paths::modSoundDir(s.M(), slot.cls->soundFolder) + slot.file
                                                 : paths::modModelsDir(s.M()) + slot.file;
        const auto now = scan::presentFacts(installed, slot.file);
        if (!now)
            continue;
        const QString inSet = slot.isSound() ? QStringLiteral("sound/") + slot.file : slot.file;
        for (const QString &entry : s.board->entries(slot.index)) {
            if (entry == kDefaultEntry)
                continue;
            const auto own = scan::presentFacts(paths::setDir(s.P(), C, entry) + inSet, slot.file);
            if (own && scan::sameLengthAndTime(*own, *now))
                s.board->setLabel(slot.index, entry, LabelColour::Blue);
        }
    }
    MarkUnknown(s);
    SelectInstalled(s);
}

}  // namespace kt
