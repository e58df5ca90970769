#include "sounds.h"

#include "apply/keeper.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/sound.h"

namespace kt::ui {

void PlayResourceSound(const QString &name)
{
    // The player keeps its own copy of the image and stops the playing sound before
    // it lets go of the previous one.
    soundPlayer().playMemory(readWaveResource(name));
}

QString previewPath(const QString &programFolder, const Slot &slot, const QString &selectorText)
{
    if (selectorText == kOriginalEntry)
        return originalCopy(programFolder, QStringLiteral("sound/") + slot.cls->soundFolder + kSep + slot.file);
    const QString set = selectorText != kDefaultEntry ? selectorText : kDefaultSetName;
    return paths::setSoundDir(programFolder, slot.cls->classFolder, set) + slot.file;
}

}  // namespace kt::ui
