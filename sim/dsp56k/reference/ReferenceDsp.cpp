// The reference model's instructions, each as our notes describe it (section numbers refer to
// dsp56001-notes.md). Anything the notes leave open throws UndefinedBehaviour instead of
// guessing, so that the comparison never tests a choice of ours against a choice of ours.
#include "ReferenceDsp.h"
#include "ReferenceArithmetic.h"
#include "ReferenceEncoding.h"

#include <cstdio>

namespace dsp56k::reference {

// ---- what a word is

bool ReferenceDsp::assigned(std::uint32_t op) {
    // Anything above the 24 bits of a program word is ignored.
    op &= 0xFFFFFF;
    if (isParallel(op)) {
        // Every parallel instruction carries a data ALU byte, so a bad byte makes the word
        // unassigned whatever move goes with it.
        if (!aluByteAssigned(op & 0xFF))
            return false;
        const unsigned ea = (op >> 8) & 0x3F;
        // Bit 23 marks the double X: Y: move, whose address fields are register modes only; each
        // combination is assigned.
        if (op & 0x800000)
            return true;
        if ((op >> 22) == 1) {
            // An L: move names its register in other bits, so the test on code applies to the
            // single moves alone.
            const bool longMove = ((op >> 20) & 3) == 0 && !(op & 0x40000);
            // Joins bits 21-20 and 18-16 into the five-bit register code: $2 in the first field
            // and 3 in the second give 19, which is R3. Codes 0 to 3 name no register.
            const unsigned code = ((op >> 17) & 0x18) | ((op >> 16) & 7);
            if (!longMove && code < 4)
                return false;
            // With bit 14 clear the six bits are a short absolute address, and any value is valid.
            return !(op & 0x4000) || validEa(ea);
        }
        if ((op >> 21) == 1) {
            if ((op >> 18) & 7) // I move: ddddd >= 4 by the bits tested
                return true;
            // All ten bits zero is the form without a move, and 00010 in bits 17-13 is the address
            // register update. Both must be accepted before the register move test, which would
            // reject them.
            if (((op >> 8) & 0x3FF) == 0 || ((op >> 13) & 0x1F) == 2)
                return true;
            return ((op >> 13) & 0x1F) >= 4 && ((op >> 8) & 0x1F) >= 4; // R move
        }
        return validEa(ea); // class I and II
    }
    const Row *row = findRow(op);
    if (!row)
        return false;
    const unsigned field = (op >> 8) & 0x3F;
    // The field is an addressing mode only in rows with this operand; in others the same bits are
    // an address or a register code.
    if (row->operand == Opnd::Ea && !validEa(field))
        return false;
    switch (row->kind) {
    case K::Andi:
    case K::Ori:
        return (op & 3) != 3;
    case K::Bit:
    case K::BitJump:
    case K::Do:
    case K::Rep:
    case K::MovepReg:
        // Only the register variants need the check, since the others hold an address or immediate
        // data in the field.
        return row->operand != Opnd::Reg || validReg6(field);
    case K::MovecEa:
    case K::MovecAa:
    case K::MovecImm:
        return validControl5(op & 0x1F);
    case K::MovecReg:
        return validControl5(op & 0x1F) && validReg6(field);
    case K::MovemEa:
    case K::MovemAa:
        return validReg6(op & 0x3F);
    case K::Tcc:
    case K::TccR: {
        // 0 and 1 transfer between the two accumulators, 8 to 15 come from X0, Y0, X1 and Y1; 2 to
        // 7 are unassigned.
        const unsigned jjjd = (op >> 3) & 0xF;
        return jjjd <= 1 || jjjd >= 8;
    }
    default:
        return true;
    }
}

// ---- memory (1.1, 1.3, 9.2)

void ReferenceDsp::external(char space, unsigned a) {
    if (s.omr & 0x04)
        undefined("data ROMs enabled");
    // Stays false for on-chip addresses, which cost no extra time.
    bool off = false;
    if (space == 'x') {
        if (a >= 0xFFC0) {
            // the core's own peripheral registers (ports, host interface, BCR, IPR) are outside
            // the model; the other on-chip addresses hold what is written to them
            static constexpr unsigned kCore[] = {0xFFE0, 0xFFE1, 0xFFE2, 0xFFE3, 0xFFE8,
                                                 0xFFE9, 0xFFEB, 0xFFFE, 0xFFFF};
            for (unsigned c : kCore)
                if (a == c)
                    undefined("an on-chip peripheral register");
        } else {
            // The first 256 words of X and Y and the first 512 of P are on chip, the same limits
            // as load() and differences() use.
            off = a >= 0x100;
        }
    } else if (space == 'y') {
        off = a >= 0x100;
    } else {
        off = a >= 0x200;
    }
    // each external access after the first in one instruction: one more instruction cycle
    if (off && external_++ > 0)
        fx_->clocks += 2;
}

std::uint32_t ReferenceDsp::read(char space, unsigned a) {
    // Addresses wrap at 64K, so a caller may pass a sum that has run past $FFFF.
    a &= 0xFFFF;
    external(space, a);
    const auto &mem = space == 'x' ? s.x : space == 'y' ? s.y : s.p;
    return mem[a] & 0xFFFFFF;
}

void ReferenceDsp::write(char space, unsigned a, std::uint32_t v) {
    a &= 0xFFFF;
    // Comes before the store, so an access the model does not define throws with memory unchanged.
    external(space, a);
    auto &mem = space == 'x' ? s.x : space == 'y' ? s.y : s.p;
    mem[a] = v & 0xFFFFFF;
    (space == 'x' ? step_->xWrites : space == 'y' ? step_->yWrites : step_->pWrites).push_back(a);
}

// ---- registers (2.1-2.6)

int ReferenceDsp::scaleK() const {
    // The result is the bit of the accumulator that becomes the sign of a 24-bit word read through
    // the limiter: 47 without scaling, 48 when scaling down, 46 when scaling up. Limiting,
    // rounding and the E and U flags all derive from it.
    switch ((s.sr >> 10) & 3) {
    case 0:
        return 47;
    case 1:
        return 48;
    case 2:
        return 46;
    default:
        undefined("reserved scaling mode 11");
    }
}

std::uint32_t ReferenceDsp::readAcc24(std::uint64_t acc) {
    // Reading A or B this way is not free of effects: it can set S and L, which stay set until
    // something clears them. A caller must therefore read once per operand, and only when the
    // instruction does.
    const int k = scaleK();
    const std::int64_t v = signed56(acc);
    if (bit(v, k - 1) != bit(v, k - 2))
        s.sr |= S;
    // The value fits when bit k and all bits above it are equal, which leaves 0 or -1 here.
    // $00:800000:000000 gives 1 with k = 47 and is limited to $7FFFFF; with k = 48 it gives 0 and
    // reads as $400000.
    const std::int64_t top = v >> k;
    if (top != 0 && top != -1) {
        s.sr |= L;
        return v < 0 ? 0x800000 : 0x7FFFFF;
    }
    return static_cast<std::uint32_t>(v >> (k - 23)) & 0xFFFFFF;
}

std::uint64_t ReferenceDsp::readAcc48(std::uint64_t acc) {
    const int k = scaleK();
    const std::int64_t v = signed56(acc);
    if (bit(v, k - 1) != bit(v, k - 2))
        s.sr |= S;
    const std::int64_t top = v >> k;
    if (top != 0 && top != -1) {
        s.sr |= L;
        return v < 0 ? 0x800000000000ull : 0x7FFFFFFFFFFFull;
    }
    const std::uint64_t u = static_cast<std::uint64_t>(v);
    // The same scaling for a 48-bit result: one place right for k = 48, one place left for k = 46,
    // none for 47.
    return (k >= 47 ? u >> (k - 47) : u << (47 - k)) & kMask48;
}

std::uint32_t ReferenceDsp::readReg(unsigned c) {
    switch (c) {
    case X0:
        return s.x0;
    case X1:
        return s.x1;
    case Y0:
        return s.y0;
    case Y1:
        return s.y1;
    case A0:
        return s.a & 0xFFFFFF;
    case B0:
        return s.b & 0xFFFFFF;
    case A1:
        return (s.a >> 24) & 0xFFFFFF;
    case B1:
        return (s.b >> 24) & 0xFFFFFF;
    case A2: // bits 23-8 copy bit 7
    case B2: {
        // An extension byte of $80 reads as $FFFF80, and $7F as $00007F.
        const std::uint32_t e = ((c == A2 ? s.a : s.b) >> 48) & 0xFF;
        return (e & 0x80) ? (e | 0xFFFF00) : e;
    }
    case A:
        // Reads of the whole accumulator are scaled and limited; the parts A2, A1 and A0 above are
        // taken as they are.
        return readAcc24(s.a);
    case B:
        return readAcc24(s.b);
    case SR:
        return s.sr;
    case OMR:
        return s.omr;
    case SP:
        return s.sp;
    case SSH: { // reading SSH pops
        // The pop changes SP, so this read counts as a write to a control register.
        fx_->writesControl = true;
        std::uint16_t h, l;
        pop(h, l);
        // The low half goes with the entry: code that wants both must read SSL first.
        return h;
    }
    case SSL:
        return s.ssl[s.sp & 0xF];
    case LA:
        return s.la;
    case LC:
        return s.lc;
    default:
        break;
    }
    // The codes run in blocks of eight: 16-23 are R0-R7, 24-31 N0-N7 and 32-39 M0-M7.
    if (c >= 16 && c < 24)
        return s.r[c - 16];
    if (c >= 24 && c < 32)
        return s.n[c - 24];
    if (c >= 32 && c < 40)
        return s.m[c - 32];
    undefined("not a register code");
}

void ReferenceDsp::writeReg(unsigned c, std::uint32_t v) {
    v &= 0xFFFFFF;
    switch (c) {
    case X0:
        s.x0 = v;
        return;
    case X1:
        s.x1 = v;
        return;
    case Y0:
        s.y0 = v;
        return;
    case Y1:
        s.y1 = v;
        return;
    case A0:
    case B0: {
        // Writing a part leaves the other parts alone, with no sign extension into A2 or B2.
        std::uint64_t &d = c == A0 ? s.a : s.b;
        d = (d & ~std::uint64_t{0xFFFFFF}) | v;
        return;
    }
    case A1:
    case B1: {
        std::uint64_t &d = c == A1 ? s.a : s.b;
        d = (d & ~(std::uint64_t{0xFFFFFF} << 24)) | (std::uint64_t{v} << 24);
        return;
    }
    case A2:
    case B2: {
        std::uint64_t &d = c == A2 ? s.a : s.b;
        // Only the low 8 bits of the source have a place in the extension.
        d = (d & kMask48) | (std::uint64_t{v & 0xFF} << 48);
        return;
    }
    case A:
        // Writing the whole accumulator sets all 56 bits: $800000 gives $FF:800000:000000, where a
        // write to A1 would have kept A2 and A0.
        s.a = accFrom24(v);
        return;
    case B:
        s.b = accFrom24(v);
        return;
    case SR:
        setSr(v);
        return;
    case OMR:
        setOmr(v);
        return;
    case SP:
        fx_->writesControl = true;
        // Six bits: the four of the pointer and the two error bits above it. A program may set the
        // latter, after which push() and pop() refuse to go on.
        s.sp = static_cast<std::uint8_t>(v & 0x3F);
        return;
    case SSH: { // a push; the new entry's SSL is not written
        fx_->writesControl = true;
        // Read before the push, which would otherwise overwrite the SSL of the new entry.
        const std::uint16_t keep = s.ssl[(s.sp + 1) & 0xF];
        push(static_cast<std::uint16_t>(v), keep);
        return;
    }
    case SSL:
        fx_->writesControl = true;
        // Replaces the low half of the current entry; SP does not move.
        s.ssl[s.sp & 0xF] = static_cast<std::uint16_t>(v);
        return;
    case LA:
        // LA and LC are noted apart from the other control registers.
        fx_->writesLaLc = true;
        s.la = static_cast<std::uint16_t>(v);
        return;
    case LC:
        fx_->writesLaLc = true;
        s.lc = static_cast<std::uint16_t>(v);
        return;
    default:
        break;
    }
    if (c >= 16 && c < 24)
        s.r[c - 16] = static_cast<std::uint16_t>(v);
    else if (c >= 24 && c < 32)
        s.n[c - 24] = static_cast<std::uint16_t>(v);
    else if (c >= 32 && c < 40)
        s.m[c - 32] = static_cast<std::uint16_t>(v);
    else
        undefined("not a register code");
}

// L: registers (5.2 LLL, 2.2)
std::uint64_t ReferenceDsp::readLong(unsigned lll) {
    switch (lll) {
    case 0:
        // Codes 0 and 1 read the low 48 bits without scaling or limiting, while 4 and 5 go through
        // the limiter. With A = $01:000000:000000, code 0 gives zero and code 4 gives
        // $7FFFFF:FFFFFF when there is no scaling.
        return s.a & kMask48;
    case 1:
        return s.b & kMask48;
    case 2:
        return (std::uint64_t{s.x1} << 24) | s.x0;
    case 3:
        return (std::uint64_t{s.y1} << 24) | s.y0;
    case 4:
        return readAcc48(s.a);
    case 5:
        return readAcc48(s.b);
    case 6: {
        // Each half is limited on its own, so one accumulator can saturate while the other is read
        // exactly; either can set S and L.
        const std::uint64_t hi = readAcc24(s.a);
        return (hi << 24) | readAcc24(s.b);
    }
    default: {
        const std::uint64_t hi = readAcc24(s.b);
        return (hi << 24) | readAcc24(s.a);
    }
    }
}

void ReferenceDsp::writeLong(unsigned lll, std::uint64_t v) {
    const std::uint32_t hi = (v >> 24) & 0xFFFFFF, lo = v & 0xFFFFFF;
    switch (lll) {
    case 0:
        // Keeps the extension byte, unlike code 4, which replaces it with copies of bit 47.
        s.a = (s.a & ~kMask48) | (v & kMask48);
        return;
    case 1:
        s.b = (s.b & ~kMask48) | (v & kMask48);
        return;
    case 2:
        s.x1 = hi, s.x0 = lo;
        return;
    case 3:
        s.y1 = hi, s.y0 = lo;
        return;
    case 4:
        s.a = to56(signed48(v));
        return;
    case 5:
        s.b = to56(signed48(v));
        return;
    case 6:
        // Each 24-bit half becomes a full accumulator with its own sign extension and a zero low
        // word.
        s.a = accFrom24(hi), s.b = accFrom24(lo);
        return;
    default:
        s.b = accFrom24(hi), s.a = accFrom24(lo);
        return;
    }
}

void ReferenceDsp::setSr(std::uint32_t v) {
    fx_->writesControl = true;
    s.sr = static_cast<std::uint16_t>(v & 0xAFFF); // bits 14 and 12 are reserved and read 0
}

void ReferenceDsp::setOmr(std::uint32_t v) {
    v &= 0xFF; // the high bits of a narrow register's source are ignored
    if (v & 0xB8)
        undefined("reserved OMR bits written");
    // Together with the check above, this leaves bit 6 as the only one that can change, so the
    // memory map holds for the whole program.
    if ((v & 0x07) != (s.omr & 0x07))
        undefined("operating mode or data ROMs changed");
    s.omr = static_cast<std::uint8_t>(v);
}

// 2.6: a failing push or pop moves garbage and raises a stack error
void ReferenceDsp::push(std::uint16_t high, std::uint16_t low) {
    // The two bits above the pointer mean an error has already happened; 15 is the last entry, so
    // one more push would wrap to 0.
    if ((s.sp & 0x30) || (s.sp & 0xF) == 15)
        undefined("stack overflow");
    // The pointer moves before the store and so points at the newest entry. The first push from 0
    // fills entry 1, and 0 stands for an empty stack.
    ++s.sp;
    s.ssh[s.sp] = high;
    s.ssl[s.sp] = low;
}

void ReferenceDsp::pop(std::uint16_t &high, std::uint16_t &low) {
    if ((s.sp & 0x30) || s.sp == 0)
        undefined("stack underflow");
    // The mirror of push(): read at the pointer, then move it down. The entry's contents stay in
    // place.
    high = s.ssh[s.sp];
    low = s.ssl[s.sp];
    --s.sp;
}

// ---- address generation (4.1, 4.2)

std::uint16_t ReferenceDsp::offset(unsigned n, std::uint16_t base, int delta) const {
    // Computes what the address arithmetic makes of base plus delta under the modifier of register
    // n, without changing any register.
    const std::uint16_t m = s.m[n];
    if (m == 0xFFFF)
        return static_cast<std::uint16_t>(base + delta);
    const unsigned magnitude = static_cast<unsigned>(delta < 0 ? -delta : delta);
    if (m == 0) {
        // Reverse carry is an ordinary addition on mirrored numbers. Steps of 8 from 0 give 8,
        // then 4: both 8s mirror to $1000, their sum is $2000, and that mirrors back to 4.
        const std::uint16_t rb = bitReverse(base),
                            db = bitReverse(static_cast<std::uint16_t>(magnitude));
        return bitReverse(static_cast<std::uint16_t>(delta < 0 ? rb - db : rb + db));
    }
    if (m >= 0x8000)
        undefined("reserved modifier value");
    // The same block rule as in randomState(): modulus 5 lies in a block of 8.
    const unsigned modulus = m + 1u;
    unsigned block = 1;
    while (block < modulus)
        block *= 2;
    // A step of whole blocks moves to the same place in another block without wrapping. A zero
    // step also ends here, before Rn is checked against the buffer.
    if ((magnitude & (block - 1)) == 0)
        return static_cast<std::uint16_t>(base + delta);
    if (magnitude > modulus)
        undefined("modulo step larger than the buffer");
    const unsigned lower = base & ~(block - 1);
    // The wrap below is only meaningful from inside the buffer.
    if (base - lower >= modulus)
        undefined("Rn outside its modulo buffer");
    // With modulus 5 at $50, going 3 up from $53 gives $56, which is past $54 and wraps to $51; 3
    // down from $51 gives $4E and wraps to $53. One correction is enough because the step is no
    // larger than the modulus. Signed arithmetic lets t go below zero for a buffer at address 0.
    int t = base + delta;
    if (t > static_cast<int>(lower + modulus - 1))
        t -= static_cast<int>(modulus);
    if (t < static_cast<int>(lower))
        t += static_cast<int>(modulus);
    return static_cast<std::uint16_t>(t);
}

ReferenceDsp::Ea ReferenceDsp::effective(unsigned mmmrrr, std::uint32_t ext) const {
    const unsigned n = mmmrrr & 7;
    // Nothing is stored here: the new register value is handed back in newR with updates set, and
    // the caller decides when to apply it.
    const std::uint16_t rn = s.r[n], nn = s.n[n];
    Ea e;
    e.addr = e.newR = rn;
    switch (mmmrrr >> 3) {
    case 0:
        // Modes 0 to 3 are post-updates: the access uses the old Rn, already in addr, and only
        // newR gets the sum.
        e.newR = offset(n, rn, -static_cast<int>(nn)), e.updates = true;
        break;
    case 1:
        e.newR = offset(n, rn, nn), e.updates = true;
        break;
    case 2:
        e.newR = offset(n, rn, -1), e.updates = true;
        break;
    case 3:
        e.newR = offset(n, rn, 1), e.updates = true;
        break;
    case 4:
        break;
    case 5:
        // The indexed mode adds Nn for the address alone; Rn keeps its value.
        e.addr = offset(n, rn, nn), e.clocks = 2;
        break;
    case 7:
        // Predecrement is the one mode where the access uses the new register value.
        e.addr = e.newR = offset(n, rn, -1), e.updates = true, e.clocks = 2;
        break;
    default:
        // Mode 6 takes the extension word, so it reports one more word and two more clocks. For
        // immediate data addr holds only the low 16 bits, and the full value has to come from ext.
        e.addr = static_cast<std::uint16_t>(ext);
        e.immediate = n == 4;
        e.clocks = 2, e.words = 1;
        break;
    }
    return e;
}

// ---- data ALU (3.1-3.4, 5.4)

bool ReferenceDsp::condition(unsigned cccc) const {
    // Codes 0 to 7 pick a test and bit 3 inverts it, so 0 is carry clear and 8 carry set.
    const bool c = s.sr & C, v = s.sr & V, z = s.sr & Z, n = s.sr & N, u = s.sr & U, e = s.sr & E,
               l = s.sr & L;
    bool holds = false;
    switch (cccc & 7) {
    case 0:
        holds = !c;
        break;
    case 1:
        // Greater or equal: N and V agree, which gives the true sign of a difference even after an
        // overflow.
        holds = (n != v) == false;
        break;
    case 2:
        holds = !z;
        break;
    case 3:
        holds = !n;
        break;
    case 4:
        // False when the result is zero or normalized, that is, with U and E both clear.
        holds = !(z || (!u && !e));
        break;
    case 5:
        holds = !e;
        break;
    case 6:
        holds = !l;
        break;
    default:
        holds = !(z || (n != v));
        break;
    }
    return (cccc & 8) ? !holds : holds;
}

bool ReferenceDsp::writesAccumulator(unsigned byte, bool b) {
    // Tells whether this opcode stores to the accumulator asked about. It repeats the decoding of
    // dataAlu(), so a change to the opcodes must be made in both.
    const bool destB = byte & 8;
    if (destB != b || byte == 0x00)
        return false;
    if (byte & 0x80)
        return true;
    const unsigned jjj = (byte >> 4) & 7, kkk = byte & 7;
    if (jjj == 0)
        return kkk == 1 || kkk == 2 || kkk == 6; // TFR ADDR SUBR (not TST CMP CMPM)
    if (jjj >= 4)
        return kkk != 5 && kkk != 7; // not CMP CMPM
    // JJJ 1 to 3 hold no compares or tests, so each of these writes its destination.
    return true;
}

void ReferenceDsp::dataAlu(unsigned byte) {
    const bool destB = byte & 8;
    std::uint64_t &dReg = destB ? s.b : s.a;
    // Operands are taken from s at the time of the call, so a parallel move into X0, for instance,
    // must be stored afterwards or the operation would use the new value.
    const std::int64_t d = signed56(dReg);
    // Asked for before the opcode is looked at, so the reserved scaling mode ends even a plain
    // move.
    const int k = scaleK();
    const auto flagsOf = [&](std::uint64_t r) -> std::uint16_t { // E U N Z of a 56-bit result
        // top is 0 or -1 when the extension is only sign, as in readAcc24(), so E moves with the
        // scaling mode. N is bit 55 in every mode.
        const std::int64_t v = signed56(r), top = v >> k;
        std::uint16_t f = 0;
        if (top != 0 && top != -1)
            f |= E;
        if (bit(v, k) == bit(v, k - 1))
            f |= U;
        if (v < 0)
            f |= N;
        if (v == 0)
            f |= Z;
        return f;
    };
    const auto setFlags = [&](std::uint16_t mask, std::uint16_t bits) {
        // L is in none of the masks, which is why an overflow stays recorded in it until SR is
        // written.
        s.sr = static_cast<std::uint16_t>((s.sr & ~mask) | (bits & mask));
    };
    const std::uint16_t EUNZV = E | U | N | Z | V, EUNZVC = EUNZV | C;
    // stores an exact result: V when it does not fit in 56 bits (and L with it)
    const auto arith = [&](i128 exact, bool carry, std::uint16_t mask, bool store = true) {
        // The exact result is kept in 128 bits so that overflow can be seen before the value wraps
        // to 56 bits. The flags other than V describe the wrapped value, and compares pass store =
        // false to get them without changing the accumulator.
        const std::uint64_t r = to56(exact);
        const bool v = !fits56(exact);
        setFlags(mask, static_cast<std::uint16_t>(flagsOf(r) | (v ? V : 0) | (carry ? C : 0)));
        if (v && (mask & V))
            s.sr |= L;
        if (store)
            dReg = r;
    };
    const auto carryAdd = [](std::int64_t x, std::int64_t y, unsigned cin) {
        // Carry is bit 56 of the unsigned sum, which is not the same as V: $FF:FFFFFF:FFFFFF plus
        // 1 carries but does not overflow.
        return (((static_cast<std::uint64_t>(x) & kMask56) +
                 (static_cast<std::uint64_t>(y) & kMask56) + cin) >>
                56) &
               1;
    };
    const auto borrowSub = [](std::int64_t x, std::int64_t y, unsigned cin) {
        // y plus the borrow can reach 2 to the 56, which still fits in 64 bits, so the comparison
        // needs no special case.
        return (static_cast<std::uint64_t>(x) & kMask56) <
               (static_cast<std::uint64_t>(y) & kMask56) + cin;
    };
    const auto round = [&](i128 v) { // convergent rounding at bit k - 24 (3.2 RND)
        // Without scaling r is 23: half a unit of A1 is added, then A0 is cleared. An exact tie
        // leaves the low bits zero, and clearing the lowest kept bit makes the result even: 2.5
        // goes to 3 and back to 2, while 1.5 goes to 2.
        const int r = k - 24;
        i128 t = v + (i128{1} << r);
        const i128 low = (i128{1} << (r + 1)) - 1;
        if ((t & low) == 0)
            t &= ~(i128{1} << (r + 1));
        return t & ~low;
    };
    const auto d1op = [&](std::uint32_t d1, std::uint16_t extraMask, std::uint16_t extraBits,
                          bool nFromResult = true) { // 24-bit D1 operations
        d1 &= 0xFFFFFF;
        // Only bits 47-24 change; the extension byte and the low word stay, and N and Z describe
        // the 24-bit result alone. V is in the mask but never in the bits, so it is cleared, and E
        // and U keep their old values.
        dReg = (dReg & ~(std::uint64_t{0xFFFFFF} << 24)) | (std::uint64_t{d1} << 24);
        const std::uint16_t f = static_cast<std::uint16_t>(
            ((nFromResult && (d1 & 0x800000)) ? N : 0) | (d1 == 0 ? Z : 0));
        setFlags(N | Z | V | extraMask, static_cast<std::uint16_t>(f | extraBits));
    };
    const unsigned cin = s.sr & C;
    const std::uint32_t d1 = (dReg >> 24) & 0xFFFFFF;

    if (byte & 0x80) { // multiply 1QQQdkTT
        static constexpr unsigned kPairs[8][2] = {{X0, X0}, {Y0, Y0}, {X1, X0}, {Y1, Y0},
                                                  {X0, Y1}, {Y0, X0}, {X1, Y0}, {Y1, X1}};
        const auto value = [&](unsigned c) {
            return signed24(c == X0 ? s.x0 : c == X1 ? s.x1 : c == Y0 ? s.y0 : s.y1);
        };
        const unsigned q = (byte >> 4) & 7;
        // Doubling lines the product of two fractions up with the accumulator. $800000 times
        // itself gives 2 to the 47, $00:800000:000000: it fits, so V is clear, but without scaling
        // it uses the extension and sets E.
        i128 p = i128{value(kPairs[q][0])} * value(kPairs[q][1]) * 2;
        // The sign is applied to the product before any rounding or accumulation.
        if (byte & 4)
            p = -p;
        switch (byte & 3) {
        case 0: // MPY
            arith(p, false, E | U | N | Z | V);
            break;
        case 1: // MPYR
            arith(round(p), false, E | U | N | Z | V);
            break;
        case 2: // MAC
            arith(i128{d} + p, false, EUNZV);
            break;
        default: { // MACR: V from the accumulation, and from the rounded result
            const i128 sum = i128{d} + p;
            arith(round(sum), false, EUNZV);
            // Must follow arith(), which clears V when the rounded value fits. A sum one below the
            // most negative value overflows, yet rounds back up into range.
            if (!fits56(sum))
                s.sr |= V | L;
            break;
        }
        }
        return;
    }
    const unsigned jjj = (byte >> 4) & 7, kkk = byte & 7;
    // With JJJ 0 or 1 the source is the accumulator that is not the destination.
    const std::int64_t other = signed56(destB ? s.a : s.b);
    if (jjj <= 1) {
        const unsigned op = jjj * 8 + kkk;
        switch (op) {
        case 0: // move only
            return;
        case 1: // TFR
            // All 56 bits are copied without limiting, and no flag changes.
            dReg = to56(other);
            return;
        case 2: { // ADDR: D/2 + S
            // The shift is arithmetic and drops bit 0, so the carry is that of the addition only.
            const std::int64_t h = d >> 1;
            arith(i128{h} + other, carryAdd(h, other, 0), EUNZVC);
            return;
        }
        case 3: // TST
            // V is cleared because it is in the mask; C is not, and keeps its value.
            setFlags(EUNZV, flagsOf(dReg));
            return;
        case 5: // CMP
            arith(i128{d} - other, borrowSub(d, other, 0), EUNZVC, false);
            return;
        case 6: { // SUBR
            const std::int64_t h = d >> 1;
            arith(i128{h} - other, borrowSub(h, other, 0), EUNZVC);
            return;
        }
        case 7: { // CMPM: |D| - |S|
            // Wide integers, because the magnitude of the most negative value, 2 to the 55, has no
            // signed 56-bit form.
            const i128 ad = d < 0 ? -i128{d} : i128{d}, as = other < 0 ? -i128{other} : i128{other};
            arith(ad - as,
                  (static_cast<std::uint64_t>(ad) & kMask56) <
                      (static_cast<std::uint64_t>(as) & kMask56),
                  EUNZVC, false);
            return;
        }
        case 8: // ADD
            arith(i128{d} + other, carryAdd(d, other, 0), EUNZVC);
            return;
        case 9: // RND
            arith(round(d), false, EUNZV);
            return;
        case 10:   // ADDL: 2D + S, C from the addition; V also when the shift changes bit 55
        case 14: { // SUBL: 2D - S
            // The doubled value wraps to 56 bits, so $40:000000:000000 becomes negative and shiftV
            // is true. It is merged in after arith(), which would have overwritten V.
            const std::int64_t twice = signed56(static_cast<std::uint64_t>(d) << 1);
            const bool shiftV = (twice < 0) != (d < 0);
            if (op == 10)
                arith(i128{twice} + other, carryAdd(twice, other, 0), EUNZVC);
            else
                arith(i128{twice} - other, borrowSub(twice, other, 0), EUNZVC);
            if (shiftV)
                s.sr |= V | L;
            return;
        }
        case 11: // CLR
            dReg = 0;
            // What flagsOf() gives for zero in any scaling mode.
            setFlags(EUNZV, U | Z);
            return;
        case 12: // SUB
            arith(i128{d} - other, borrowSub(d, other, 0), EUNZVC);
            return;
        case 15: // NOT
            d1op(~d1, 0, 0);
            return;
        default:
            undefined("unassigned data ALU opcode");
        }
    }
    if (jjj <= 3) { // X (JJJ 010) or Y (011), 48 bits sign-extended from bit 47
        const bool y = jjj == 3;
        const std::int64_t src = signed48(y ? ((std::uint64_t{s.y1} << 24) | s.y0)
                                            : ((std::uint64_t{s.x1} << 24) | s.x0));
        switch (kkk) {
        case 0:
            arith(i128{d} + src, carryAdd(d, src, 0), EUNZVC);
            return;
        case 1: // ADC
            arith(i128{d} + src + cin, carryAdd(d, src, cin), EUNZVC);
            return;
        case 2:
            if (y) { // ASL
                // V tells that the sign changed in the shift, and C receives the old bit 55.
                const std::uint64_t r = to56(i128{d} * 2);
                const bool v = (signed56(r) < 0) != (d < 0);
                setFlags(EUNZVC,
                         static_cast<std::uint16_t>(flagsOf(r) | (v ? V : 0) | (d < 0 ? C : 0)));
                if (v)
                    s.sr |= L;
                dReg = r;
            } else { // ASR
                const std::uint64_t r = to56(d >> 1);
                // C receives the bit shifted out at the bottom. V cannot arise and is cleared
                // through the mask.
                setFlags(EUNZVC, static_cast<std::uint16_t>(flagsOf(r) | ((d & 1) ? C : 0)));
                dReg = r;
            }
            return;
        case 3:
            if (y) // LSL: C from bit 47
                d1op(d1 << 1, C, (d1 & 0x800000) ? C : 0);
            else // LSR: C from bit 24, N cleared
                d1op(d1 >> 1, C, (d1 & 1) ? C : 0, false);
            return;
        case 4:
            arith(i128{d} - src, borrowSub(d, src, 0), EUNZVC);
            return;
        case 5: // SBC
            arith(i128{d} - src - cin, borrowSub(d, src, cin), EUNZVC);
            return;
        case 6: // NEG / ABS
            // The most negative value has no positive counterpart: the result wraps back to
            // $80:000000:000000 with V and L set. C is left alone.
            arith(y ? -i128{d} : (d < 0 ? -i128{d} : i128{d}), false, EUNZV);
            return;
        default:
            if (y) // ROL
                d1op((d1 << 1) | cin, C, (d1 & 0x800000) ? C : 0);
            else // ROR
                d1op((d1 >> 1) | (cin << 23), C, (d1 & 1) ? C : 0);
            return;
        }
    }
    // X0, Y0, X1, Y1 (JJJ 1JJ): aligned at bits 47-24
    const unsigned which = jjj - 4;
    const std::uint32_t w = which == 0 ? s.x0 : which == 1 ? s.y0 : which == 2 ? s.x1 : s.y1;
    // Multiplication keeps the sign, so $800000 becomes $FF:800000:000000, with the low 24 bits
    // zero.
    const std::int64_t src = signed24(w) * (std::int64_t{1} << 24);
    switch (kkk) {
    case 0:
        arith(i128{d} + src, carryAdd(d, src, 0), EUNZVC);
        return;
    case 1: // TFR
        dReg = to56(src);
        return;
    case 2:
        // The logical operations combine the 24-bit word with A1 or B1 only.
        d1op(d1 | w, 0, 0);
        return;
    case 3:
        d1op(d1 ^ w, 0, 0);
        return;
    case 4:
        arith(i128{d} - src, borrowSub(d, src, 0), EUNZVC);
        return;
    case 5:
        // CMP is the subtraction of case 4 with the result thrown away.
        arith(i128{d} - src, borrowSub(d, src, 0), EUNZVC, false);
        return;
    case 6:
        d1op(d1 & w, 0, 0);
        return;
    default: { // CMPM
        const i128 ad = d < 0 ? -i128{d} : i128{d}, as = src < 0 ? -i128{src} : i128{src};
        arith(ad - as,
              (static_cast<std::uint64_t>(ad) & kMask56) <
                  (static_cast<std::uint64_t>(as) & kMask56),
              EUNZVC, false);
        return;
    }
    }
}

} // namespace dsp56k::reference
