// The reference model's instruction step: parallel moves (5.1, 5.3, 6.1), the non-parallel
// instructions (5.5, 6.2-6.7), REP and the DO loop end, with the times of 9.2.
#include "ReferenceArithmetic.h"
#include "ReferenceDsp.h"
#include "ReferenceEncoding.h"

namespace dsp56k::reference {
namespace {

// Any part of an accumulator counts, since a data ALU result replaces all 56 bits: a move into A0
// clashes with an ALU write to A just as a move into A does.
bool accumulatorPart(unsigned code, bool b) { // A0 A2 A1 A = 8 10 12 14, B: 9 11 13 15
    return code >= 8 && code <= 15 && ((code & 1) != 0) == b;
}

} // namespace

// ---- parallel instructions: read every source, run the data ALU on the old values, then write
// the destinations and the address updates (6.1)

void ReferenceDsp::parallel(std::uint32_t op, std::uint32_t ext, Effects &fx) {
    // The low byte is the data ALU operation in each parallel form; the upper 16 bits describe
    // only the move.
    const unsigned byte = op & 0xFF;
    const unsigned field = (op >> 8) & 0x3F;
    // Set when the move loads a register from memory, clear when it stores one. Class II and the
    // register-only forms do not use it this way.
    const bool w = op & 0x8000;
    // True when loading this register would hit the accumulator that the ALU operation in the same
    // word also writes. Stores need no such test because they take the old value.
    const auto conflictsWithAlu = [&](unsigned code) {
        return (accumulatorPart(code, false) && writesAccumulator(byte, false)) ||
               (accumulatorPart(code, true) && writesAccumulator(byte, true));
    };
    fx.clocks = 2;

    if (op & 0x800000) { // XY: 1wmmeeffWrrMMRRR
        static constexpr unsigned kX[4] = {X0, X1, A, B}, kY[4] = {Y0, Y1, A, B};
        const bool yRead = op & 0x400000;
        // The Y address register comes from the other half of the file: with R1 for X, a field of
        // 2 means R6; with R5 for X it means R2. The two updates below can therefore never touch
        // the same register.
        const unsigned xn = (op >> 8) & 7, yn = ((op >> 13) & 3) + ((xn & 4) ? 0 : 4);
        const unsigned xReg = kX[(op >> 18) & 3], yReg = kY[(op >> 16) & 3];
        // the XY update field: 00 (Rn), 01 (Rn)+Nn, 10 (Rn)-, 11 (Rn)+ (5.2)
        const auto updated = [&](unsigned n, unsigned mm) -> std::uint16_t {
            switch (mm & 3) {
            case 0:
                return s.r[n];
            case 1:
                return offset(n, s.r[n], s.n[n]);
            case 2:
                return offset(n, s.r[n], -1);
            default:
                return offset(n, s.r[n], 1);
            }
        };
        // Both accesses use the registers as they stand before the update, so the old values are
        // kept here and the new ones worked out separately.
        const std::uint16_t xAddr = s.r[xn], yAddr = s.r[yn];
        // The shifts leave higher opcode bits in place; updated masks its argument down to two
        // bits.
        const std::uint16_t xNew = updated(xn, op >> 11), yNew = updated(yn, op >> 20);
        // Only A and B appear in both tables, so two loads can meet only there.
        if (w && yRead && xReg == yReg)
            undefined("both halves of an XY move write one register");
        if ((w && conflictsWithAlu(xReg)) || (yRead && conflictsWithAlu(yReg)))
            undefined("a move writes the data ALU's destination");
        s.pc = static_cast<std::uint16_t>(s.pc + 1);
        // Sources are taken before dataAlu runs, so an instruction that adds to A and also stores
        // A writes the old A to memory.
        const std::uint32_t xv = w ? read('x', xAddr) : readReg(xReg);
        const std::uint32_t yv = yRead ? read('y', yAddr) : readReg(yReg);
        dataAlu(byte);
        if (w)
            writeReg(xReg, xv);
        else
            write('x', xAddr, xv);
        if (yRead)
            writeReg(yReg, yv);
        else
            write('y', yAddr, yv);
        s.r[xn] = xNew;
        s.r[yn] = yNew;
        return;
    }

    if ((op >> 22) == 1) { // X:, Y: or L: with ea or short address
        // Bits 21, 20 and 18 all clear mark a long move; as register codes, these would be 0 to 3,
        // which this form does not use for single moves.
        const bool longMove = ((op >> 20) & 3) == 0 && !(op & 0x40000);
        const bool withEa = op & 0x4000;
        Ea e;
        // Without an address mode the six bits are the address itself, 0 to 63, and no register is
        // updated.
        if (withEa)
            e = effective(field, ext);
        else
            e.addr = e.newR = static_cast<std::uint16_t>(field);
        fx.words = 1 + e.words;
        fx.clocks += e.clocks;
        s.pc = static_cast<std::uint16_t>(s.pc + fx.words);
        if (longMove) {
            // Bit 19 is not a space select here but the top bit of the register code, since a long
            // move uses X and Y together.
            const unsigned lll = ((op >> 17) & 4) | ((op >> 16) & 3);
            if (e.immediate)
                undefined("L: move with an immediate");
            // Codes 6 and 7 move both accumulators, so an ALU write to either one clashes.
            const bool toA = lll == 0 || lll == 4 || lll >= 6,
                       toB = lll == 1 || lll == 5 || lll >= 6;
            if (w &&
                ((toA && writesAccumulator(byte, false)) || (toB && writesAccumulator(byte, true))))
                undefined("a move writes the data ALU's destination");
            std::uint64_t v;
            // The X word is the upper half of the 48-bit value and the Y word the lower half, both
            // at the same address.
            if (w)
                v = (std::uint64_t{read('x', e.addr)} << 24) | read('y', e.addr);
            else
                v = readLong(lll);
            dataAlu(byte);
            if (w)
                writeLong(lll, v);
            else
                write('x', e.addr, static_cast<std::uint32_t>(v >> 24)),
                    write('y', e.addr, static_cast<std::uint32_t>(v));
        } else {
            // The five-bit code is split around the space bit 19. For 0x56D800, bits 21-20 give 8
            // and bits 18-16 give 6, so the code is 14, A, and bit 19 clear selects X memory.
            const unsigned code = ((op >> 17) & 0x18) | ((op >> 16) & 7);
            const char space = (op & 0x80000) ? 'y' : 'x';
            if (!w && e.immediate)
                undefined("a move into an immediate");
            if (w && conflictsWithAlu(code))
                undefined("a move writes the data ALU's destination");
            // Register codes 16 to 23 are R0 to R7. Loading the register that is also updated
            // would leave two values for it. Storing it is accepted, and stores the value before
            // the update.
            if (w && withEa && e.updates && code == 16 + (field & 7))
                undefined("a move writes the Rn it updates");
            const std::uint32_t v =
                w ? (e.immediate ? ext & 0xFFFFFF : read(space, e.addr)) : readReg(code);
            dataAlu(byte);
            if (w)
                writeReg(code, v);
            else
                write(space, e.addr, v);
        }
        if (withEa && e.updates)
            s.r[field & 7] = e.newR;
        return;
    }

    if ((op >> 21) == 1) { // 001: I, no move, U, R
        s.pc = static_cast<std::uint16_t>(s.pc + 1);
        // These three bits are the top of the destination code, so an immediate can only go to
        // codes 4 and up; zero here leaves room for the other forms.
        if ((op >> 18) & 7) { // I: #xx,D
            const unsigned code = (op >> 16) & 0x1F;
            const std::uint32_t imm = (op >> 8) & 0xFF;
            if (conflictsWithAlu(code))
                undefined("a move writes the data ALU's destination");
            // data ALU registers take the byte as a fraction (bits 23-16), the others right-aligned
            const bool fraction = (code >= X0 && code <= Y1) || code == A || code == B;
            dataAlu(byte);
            // The byte 0x40 becomes 0x400000 in X0, which is 0.5 as a fraction, but stays 0x40 in
            // R0 or A1.
            writeReg(code, fraction ? imm << 16 : imm);
        } else if (((op >> 8) & 0x3FF) == 0) {
            // This must be tested before the register form, which would otherwise take the
            // all-zero field as a move from code 0 to code 0.
            dataAlu(byte);
        } else if (((op >> 13) & 0x1F) == 2) { // U: MM 00 -Nn 01 +Nn 10 -1 11 +1
            const unsigned n = (op >> 8) & 7;
            // Two mode bits reach only the first four modes, none of which reads an extension
            // word, so 0 can be passed for it.
            const Ea e = effective(((op >> 11) & 3) << 3 | n, 0);
            dataAlu(byte);
            s.r[n] = e.newR;
        } else { // R: S,D
            const unsigned from = (op >> 13) & 0x1F, to = (op >> 8) & 0x1F;
            if (conflictsWithAlu(to))
                undefined("a move writes the data ALU's destination");
            // The source is read before the ALU and written after it, so a transfer out of the
            // ALU's destination carries the old value.
            const std::uint32_t v = readReg(from);
            dataAlu(byte);
            writeReg(to, v);
        }
        return;
    }

    const Ea e = effective(field, ext);
    fx.words = 1 + e.words;
    fx.clocks += e.clocks;
    s.pc = static_cast<std::uint16_t>(s.pc + fx.words);
    if ((op >> 20) == 1) { // class I
        static constexpr unsigned kX[4] = {X0, X1, A, B}, kY[4] = {Y0, Y1, A, B};
        const bool ry = op & 0x4000;
        // The register paired with memory is on the same side as the memory space, or is an
        // accumulator, while accDest below is always on the opposite side. The two destinations
        // can never coincide.
        const unsigned memReg = ry ? kY[(op >> 16) & 3] : kX[(op >> 18) & 3];
        const bool accB = ry ? (op & 0x80000) : (op & 0x20000);
        const unsigned accDest = ry ? ((op & 0x40000) ? X1 : X0) : ((op & 0x10000) ? Y1 : Y0);
        const char space = ry ? 'y' : 'x';
        if (!w && e.immediate)
            undefined("a move into an immediate");
        // accDest needs no such test, as it is an X or Y input register, which the ALU operation
        // does not write.
        if (w && conflictsWithAlu(memReg))
            undefined("a move writes the data ALU's destination");
        if (w && e.updates && memReg == 16 + (field & 7))
            undefined("a move writes the Rn it updates");
        std::uint32_t mv = 0, av = 0;
        if (ry) { // the register-to-register part comes first in the syntax
            av = readAcc24(accB ? s.b : s.a);
            mv = w ? (e.immediate ? ext & 0xFFFFFF : read(space, e.addr)) : readReg(memReg);
        } else {
            mv = w ? (e.immediate ? ext & 0xFFFFFF : read(space, e.addr)) : readReg(memReg);
            av = readAcc24(accB ? s.b : s.a);
        }
        dataAlu(byte);
        if (w)
            writeReg(memReg, mv);
        else
            write(space, e.addr, mv);
        writeReg(accDest, av);
    } else { // class II: A -> X:ea, X0 -> A or Y0 -> A, A -> Y:ea
        const bool ry = op & 0x8000;
        const bool accB = op & 0x10000;
        if (e.immediate)
            undefined("a move into an immediate");
        // The accumulator being stored is also reloaded from X0 or Y0, so an ALU operation that
        // writes it would compete with that load. One that writes the other accumulator is fine.
        if (writesAccumulator(byte, accB))
            undefined("a move writes the data ALU's destination");
        const std::uint32_t av = readAcc24(accB ? s.b : s.a);
        const std::uint32_t other = ry ? s.y0 : s.x0;
        dataAlu(byte);
        write(ry ? 'y' : 'x', e.addr, av);
        (accB ? s.b : s.a) = accFrom24(other);
    }
    if (e.updates)
        s.r[field & 7] = e.newR;
}

// ---- the instruction at PC

void ReferenceDsp::execute(std::uint32_t op, std::uint32_t ext, Effects &fx) {
    // REP runs the repeated instruction through this function again, so the outer instruction's
    // effects and access count are saved here and put back at the end. If undefined throws, the
    // restore is skipped and step clears fx_ instead.
    Effects *outer = fx_;
    const unsigned outerExternal = external_;
    fx_ = &fx;
    external_ = 0;
    // Both class tests below shift out whole leading fields, so anything above bit 23 has to go
    // first.
    op &= 0xFFFFFF;
    if (!assigned(op)) { // the illegal-instruction interrupt, in ILLEGAL's time
        s.pc = static_cast<std::uint16_t>(s.pc + 1);
        // Only recorded here; step moves PC to the vector after its loop-end check.
        fx.vector = 0x3E;
        fx.clocks = 8;
    } else if (((op >> 20) & 0xF) != 0 || ((op >> 17) == 4 && !(op & 0x4000))) {
        parallel(op, ext, fx);
    } else {
        // nonParallel dereferences its table row without a test, relying on the assigned check
        // above.
        nonParallel(op, ext, fx);
    }
    fx_ = outer;
    external_ = outerExternal;
}

Step ReferenceDsp::step() {
    Step st;
    step_ = &st;
    try {
        if (s.sr & T)
            undefined("trace mode");
        const std::uint16_t at = s.pc;
        // The word after the instruction is fetched as its extension whether it is used or not, so
        // the last accepted start is 0x1FE, with 0x1FF as the extension.
        if (at >= 0x1FF)
            undefined("the program leaves internal program memory");
        Effects fx;
        fx_ = &fx;
        execute(s.p[at], s.p[at + 1], fx);
        // Set only once execute returns, so an instruction that turns out undefined reports 0
        // clocks unless it is the loop-end check that failed.
        st.clocks = fx.clocks;
        // LA names the last word of the loop, not the start of its last instruction. A two-word
        // instruction at 0x40 ends the loop when LA is 0x41; after a REP, the repeated
        // instruction's address counts.
        const unsigned last =
            fx.repeatedAt >= 0 ? static_cast<unsigned>(fx.repeatedAt) : at + fx.words - 1;
        // 6.3: after an instruction that ends at LA, the loop end
        if (s.sr & LF) {
            if (last == s.la) {
                if (fx.flow || fx.writesLaLc || fx.writesControl)
                    undefined("an instruction the loop end forbids at LA");
                // LC is tested before it is decremented, so a count of 3 gives passes ending with
                // LC at 3, 2 and 1. A count of 0 wraps to 65535 after the first pass and gives
                // 65536 passes.
                if (s.lc == 1) {
                    // DO saved SR before setting LF, so the top stack entry tells whether an outer
                    // loop is still running. It has to be read before the pops, and only LF is
                    // taken from it; the other SR bits keep their current values.
                    const std::uint16_t lf = s.ssl[s.sp & 0xF] & LF;
                    std::uint16_t h, l;
                    pop(h, l);
                    // DO pushes LA and LC first and PC and SR on top, so the first pop is
                    // discarded and the second supplies the outer loop's LA and LC.
                    pop(h, l);
                    s.la = h;
                    s.lc = l;
                    s.sr = static_cast<std::uint16_t>((s.sr & ~LF) | lf);
                } else {
                    --s.lc;
                    // The loop start is read without a pop, as the entry serves every further
                    // pass.
                    s.pc = s.ssh[s.sp & 0xF];
                }
            } else if (last + 1 == s.la && fx.writesLaLc) {
                undefined("LA or LC written just before the loop end");
            }
        }
        if (fx.vector >= 0) {
            s.pc = static_cast<std::uint16_t>(fx.vector);
            st.outcome = Outcome::InterruptTaken;
        } else if (fx.stop) {
            st.outcome = Outcome::Stopped;
        } else if (fx.wait) {
            st.outcome = Outcome::Waiting;
        }
    } catch (const UndefinedBehaviour &e) {
        st.outcome = Outcome::Undefined;
        st.why = e.what();
    }
    // Both pointers refer to locals of this call, and after a throw fx_ may still point at an
    // instruction's effects, so they are cleared on both paths.
    step_ = nullptr;
    fx_ = nullptr;
    return st;
}

// ---- non-parallel instructions (5.5)

void ReferenceDsp::nonParallel(std::uint32_t op, std::uint32_t ext, Effects &fx) {
    const Row &row = *findRow(op);
    const unsigned field = (op >> 8) & 0x3F;
    const bool w = op & 0x8000;
    // Kept because PC is advanced below, while DO and REP still need their own address.
    const std::uint16_t at = s.pc;
    Ea e;
    if (row.operand == Opnd::Ea)
        e = effective(field, ext);
    else if (row.operand == Opnd::Aa)
        e.addr = e.newR = static_cast<std::uint16_t>(field);
    else if (row.operand == Opnd::Pp)
        e.addr = e.newR = static_cast<std::uint16_t>(0xFFC0 | field);
    // These always carry a second word holding the target or loop end, so a mode that needs its
    // own extension word has nowhere to put it.
    const bool twoWords = row.kind == K::BitJump || row.kind == K::Do;
    if ((twoWords || row.kind == K::Rep) && e.words)
        undefined("an extension-word mode where the extension holds an address");
    fx.words = 1 + (twoWords ? 1 : e.words);
    fx.clocks = e.clocks;
    // PC is moved past the instruction before it executes, so a call or DO pushes the right return
    // address and an untaken jump needs no further work.
    s.pc = static_cast<std::uint16_t>(at + fx.words);
    // The update is held back until the operand has been read, and does nothing for rows without
    // an address mode.
    const auto updateR = [&] {
        if (row.operand == Opnd::Ea && e.updates)
            s.r[field & 7] = e.newR;
    };
    const auto noImmediate = [&] {
        if (e.immediate)
            undefined("an immediate where an address is needed");
    };
    const char space = (op & 0x40) ? 'y' : 'x';
    const auto jumpTo = [&](std::uint16_t target) { s.pc = target; };
    const auto call = [&](std::uint16_t target) {
        push(s.pc, s.sr);
        s.pc = target;
    };
    // loop counts and bit operands: register, memory (ea, aa, pp) or the 12-bit immediate
    const auto operandRead = [&](bool forCount) -> std::uint32_t {
        switch (row.operand) {
        case Opnd::Reg:
            if (forCount && row.kind == K::Do && field == SSH)
                // the count would be popped from the stack DO pushes onto; the notes give no
                // result, and the emulator refuses it as illegal
                undefined("DO with SSH as the count");
            return readReg(field);
        case Opnd::Imm:
            // The low four bits of the word are the top of the count: 0x060A83 gives 0x30A, or
            // 778.
            return ((op & 0xF) << 8) | ((op >> 8) & 0xFF);
        default:
            noImmediate();
            return read(space, e.addr);
        }
    };

    switch (row.kind) {
    case K::Andi:
    case K::Ori: {
        const std::uint32_t imm = (op >> 8) & 0xFF;
        const bool andi = row.kind == K::Andi;
        fx.clocks += 2;
        switch (op & 3) {
        case 0:
            // For AND the other byte is filled with ones so that it survives: with 0xFC and SR at
            // 0x0300, the mask is 0xFCFF and SR becomes 0. For OR zeros do the same.
            setSr(andi ? (s.sr & ((imm << 8) | 0xFF)) : (s.sr | (imm << 8)));
            break;
        case 1:
            setSr(andi ? (s.sr & (0xFF00 | imm)) : (s.sr | imm));
            break;
        default:
            setOmr(andi ? (s.omr & imm) : (s.omr | imm));
            break;
        }
        return;
    }
    case K::Bit: {
        fx.clocks += 4;
        const unsigned b = op & 0x1F;
        // Five bits can encode up to 31, but a word has only bits 0 to 23.
        if (b > 23)
            undefined("bit number above 23");
        const std::uint32_t v = operandRead(false);
        const std::uint32_t mask = 1u << b;
        // C takes the bit as it was before the change, also for the forms that go on to modify it.
        s.sr = static_cast<std::uint16_t>((s.sr & ~C) | ((v & mask) ? C : 0));
        updateR();
        if (row.variant == 3)
            return;
        const std::uint32_t out = row.variant == 0   ? (v ^ mask)
                                  : row.variant == 1 ? (v & ~mask)
                                                     : (v | mask);
        if (row.operand == Opnd::Reg)
            writeReg(field, out); // the value written wins, C included, when the operand is SR
        else
            write(space, e.addr, out);
        return;
    }
    case K::BitJump: {
        fx.clocks += 6;
        fx.flow = true;
        const unsigned b = op & 0x1F;
        if (b > 23)
            undefined("bit number above 23");
        const bool set = (operandRead(false) >> b) & 1;
        updateR();
        // Odd variants jump on a one and even ones on a zero; variants 2 and 3 push the return
        // address, which is two words on.
        const bool jumpIfSet = row.variant == 1 || row.variant == 3;
        if (set == jumpIfSet) {
            if (row.variant >= 2)
                call(static_cast<std::uint16_t>(ext));
            else
                jumpTo(static_cast<std::uint16_t>(ext));
        }
        return;
    }
    // One step of a division: shift the dividend left, then add or subtract the divisor. With A at
    // 0.25, X0 at 0.5 and C clear, the shift gives 0.5, subtracting gives 0, and C becomes 1, the
    // next quotient bit.
    case K::Div: {
        fx.clocks += 2;
        static constexpr unsigned kJJ[4] = {X0, Y0, X1, Y1};
        const unsigned sc = kJJ[(op >> 4) & 3];
        const std::uint32_t sv = sc == X0 ? s.x0 : sc == Y0 ? s.y0 : sc == X1 ? s.x1 : s.y1;
        std::uint64_t &dr = (op & 8) ? s.b : s.a;
        const std::uint64_t mask56 = (std::uint64_t{1} << 56) - 1;
        const bool d55 = (dr >> 55) & 1;
        // Differing signs add the divisor and equal signs subtract it, which drives the remainder
        // towards zero.
        const bool q = d55 != static_cast<bool>(sv & 0x800000);
        // The previous step's quotient bit enters at the bottom from C, so an instruction between
        // two steps that changes C would corrupt the quotient.
        std::uint64_t shifted = ((dr << 1) | (s.sr & C)) & mask56;
        const bool v = ((shifted >> 55) & 1) != d55;
        const std::uint64_t aligned = accFrom24(sv);
        shifted = (q ? shifted + aligned : shifted - aligned) & mask56;
        dr = shifted;
        s.sr = static_cast<std::uint16_t>((s.sr & ~(C | 2)) | (v ? 2 : 0) |
                                          (((dr >> 55) & 1) ? 0 : C));
        // Bit 64 is only ever set here, so an earlier overflow stays recorded when this step has
        // none.
        if (v)
            s.sr |= 64;
        return;
    }
    case K::Norm: {
        fx.clocks += 2;
        const unsigned n = (op >> 8) & 7;
        std::uint64_t &dr = (op & 8) ? s.b : s.a;
        const std::uint64_t mask56 = (std::uint64_t{1} << 56) - 1;
        // The shift direction comes from the flags as they stand, not from the value, so they must
        // still describe this accumulator when NORM runs.
        const std::uint16_t f = s.sr;
        bool v = false;
        const bool d55 = (dr >> 55) & 1;
        // If neither branch applies, the accumulator and Rn are left alone. Otherwise Rn counts
        // the shifts: down for each left, up for each right, so it follows the exponent.
        if (!(f & 32) && (f & 16) && !(f & 4)) { // E = 0, U = 1, Z = 0: left
            dr = (dr << 1) & mask56;
            v = ((dr >> 55) & 1) != d55;
            s.r[n] = static_cast<std::uint16_t>(s.r[n] - 1);
        } else if (f & 32) { // E = 1: right, arithmetic
            dr = (dr >> 1) | (std::uint64_t{d55} << 55);
            s.r[n] = static_cast<std::uint16_t>(s.r[n] + 1);
        }
        // E U N Z from the new value, V from the shift; C unchanged
        const int k = scaleK();
        // Bits 55 and up are extended to 64 bits so that the shifts below keep the sign.
        const std::int64_t sv =
            (dr >> 55) ? static_cast<std::int64_t>(dr | ~mask56) : static_cast<std::int64_t>(dr);
        const std::int64_t top = sv >> k;
        std::uint16_t bits = 0;
        // E stays clear only while bits 55 down to k are all alike, leaving 0 or -1 after the
        // shift. With k at 47, the value 0x00200000000000 has E clear and U set, and one left
        // shift clears U.
        if (top != 0 && top != -1)
            bits |= 32;
        if (((sv >> k) & 1) == ((sv >> (k - 1)) & 1))
            bits |= 16;
        if (sv < 0)
            bits |= 8;
        if (sv == 0)
            bits |= 4;
        if (v)
            bits |= 2 | 64;
        // Bit 64 is missing from the cleared set, so it can be set by an overflow but never reset
        // here.
        s.sr = static_cast<std::uint16_t>((s.sr & ~(32 | 16 | 8 | 4 | 2)) | bits);
        return;
    }
    case K::Do: {
        fx.clocks += 6;
        fx.flow = true;
        fx.writesLaLc = true;
        // Read before anything is pushed or LC is replaced, so a count taken from LC or the stack
        // pointer is the old one.
        const std::uint16_t count = static_cast<std::uint16_t>(operandRead(true));
        updateR();
        if (static_cast<std::uint16_t>(ext) == static_cast<std::uint16_t>(at + 1))
            undefined("a DO loop with an empty body");
        // The order matters: PC and SR must end on top, because the loop end reads the loop start
        // from there, and SR must be saved before LF is set so that the outer loop's flag comes
        // back.
        push(s.la, s.lc);
        s.lc = count;
        push(s.pc, s.sr);
        s.la = static_cast<std::uint16_t>(ext);
        s.sr |= LF;
        return;
    }
    // Unwinds the two entries as the loop end does, but leaves PC alone: execution goes on with
    // the next instruction, not at the end of the loop.
    case K::Enddo: {
        fx.clocks += 2;
        fx.flow = true;
        fx.writesLaLc = true;
        const std::uint16_t lf = s.ssl[s.sp & 0xF] & LF;
        std::uint16_t h, l;
        pop(h, l);
        pop(h, l);
        s.la = h;
        s.lc = l;
        s.sr = static_cast<std::uint16_t>((s.sr & ~LF) | lf);
        return;
    }
    case K::Rep: {
        fx.clocks += 4;
        if ((s.sr & LF) && at == s.la)
            undefined("REP at the loop end");
        const std::uint16_t count = static_cast<std::uint16_t>(operandRead(true));
        updateR();
        const std::uint32_t next = s.p[s.pc] & 0xFFFFFF; // fetched once
        if (!repeatable(next))
            undefined("an instruction REP cannot repeat");
        // LC serves as the repeat counter, so the value an enclosing DO loop depends on is put
        // aside and restored afterwards.
        const std::uint16_t saved = s.lc, nextAt = s.pc;
        // REP with 3 on a NOP costs 4 + 3 * 2 = 10 clocks; a count of 0 means 65536 repeats, not
        // none.
        unsigned remaining = count == 0 ? 65536u : count;
        for (; remaining > 0; --remaining) {
            s.lc = static_cast<std::uint16_t>(remaining);
            // Each pass advances PC past the instruction, so it is set back every time and ends up
            // one word beyond after the last.
            s.pc = nextAt;
            Effects inner;
            // No extension word is needed, as repeatable refuses the modes that have one.
            execute(next, 0, inner);
            if (inner.writesLaLc)
                undefined("the repeated instruction writes LC");
            if (inner.vector >= 0)
                undefined("the repeated instruction raises an interrupt");
            fx.clocks += inner.clocks;
            // Carried out to the REP itself so that the loop-end check in step sees what the
            // repeated instruction did.
            fx.writesControl = fx.writesControl || inner.writesControl;
        }
        s.lc = saved;
        // With REP at 0x20 the loop ends if LA is 0x21, the repeated instruction's address.
        fx.repeatedAt = nextAt;
        return;
    }
    case K::Illegal:
        fx.clocks += 8;
        fx.vector = 0x3E;
        return;
    case K::Swi:
        fx.clocks += 8;
        fx.vector = 0x06;
        return;
    case K::JmpAbs:
    case K::JccAbs:
    case K::JsrAbs:
    case K::JsccAbs: {
        fx.clocks += 4;
        fx.flow = true;
        const bool conditional = row.kind == K::JccAbs || row.kind == K::JsccAbs;
        // The short form reaches only addresses 0 to 0xFFF; the condition, if there is one, sits
        // in the four bits above it. The time is the same whether or not the jump is taken.
        const std::uint16_t target = op & 0xFFF;
        if (!conditional || condition((op >> 12) & 0xF))
            (row.kind == K::JsrAbs || row.kind == K::JsccAbs) ? call(target) : jumpTo(target);
        return;
    }
    case K::JmpEa:
    case K::JccEa:
    case K::JsrEa:
    case K::JsccEa: {
        fx.clocks += 4;
        fx.flow = true;
        noImmediate();
        updateR(); // whether or not the jump is taken
        const bool conditional = row.kind == K::JccEa || row.kind == K::JsccEa;
        if (!conditional || condition(op & 0xF))
            (row.kind == K::JsrEa || row.kind == K::JsccEa) ? call(e.addr) : jumpTo(e.addr);
        return;
    }
    case K::Rts:
    case K::Rti: {
        fx.clocks += 4;
        fx.flow = true;
        std::uint16_t h, l;
        // Both halves leave the stack in either case; RTS drops the saved SR and RTI restores it.
        pop(h, l);
        s.pc = h;
        if (row.kind == K::Rti)
            setSr(l);
        return;
    }
    case K::Lua: {
        fx.clocks += 4;
        // Only the updated value is used: it goes to the destination, while the source Rn keeps
        // its own.
        const Ea u = effective(((op >> 11) & 3) << 3 | ((op >> 8) & 7), 0);
        if (op & 8)
            s.n[op & 7] = u.newR;
        else
            s.r[op & 7] = u.newR;
        return;
    }
    case K::MovecEa:
    case K::MovecAa:
    case K::MovecReg:
    case K::MovecImm: {
        fx.clocks += 2;
        // Five bits select within the control half of the six-bit register codes, 32 to 63.
        const unsigned ctrl = 0x20 | (op & 0x1F);
        if (row.kind == K::MovecImm) {
            writeReg(ctrl, (op >> 8) & 0xFF);
        } else if (row.kind == K::MovecReg) {
            if (w)
                writeReg(ctrl, readReg(field));
            else
                writeReg(field, readReg(ctrl));
        } else if (w) {
            const std::uint32_t v = e.immediate ? ext & 0xFFFFFF : read(space, e.addr);
            // The new Rn was computed before the load, so writing a modifier register here cannot
            // affect this update.
            updateR();
            writeReg(ctrl, v);
        } else {
            noImmediate();
            write(space, e.addr, readReg(ctrl));
            updateR();
        }
        return;
    }
    case K::MovemEa:
    case K::MovemAa: {
        fx.clocks += 6;
        noImmediate();
        const unsigned code = op & 0x3F;
        // Same rule as in the parallel moves. Moves out of Rn pass, and store the value before the
        // update.
        if (w && row.operand == Opnd::Ea && e.updates && code == 16 + (field & 7))
            undefined("a move writes the Rn it updates");
        if (w) {
            const std::uint32_t v = read('p', e.addr);
            updateR();
            writeReg(code, v);
        } else {
            write('p', e.addr, readReg(code));
            updateR();
        }
        return;
    }
    case K::MovepMem:
    case K::MovepP:
    case K::MovepReg: {
        const char ppSpace = (op & 0x10000) ? 'y' : 'x';
        // The peripheral address is in the low six bits here, because the usual field holds the
        // other operand's mode or register.
        const std::uint16_t pp = static_cast<std::uint16_t>(0xFFC0 | (op & 0x3F));
        if (row.kind == K::MovepReg) {
            fx.clocks += 4;
            if (w)
                write(ppSpace, pp, readReg(field));
            else
                writeReg(field, read(ppSpace, pp));
            return;
        }
        const bool program = row.kind == K::MovepP;
        fx.clocks += program ? 6 : 4;
        const char other = program ? 'p' : space;
        // Set means towards the peripheral. An immediate can be the source only in the data memory
        // form, and can never be a destination.
        if (w) {
            if (program)
                noImmediate();
            const std::uint32_t v = e.immediate ? ext & 0xFFFFFF : read(other, e.addr);
            write(ppSpace, pp, v);
        } else {
            noImmediate();
            write(other, e.addr, read(ppSpace, pp));
        }
        updateR();
        return;
    }
    case K::Tcc:
    case K::TccR: {
        fx.clocks += 2;
        // An unmet condition leaves both the accumulator and the address register untouched, at
        // the same cost of two clocks.
        if (!condition((op >> 12) & 0xF))
            return;
        const unsigned jjjd = (op >> 3) & 0xF;
        const bool toB = jjjd & 1;
        std::uint64_t v;
        switch (jjjd >> 1) {
        case 0:
            // Between accumulators all 56 bits are copied as they are, without passing through a
            // 24-bit read.
            v = toB ? s.a : s.b;
            break;
        case 4:
            v = accFrom24(s.x0);
            break;
        case 5:
            v = accFrom24(s.y0);
            break;
        case 6:
            v = accFrom24(s.x1);
            break;
        default:
            v = accFrom24(s.y1);
            break;
        }
        (toB ? s.b : s.a) = v;
        if (row.kind == K::TccR)
            s.r[op & 7] = s.r[(op >> 8) & 7];
        return;
    }
    case K::Nop:
        fx.clocks += 2;
        return;
    case K::Reset: // the on-chip peripherals it resets are outside the model
        fx.clocks += 4;
        return;
    case K::Stop:
        fx.clocks += 2;
        fx.flow = true;
        fx.stop = true;
        return;
    case K::Wait:
        fx.clocks += 2;
        fx.flow = true;
        fx.wait = true;
        return;
    }
}

// 6.4: a one-word instruction that does not change the flow
bool ReferenceDsp::repeatable(std::uint32_t op) {
    // Tested first because findRow returns null for a word no row matches, and the result is
    // dereferenced below.
    if (!assigned(op))
        return false;
    const bool parallelForm = ((op >> 20) & 0xF) != 0 || ((op >> 17) == 4 && !(op & 0x4000));
    if (parallelForm) {
        const unsigned field = (op >> 8) & 0x3F;
        // The immediate, register and XY forms are left out: the same bits mean something else
        // there, so a value of 6 would not be an extension-word mode.
        const bool eaForm =
            (op & 0x800000) == 0 && (((op >> 22) == 1 && (op & 0x4000)) || (op >> 21) == 0);
        return !(eaForm && (field >> 3) == 6); // no extension word
    }
    const Row &row = *findRow(op);
    switch (row.kind) {
    case K::Do:
    case K::Rep:
    case K::Enddo:
    case K::Rts:
    case K::Rti:
    case K::Stop:
    case K::Wait:
    case K::Swi:
    case K::Illegal:
    case K::JmpAbs:
    case K::JmpEa:
    case K::JccAbs:
    case K::JccEa:
    case K::JsrAbs:
    case K::JsrEa:
    case K::JsccAbs:
    case K::JsccEa:
    case K::BitJump:
        return false;
    default:
        // Mode 6 takes an extension word, which would make the instruction two words long. A move
        // into LC passes here and is caught by REP once it has run.
        return row.operand != Opnd::Ea || ((op >> 11) & 7) != 6;
    }
}

} // namespace dsp56k::reference
