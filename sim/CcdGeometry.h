// The camera head's CCD: image area and serial register sizes, in pixels.
#pragma once

#include <cstdint>

namespace sim {

struct CcdGeometry {
    uint32_t serialSize = 1317;   // image columns
    uint32_t parallelSize = 1035; // image rows
    uint32_t preScan = 26;        // serial register pixels before the image columns
    uint32_t postScan = 5;        // serial register pixels after them

    // The serial register: PreScan + SerialSize + PostScan pixels; the image area rows
    // are as wide, the columns outside the image receiving no charge.
    uint32_t SerialLength() const { return preScan + serialSize + postScan; }
    bool operator==(const CcdGeometry &) const = default;
};

} // namespace sim
