// Charge that overflows a full pixel of a CCD without anti-blooming, spilling along its
// column.
#pragma once

#include "ChargeImage.h"

namespace sim {

// Every pixel of `column` above `well` electrons: its excess fills the column's next pixels
// with room, alternately the one above and the one below the full stretch, so a bright
// star trails up and down evenly. An overflowing neighbour adds its own excess. Charge that
// finds no room in the whole column is lost. Linear in the column's length.
void BloomColumn(ChargeImage &area, uint32_t column, float well);

} // namespace sim
