// Register file access: the accumulator shifter/limiter, register codes, SR/OMR and the system
// stack.
#include "CoreImpl.h"

namespace dsp56k {

// Reads an accumulator as a limited 24-bit word, with bit k as the sign position that scaleK
// gives. It is not a pure read: S and L are set in SR when their conditions hold and are never
// cleared here.
Word Impl::readAcc24(std::int64_t v) {
    const int k = scaleK();
    // S is set when the two bits just below bit k differ.
    if (((v >> (k - 1)) ^ (v >> (k - 2))) & 1)
        r.sr |= sr::S;
    // The value fits if bit k and all bits above it are equal, which makes top 0 or -1. With k =
    // 47, 0x00800000000000 gives top = 1 and is limited to 0x7FFFFF, while 0xFF800000000000 gives
    // -1 and passes as 0x800000.
    const std::int64_t top = v >> k;
    if (top != 0 && top != -1) {
        r.sr |= sr::L;
        return v < 0 ? 0x800000 : 0x7FFFFF;
    }
    return static_cast<Word>(v >> (k - 23)) & 0xFFFFFF;
}

std::uint64_t Impl::readAcc48(std::int64_t v) {
    const int k = scaleK();
    if (((v >> (k - 1)) ^ (v >> (k - 2))) & 1)
        r.sr |= sr::S;
    const std::int64_t top = v >> k;
    if (top != 0 && top != -1) {
        r.sr |= sr::L;
        return v < 0 ? 0x800000000000ull : 0x7FFFFFFFFFFFull;
    }
    // Brings bit k to bit 47. Two branches are needed because a negative shift count is undefined:
    // k = 48 shifts right by one, k = 46 left by one.
    const std::uint64_t bits = (k >= 47) ? static_cast<std::uint64_t>(v >> (k - 47))
                                         : static_cast<std::uint64_t>(v) << (47 - k);
    return bits & 0xFFFFFFFFFFFFull;
}

// Narrow registers come back zero-extended, except A2 and B2. A and B go through the limiter,
// while their parts A0, A1, A2 and so on are read raw and leave SR alone.
Word Impl::readReg(unsigned code) {
    switch (code) {
    case reg::X0:
        return r.x0;
    case reg::X1:
        return r.x1;
    case reg::Y0:
        return r.y0;
    case reg::Y1:
        return r.y1;
    case reg::A0:
        return static_cast<Word>(r.a) & 0xFFFFFF;
    case reg::B0:
        return static_cast<Word>(r.b) & 0xFFFFFF;
    case reg::A2: // bits 23-8 copy A2 bit 7
        return static_cast<Word>(static_cast<std::int32_t>(static_cast<std::int8_t>(r.a >> 48))) &
               0xFFFFFF;
    case reg::B2:
        return static_cast<Word>(static_cast<std::int32_t>(static_cast<std::int8_t>(r.b >> 48))) &
               0xFFFFFF;
    case reg::A1:
        return static_cast<Word>(r.a >> 24) & 0xFFFFFF;
    case reg::B1:
        return static_cast<Word>(r.b >> 24) & 0xFFFFFF;
    case reg::A:
        return readAcc24(r.a);
    case reg::B:
        return readAcc24(r.b);
    case reg::SR:
        return r.sr;
    case reg::OMR:
        return r.omr;
    case reg::SP:
        return r.sp;
    case reg::SSH: { // reading SSH pops the stack
        std::uint16_t h, l;
        pop(h, l);
        return h;
    }
    case reg::SSL:
        // With the stack empty (SP = 0) this is entry 0, which no push writes: our notes say SSH
        // and SSL always show the entry at the current pointer and give no other value for an
        // empty stack, so the entry is read as it is.
        return r.ssl[r.sp & 0xF];
    case reg::LA:
        return r.la;
    case reg::LC:
        return r.lc;
    default:
        break;
    }
    if (code >= reg::R0 && code < reg::R0 + 8)
        return r.r[code - reg::R0];
    if (code >= reg::N0 && code < reg::N0 + 8)
        return r.n[code - reg::N0];
    if (code >= reg::M0 && code < reg::M0 + 8)
        return r.m[code - reg::M0];
    // Codes that name no register read as 0, and writeReg ignores them.
    return 0;
}

void Impl::writeReg(unsigned code, Word v) {
    v &= 0xFFFFFF;
    switch (code) {
    case reg::X0:
        r.x0 = v;
        return;
    case reg::X1:
        r.x1 = v;
        return;
    case reg::Y0:
        r.y0 = v;
        return;
    case reg::Y1:
        r.y1 = v;
        return;
    case reg::A0:
    case reg::B0: {
        std::int64_t &d = acc(code == reg::B0);
        // Bits 55-24 are untouched, so the sign extension above bit 55 still holds and sext56 is
        // not needed.
        d = (d & ~std::int64_t{0xFFFFFF}) | v;
        return;
    }
    case reg::A1:
    case reg::B1: {
        std::int64_t &d = acc(code == reg::B1);
        // Only bits 47-24 change: unlike a write to the whole of A or B, the extension byte stays
        // as it was.
        d = sext56((d & ~(std::int64_t{0xFFFFFF} << 24)) | (static_cast<std::int64_t>(v) << 24));
        return;
    }
    case reg::A2:
    case reg::B2: {
        std::int64_t &d = acc(code == reg::B2);
        // The low byte of v becomes bits 55-48, and sext56 copies bit 55 upwards. The arithmetic
        // shifts and sign tests in readAcc24 and readAcc48 depend on that.
        d = sext56((d & 0xFFFFFFFFFFFFll) | (static_cast<std::int64_t>(v & 0xFF) << 48));
        return;
    }
    case reg::A:
        r.a = accFrom24(v);
        return;
    case reg::B:
        r.b = accFrom24(v);
        return;
    case reg::SR:
        setSr(static_cast<std::uint16_t>(v));
        return;
    case reg::OMR:
        setOmr(static_cast<std::uint8_t>(v));
        return;
    case reg::SP:
        // Six bits are kept: the entry index in bits 3-0 and two more in bits 5-4, which push and
        // pop preserve. Setting SP moves no stack data and requests no stack error.
        r.sp = v & 0x3F;
        return;
    case reg::SSH: { // writing SSH pushes; SSL of the new entry keeps its old contents
        // This is the entry push is about to fill, with the same wrap from 15 to 0, so push writes
        // its own old SSL back to it.
        const std::uint16_t keep = r.ssl[(r.sp + 1) & 0xF];
        push(static_cast<std::uint16_t>(v), keep);
        return;
    }
    case reg::SSL:
        r.ssl[r.sp & 0xF] = static_cast<std::uint16_t>(v);
        return;
    // doLoop and enddo also follow a change of LA with laWritten; any new code that sets LA needs
    // the call too.
    case reg::LA:
        r.la = static_cast<std::uint16_t>(v);
        laWritten();
        return;
    case reg::LC:
        r.lc = static_cast<std::uint16_t>(v);
        return;
    default:
        break;
    }
    if (code >= reg::R0 && code < reg::R0 + 8)
        r.r[code - reg::R0] = static_cast<std::uint16_t>(v);
    else if (code >= reg::N0 && code < reg::N0 + 8)
        r.n[code - reg::N0] = static_cast<std::uint16_t>(v);
    else if (code >= reg::M0 && code < reg::M0 + 8)
        r.m[code - reg::M0] = static_cast<std::uint16_t>(v);
}

// Codes 0 and 1 give the low 48 bits raw, without limiting or SR changes; 4 to 7 read the
// accumulators through the limiter and can set S and L.
std::uint64_t Impl::readL(unsigned lll) {
    switch (lll & 7) {
    case 0: // A10: raw
        return static_cast<std::uint64_t>(r.a) & 0xFFFFFFFFFFFFull;
    case 1:
        return static_cast<std::uint64_t>(r.b) & 0xFFFFFFFFFFFFull;
    case 2:
        return (std::uint64_t{r.x1} << 24) | r.x0;
    case 3:
        return (std::uint64_t{r.y1} << 24) | r.y0;
    case 4:
        return readAcc48(r.a);
    case 5:
        return readAcc48(r.b);
    case 6: { // AB: A to X:, B to Y:, each limited as a 24-bit value
        const std::uint64_t high = readAcc24(r.a);
        return (high << 24) | readAcc24(r.b);
    }
    default: {
        const std::uint64_t high = readAcc24(r.b);
        return (high << 24) | readAcc24(r.a);
    }
    }
}

void Impl::writeL(unsigned lll, std::uint64_t v) {
    const Word high = static_cast<Word>(v >> 24) & 0xFFFFFF;
    const Word low = static_cast<Word>(v) & 0xFFFFFF;
    switch (lll & 7) {
    case 0:
    case 1: { // A10/B10: A2 unchanged
        std::int64_t &d = acc(lll & 1);
        // The extension byte is kept, so the result's sign comes from the old bit 55 and not from
        // the value loaded.
        d = sext56((d & ~0xFFFFFFFFFFFFll) | static_cast<std::int64_t>(v & 0xFFFFFFFFFFFFull));
        return;
    }
    case 2:
        r.x1 = high;
        r.x0 = low;
        return;
    case 3:
        r.y1 = high;
        r.y0 = low;
        return;
    case 4:
    case 5:
        // Here bit 47 of the value is extended through the accumulator: 0x800000000000 loads as a
        // negative number, where A10 would keep the old A2.
        acc(lll & 1) = sext48(static_cast<std::int64_t>(v));
        return;
    case 6:
        r.a = accFrom24(high);
        r.b = accFrom24(low);
        return;
    default:
        r.b = accFrom24(high);
        r.a = accFrom24(low);
        return;
    }
}

void Impl::setSr(std::uint16_t v) {
    r.sr = v & 0xAFFF; // bits 14 and 12 are reserved and read 0
    raiseAttention();  // trace or mask may have changed
}

void Impl::setOmr(std::uint8_t v) {
    r.omr = v & 0x47; // MA, MB, DE, SD
    // With both low bits set the internal program area ends at 0, otherwise at 512. Going from 2
    // to 3 therefore moves the end and empties the decode cache, since cached entries may no
    // longer match what is fetched; going from 0 to 2 keeps it.
    const std::uint16_t newEnd = ((r.omr & 3) == 3) ? 0 : 512;
    if (newEnd != pInternalEnd) {
        pInternalEnd = newEnd;
        for (auto &d : pcache)
            d.valid = false;
    }
}

// SP is raised before the entry is written, so it always points at the newest one.
void Impl::push(std::uint16_t high, std::uint16_t low) {
    if ((r.sp & 0xF) == 15) {
        request(Interrupt::StackError);
    }
    // The carry out of the index lands in bit 4: SP = 0x0F becomes 0x10 and the entry written is
    // 0. Bits 5-4 are carried over, so once set they stay set through later pushes and pops. The
    // push is completed even when the error is requested.
    r.sp = static_cast<std::uint8_t>((((r.sp & 0xF) + 1) & 0x3F) | (r.sp & 0x30));
    r.ssh[r.sp & 0xF] = high;
    r.ssl[r.sp & 0xF] = low;
}

void Impl::pop(std::uint16_t &high, std::uint16_t &low) {
    const unsigned p = r.sp & 0xF;
    high = r.ssh[p];
    low = r.ssl[p];
    // An empty stack still delivers entry 0. The unsigned p - 1 then wraps, and SP = 0 becomes
    // 0x3F: index 15 with bits 5 and 4 set.
    if (p == 0) {
        request(Interrupt::StackError);
    }
    r.sp = static_cast<std::uint8_t>(((p - 1) & 0x3F) | (r.sp & 0x30));
}

// In a fast interrupt returnPc points into the vector, so the address saved is where the
// interrupted program resumes. SR is pushed before it is changed, which lets RTI restore the old
// mask and loop flag.
void Impl::pushReturn(std::uint16_t returnPc) {
    if (!fast.active) {
        push(returnPc, r.sr);
        return;
    }
    // a JSR in an interrupt vector makes it a long interrupt
    push(fast.resumeAt, r.sr);
    // The new mask is one above the level being served, at most 3, and the shift by 8 puts it in
    // I1 and I0: level 1 gives 2, levels 2 and up give 3.
    const std::uint16_t mask = fast.level >= 3 ? 3 : fast.level + 1;
    r.sr = static_cast<std::uint16_t>(
        (r.sr & ~(sr::LF | sr::T | sr::S1 | sr::S0 | sr::I1 | sr::I0)) | (mask << 8));
    fast.active = false;
    // SR was assigned directly above, without setSr, so the attention that goes with a changed
    // mask is raised here.
    raiseAttention();
}

} // namespace dsp56k
