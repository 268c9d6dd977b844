// The reference model's arithmetic on 24-, 48- and 56-bit words, its register codes and status
// bits, and the validity rules of the encodings, shared by its two halves.
#pragma once

#include "ReferenceDsp.h"

#include <cstdint>

namespace dsp56k::reference {
using i128 = __int128;
constexpr std::uint64_t kMask56 = (std::uint64_t{1} << 56) - 1;
constexpr std::uint64_t kMask48 = (std::uint64_t{1} << 48) - 1;

// SR bits (2.3)
constexpr std::uint16_t C = 1, V = 2, Z = 4, N = 8, U = 16, E = 32, L = 64, S = 128, T = 1u << 13,
                        LF = 1u << 15;

// register codes (5.2)
constexpr unsigned X0 = 4, X1 = 5, Y0 = 6, Y1 = 7, A0 = 8, B0 = 9, A2 = 10, B2 = 11, A1 = 12,
                   B1 = 13, A = 14, B = 15, SR = 57, OMR = 58, SP = 59, SSH = 60, SSL = 61, LA = 62,
                   LC = 63;

[[noreturn]] inline void undefined(const char *what) {
    throw UndefinedBehaviour(what);
}

inline std::int64_t signed56(std::uint64_t v) {
    v &= kMask56;
    return (v >> 55) ? static_cast<std::int64_t>(v | ~kMask56) : static_cast<std::int64_t>(v);
}
inline std::int64_t signed48(std::uint64_t v) {
    v &= kMask48;
    return (v >> 47) ? static_cast<std::int64_t>(v | ~kMask48) : static_cast<std::int64_t>(v);
}
inline std::int64_t signed24(std::uint32_t v) {
    v &= 0xFFFFFF;
    return (v & 0x800000) ? static_cast<std::int64_t>(v) - 0x1000000 : v;
}
inline bool fits56(i128 v) {
    return v >= -(i128{1} << 55) && v < (i128{1} << 55);
}
inline std::uint64_t to56(i128 v) {
    return static_cast<std::uint64_t>(v) & kMask56;
}
// An accumulator written from a 24-bit source: A2 = sign, A1 = the word, A0 = 0 (2.2).
inline std::uint64_t accFrom24(std::uint32_t v) {
    return to56(i128{signed24(v)} << 24);
}
inline unsigned bit(std::int64_t v, int k) {
    return static_cast<unsigned>((v >> k) & 1);
}
inline std::uint16_t bitReverse(std::uint16_t v) {
    std::uint16_t r = 0;
    for (int i = 0; i < 16; ++i)
        if (v & (1u << i))
            r = static_cast<std::uint16_t>(r | (1u << (15 - i)));
    return r;
}
inline bool validReg6(unsigned c) { // 5.2: 000100-011111, 100mmm, 111001-111111
    return (c >= 4 && c <= 39) || (c >= 57 && c <= 63);
}
inline bool validControl5(unsigned c) { // 00mmm and 11001-11111
    return c <= 7 || (c >= 25 && c <= 31);
}
inline bool
validEa(unsigned mmmrrr) { // 4.1: MMM = 110 only with RRR 000 (absolute) or 100 (immediate)
    return (mmmrrr >> 3) != 6 || (mmmrrr & 7) == 0 || (mmmrrr & 7) == 4;
}
inline bool aluByteAssigned(unsigned b) { // 5.4: all but $04 $08 $0C $15 $1D
    return !(b == 0x04 || b == 0x08 || b == 0x0C || b == 0x15 || b == 0x1D);
}

} // namespace dsp56k::reference
