#include "offer.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "startup/model_scan.h"
#include "startup/scan_common.h"
#include "startup/sound_scan.h"

namespace kt::library {

void offerNewSet(Session &session, const QString &classFolder, const QString &setName)
{
    // The scan's status texts belong to the start-up window; here they go nowhere.
    const auto status = std::exchange(session.status, [](const QString &) {});
    offerModelSet(session, classFolder, setName);
    session.status = status;

    // Sounds: offered and matched as the sound scan does, without its "select entry 0",
    // so no selection changes.
    const QString soundDir = paths::setSoundDir(session.P(), classFolder, setName);
    for (const WeaponClass *cls : classesByFolder(classFolder))
        for (const Slot *slot : cls->soundSlots()) {
            if (!scan::present(soundDir + slot->file, slot->file))
                continue;
            if (!session.board->hasEntry(slot->index, setName, Qt::CaseInsensitive))
                session.board->addEntry(slot->index, setName);
            labelMatchingSound(session, cls->classCode, slot->code == SlotCode::SL ? kSoundKindSilenced : kSoundKindNormal,
                       setName);
        }
}

}  // namespace kt::library
