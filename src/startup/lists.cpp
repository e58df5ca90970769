/*
 * Walks the slots to give the board its starting colours and selections; the default entry is
 * added first, so entry 0 exists when selected.
 */
#include "lists.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "state/board.h"

namespace kt {

void colourLabelsGreen(Board &board)
{
    for (const Slot &slot : allSlots())
        board.setColour(slot.index, LabelColour::Green);
}

void offerDefaultEntries(Board &board)
{
    for (const Slot &slot : allSlots()) {
        board.addEntry(slot.index, kDefaultEntry);
        board.select(slot.index, 0);
    }
}

}  // namespace kt
