// Address generation: linear, modulo and reverse-carry arithmetic and the MMMRRR modes.
#include "AguArithmetic.h"

namespace dsp56k {
std::uint16_t Impl::effectiveAddress(unsigned mmmrrr, Word ext, std::uint16_t &newR) {
    const unsigned n = mmmrrr & 7;
    const std::uint16_t rn = r.r[n];
    newR = rn;
    switch ((mmmrrr >> 3) & 7) {
    case 0:
    case 1:
    case 2:
    case 3:
        newR = postUpdated(mmmrrr >> 3, n);
        return rn;
    case 4:
        return rn;
    case 5:
        return offsetBy(n, rn, r.n[n], false);
    case 6: // absolute (the immediate form is handled by the caller)
        return static_cast<std::uint16_t>(ext);
    default:
        newR = offsetBy(n, rn, 1, true);
        return newR;
    }
}

} // namespace dsp56k
