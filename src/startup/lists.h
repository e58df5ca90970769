#pragma once
// The first state of the selection board at start-up: every current label green and
// every selector on the default entry.

namespace kt {

class Board;

// Every current label, model and sound slots alike, green; captions stay as they are.
void colourLabelsGreen(Board &board);
// Every selector, in walk order, gets the default entry "-- VTM Default --" and selects
// entry 0.
void offerDefaultEntries(Board &board);

}  // namespace kt
