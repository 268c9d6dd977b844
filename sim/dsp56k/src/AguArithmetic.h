// Address generation arithmetic, inline because every parallel move uses it.
#pragma once

#include "CoreImpl.h"

#include <bit>

namespace dsp56k {

namespace agu {

constexpr std::uint16_t bitReverse16(std::uint16_t v) {
    std::uint16_t out = 0;
    for (int i = 0; i < 16; ++i)
        out = static_cast<std::uint16_t>(out | (((v >> i) & 1) << (15 - i)));
    return out;
}

// Smallest 2^j - 1 that covers the modulus register value (M - 1).
constexpr std::uint16_t blockMask(std::uint16_t m) {
    return static_cast<std::uint16_t>((1u << std::bit_width(m)) - 1);
}
static_assert(blockMask(20) == 31 && blockMask(1) == 1 && blockMask(0x7FFF) == 0x7FFF);

} // namespace agu

inline std::uint16_t Impl::offsetBy(unsigned n, std::uint16_t base, std::uint16_t magnitude,
                                    bool subtract) const {
    const std::uint16_t m = r.m[n];
    if (m == 0xFFFF || m >= 0x8000) // linear (the reserved values $8000-$FFFE act linear too)
        return static_cast<std::uint16_t>(subtract ? base - magnitude : base + magnitude);
    if (m == 0) { // reverse carry: carries run from the MSB towards the LSB
        const std::uint16_t rb = agu::bitReverse16(base), db = agu::bitReverse16(magnitude);
        return agu::bitReverse16(static_cast<std::uint16_t>(subtract ? rb - db : rb + db));
    }
    // modulo M = m + 1 inside the block of 2^j words that holds base
    const std::int32_t delta =
        subtract ? -static_cast<std::int16_t>(magnitude) : static_cast<std::int16_t>(magnitude);
    const std::uint16_t mask = agu::blockMask(m);
    const std::uint32_t absDelta = static_cast<std::uint32_t>(delta < 0 ? -delta : delta);
    if ((absDelta & mask) == 0) // a whole number of blocks: plain jump to another buffer
        return static_cast<std::uint16_t>(base + delta);
    const std::int32_t modulus = m + 1;
    const std::uint16_t lower = base & static_cast<std::uint16_t>(~mask);
    std::int32_t offset = static_cast<std::int32_t>(base - lower) + delta;
    if (offset >= modulus)
        offset -= modulus;
    else if (offset < 0)
        offset += modulus;
    if (offset < 0 || offset >= modulus) { // steps larger than the buffer: still land inside it
        offset %= modulus;
        if (offset < 0)
            offset += modulus;
    }
    return static_cast<std::uint16_t>(lower + offset);
}

inline std::uint16_t Impl::postUpdated(unsigned mm, unsigned n) const {
    switch (mm & 3) {
    case 0:
        return offsetBy(n, r.r[n], r.n[n], true);
    case 1:
        return offsetBy(n, r.r[n], r.n[n], false);
    case 2:
        return offsetBy(n, r.r[n], 1, true);
    default:
        return offsetBy(n, r.r[n], 1, false);
    }
}

inline std::uint16_t Impl::xyPostUpdated(unsigned mm, unsigned n) const {
    switch (mm & 3) {
    case 0:
        return r.r[n];
    case 1:
        return offsetBy(n, r.r[n], r.n[n], false);
    case 2:
        return offsetBy(n, r.r[n], 1, true);
    default:
        return offsetBy(n, r.r[n], 1, false);
    }
}

} // namespace dsp56k
