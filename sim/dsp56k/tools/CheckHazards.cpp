// dsp56k_hazards: finds, in a56 object files, an address register (Rn, Nn or Mn) loaded by one
// instruction and used for address generation by the next one. The DSP56001 computes that
// address one instruction early, from the old value; the emulator uses the new one, so no program
// of ours may depend on it. Exit status 1 when any is found.
#include "OpcodeTable.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using dsp56k::Form;
using dsp56k::Word;

// AGU registers as bits: R0-R7 bits 0-7, N0-N7 bits 8-15, M0-M7 bits 16-23.
using Agu = std::uint32_t;

Agu ofRegister6(unsigned code) { // 6-bit register code: 10rrr Rn, 11nnn Nn, 100mmm Mn
    if (code >= 16 && code < 24)
        return 1u << (code - 16);
    if (code >= 24 && code < 32)
        return 1u << (code - 24 + 8);
    if (code >= 32 && code < 40)
        return 1u << (code - 32 + 16);
    return 0;
}

// The registers an MMMRRR mode reads: Rn, Nn for -Nn, +Nn and (Rn+Nn), Mn for any arithmetic.
Agu eaUses(unsigned mmmrrr) {
    const unsigned mmm = mmmrrr >> 3, n = mmmrrr & 7;
    if (mmm == 6)
        return 0;
    Agu u = 1u << n;
    if (mmm == 0 || mmm == 1 || mmm == 5)
        u |= 1u << (n + 8);
    if (mmm != 4)
        u |= 1u << (n + 16);
    return u;
}
// The 2-bit update fields: XY moves (00 none, 01 +Nn, 10 -1, 11 +1), U moves and LUA (00 -Nn).
Agu updateUses(unsigned n, unsigned mm, bool xy) {
    Agu u = 1u << n;
    if (mm == 1 || (!xy && mm == 0))
        u |= 1u << (n + 8);
    if (!xy || mm != 0)
        u |= 1u << (n + 16);
    return u;
}

Agu uses(Word op) {
    const dsp56k::InstructionForm *row = dsp56k::findForm(op);
    if (!row)
        return 0;
    switch (row->form) {
    case Form::MoveXY: {
        const unsigned xn = (op >> 8) & 7, yn = ((op >> 13) & 3) | ((xn & 4) ? 0 : 4);
        return updateUses(xn, (op >> 11) & 3, true) | updateUses(yn, (op >> 20) & 3, true);
    }
    case Form::MoveU:
    case Form::Lua:
        return updateUses((op >> 8) & 7, (op >> 11) & 3, false);
    default:
        return row->ea != dsp56k::EaRule::None ? eaUses((op >> 8) & 0x3F) : 0;
    }
}

// The AGU registers an instruction loads over the data buses (not its own post-update).
Agu loads(Word op) {
    const dsp56k::InstructionForm *row = dsp56k::findForm(op);
    if (!row)
        return 0;
    const bool w = op & 0x8000;
    switch (row->form) {
    case Form::MoveXea:
    case Form::MoveXaa:
    case Form::MoveYea:
    case Form::MoveYaa:
        return w ? ofRegister6(((op >> 17) & 0x18) | ((op >> 16) & 7)) : 0;
    case Form::MoveI:
        return ofRegister6((op >> 16) & 0x1F);
    case Form::MoveR:
        return ofRegister6((op >> 8) & 0x1F);
    case Form::Lua:
        return 1u << ((op & 7) + ((op & 8) ? 8 : 0));
    case Form::TccR:
        return 1u << (op & 7);
    case Form::MovecEa:
    case Form::MovecAa:
    case Form::MovecImm:
        return w || row->form == Form::MovecImm ? ofRegister6(0x20 | (op & 0x1F)) : 0;
    case Form::MovecReg:
        return ofRegister6(w ? (0x20 | (op & 0x1F)) : ((op >> 8) & 0x3F));
    case Form::MovemEa:
    case Form::MovemAa:
        return w ? ofRegister6(op & 0x3F) : 0;
    case Form::MovepReg:
        return w ? 0 : ofRegister6((op >> 8) & 0x3F);
    case Form::BchgReg:
    case Form::BclrReg:
    case Form::BsetReg:
        return ofRegister6((op >> 8) & 0x3F);
    default:
        return 0;
    }
}

// Never followed in execution by the next word in memory.
bool endsFlow(Form f) {
    return f == Form::JmpAbs || f == Form::JmpEa || f == Form::Rts || f == Form::Rti;
}

std::string names(Agu a) {
    std::string s;
    for (unsigned i = 0; i < 24; ++i)
        if (a & (1u << i))
            s += std::string(s.empty() ? "" : ",") + "rnm"[i / 8] + std::to_string(i % 8);
    return s;
}

} // namespace

int main(int argc, char **argv) {
    int found = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            return 2;
        }
        std::map<unsigned, Word> p; // the P words the object places
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string kind, addr, value;
            if (f >> kind >> addr >> value && kind == "P")
                p[static_cast<unsigned>(std::stoul(addr, nullptr, 16))] =
                    static_cast<Word>(std::stoul(value, nullptr, 16));
        }
        const auto at = [&](unsigned a) { return p.count(a) ? p.at(a) : Word{0}; };
        const auto report = [&](unsigned first, unsigned second, Agu which) {
            std::fprintf(stderr,
                         "%s: P:$%04X '%s' loads %s, which '%s' at P:$%04X uses for addressing in "
                         "the next instruction (the DSP would still use the old value)\n",
                         argv[i], first, dsp56k::disassemble(at(first), at(first + 1)).c_str(),
                         names(which).c_str(),
                         dsp56k::disassemble(at(second), at(second + 1)).c_str(), second);
            ++found;
        };
        // consecutive instructions of each run of placed words, and each DO loop's end and start
        for (auto it = p.begin(); it != p.end();) {
            const unsigned a = it->first;
            const Word op = it->second;
            const unsigned words = dsp56k::instructionWords(op);
            const unsigned next = a + words;
            const Form form = dsp56k::decodeForm(op);
            if (p.count(next) && !endsFlow(form))
                if (const Agu both = loads(op) & uses(at(next)))
                    report(a, next, both);
            if (form == Form::DoEa || form == Form::DoAa || form == Form::DoImm ||
                form == Form::DoReg) {
                const unsigned last = at(a + 1) & 0xFFFF;            // LA: the loop's last word
                for (unsigned b = a + 2; b <= last && p.count(b);) { // the instruction ending at LA
                    const unsigned n = dsp56k::instructionWords(at(b));
                    if (b + n - 1 == last) {
                        if (const Agu both = loads(at(b)) & uses(at(a + 2)))
                            report(b, a + 2, both);
                        break;
                    }
                    b += n;
                }
            }
            it = p.lower_bound(next);
        }
    }
    return found ? 1 : 0;
}
