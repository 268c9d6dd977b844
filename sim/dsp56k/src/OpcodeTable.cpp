// The instruction table: each DSP56001 form's bit pattern (as in the manual), words, clocks,
// operand rules and handler in one row; and the 64K-entry decode table built from it.
#include "OpcodeTable.h"

#include "CoreImpl.h"
#include "Handlers.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace dsp56k {
namespace {

using enum Form;
using Ea = EaRule;
using Check = FieldCheck;
using namespace exec;

// Order matters where patterns overlap: the first matching row wins (the L: class before X:/Y:,
// U and R before I). Words and clocks are the manual's timing table for internal memory without
// wait states; the effective address adds its own (see InstructionForm).
constexpr InstructionForm kForms[] = {
    {"1wmmeeffWrrMMRRRkkkkkkkk", MoveXY, 1, 2, Ea::None, Check::None, &moveXYByDirection},
    {"0100L0LLW1MMMRRRkkkkkkkk", MoveLea, 1, 2, Ea::Memory, Check::None, &moveLongEa},
    {"0100L0LLW0aaaaaakkkkkkkk", MoveLaa, 1, 2, Ea::None, Check::None, &moveLongAa},
    {"01dd0dddW1MMMRRRkkkkkkkk", MoveXea, 1, 2, Ea::ByDirection, Check::MoveReg, &moveMemoryEa},
    {"01dd0dddW0aaaaaakkkkkkkk", MoveXaa, 1, 2, Ea::None, Check::MoveReg, &moveMemoryAa},
    {"01dd1dddW1MMMRRRkkkkkkkk", MoveYea, 1, 2, Ea::ByDirection, Check::MoveReg, &moveMemoryEa},
    {"01dd1dddW0aaaaaakkkkkkkk", MoveYaa, 1, 2, Ea::None, Check::MoveReg, &moveMemoryAa},
    {"0010000000000000kkkkkkkk", MoveNone, 1, 2, Ea::None, Check::None, &moveNone},
    {"00100000010MMRRRkkkkkkkk", MoveU, 1, 2, Ea::None, Check::None, &moveUpdate},
    {"001000eeeeedddddkkkkkkkk", MoveR, 1, 2, Ea::None, Check::MoveRegPair, &moveRegister},
    {"001dddddiiiiiiiikkkkkkkk", MoveI, 1, 2, Ea::None, Check::MoveImmReg, &moveImmediate},
    {"0001ffdfW0MMMRRRkkkkkkkk", MoveXR1, 1, 2, Ea::ByDirection, Check::None, &moveXR1},
    {"0001deffW1MMMRRRkkkkkkkk", MoveRY1, 1, 2, Ea::ByDirection, Check::None, &moveRY1},
    {"0000100d00MMMRRRkkkkkkkk", MoveXR2, 1, 2, Ea::Memory, Check::None, &moveXR2},
    {"0000100d10MMMRRRkkkkkkkk", MoveRY2, 1, 2, Ea::Memory, Check::None, &moveRY2},
    {"00000000iiiiiiii101110EE", Andi, 1, 2, Ea::None, Check::EE, &andi},
    {"00000000iiiiiiii111110EE", Ori, 1, 2, Ea::None, Check::EE, &ori},
    {"0000101101MMMRRR0S0bbbbb", BchgEa, 1, 4, Ea::Memory, Check::None, &bchgEa},
    {"0000101100aaaaaa0S0bbbbb", BchgAa, 1, 4, Ea::None, Check::None, &bchgAa},
    {"0000101110pppppp0S0bbbbb", BchgPp, 1, 4, Ea::None, Check::None, &bchgPpFor},
    {"0000101111DDDDDD010bbbbb", BchgReg, 1, 4, Ea::None, Check::Reg6, &bchgReg},
    {"0000101001MMMRRR0S0bbbbb", BclrEa, 1, 4, Ea::Memory, Check::None, &bclrEa},
    {"0000101000aaaaaa0S0bbbbb", BclrAa, 1, 4, Ea::None, Check::None, &bclrAa},
    {"0000101010pppppp0S0bbbbb", BclrPp, 1, 4, Ea::None, Check::None, &bclrPpFor},
    {"0000101011DDDDDD010bbbbb", BclrReg, 1, 4, Ea::None, Check::Reg6, &bclrReg},
    {"0000101001MMMRRR0S1bbbbb", BsetEa, 1, 4, Ea::Memory, Check::None, &bsetEa},
    {"0000101000aaaaaa0S1bbbbb", BsetAa, 1, 4, Ea::None, Check::None, &bsetAa},
    {"0000101010pppppp0S1bbbbb", BsetPp, 1, 4, Ea::None, Check::None, &bsetPpFor},
    {"0000101011DDDDDD011bbbbb", BsetReg, 1, 4, Ea::None, Check::Reg6, &bsetReg},
    {"0000101101MMMRRR0S1bbbbb", BtstEa, 1, 4, Ea::Memory, Check::None, &btstEa},
    {"0000101100aaaaaa0S1bbbbb", BtstAa, 1, 4, Ea::None, Check::None, &btstAa},
    {"0000101110pppppp0S1bbbbb", BtstPp, 1, 4, Ea::None, Check::None, &btstPpFor},
    {"0000101111DDDDDD011bbbbb", BtstReg, 1, 4, Ea::None, Check::Reg6, &btstReg},
    {"000000011000000001JJd000", Div, 1, 2, Ea::None, Check::None, &div},
    {"0000011001MMMRRR0S000000", DoEa, 2, 6, Ea::NoExtension, Check::None, &doEa},
    {"0000011000aaaaaa0S000000", DoAa, 2, 6, Ea::None, Check::None, &doAa},
    {"00000110iiiiiiii1000hhhh", DoImm, 2, 6, Ea::None, Check::None, &doImm},
    {"0000011011DDDDDD00000000", DoReg, 2, 6, Ea::None, Check::Reg6NotSsh, &doReg},
    {"000000000000000010001100", Enddo, 1, 2, Ea::None, Check::None, &enddo},
    {"000000000000000000000101", Illegal, 1, 8, Ea::None, Check::None, &illegal},
    {"00001110CCCCaaaaaaaaaaaa", JccAbs, 1, 4, Ea::None, Check::None, &jccAbs},
    {"0000101011MMMRRR1010CCCC", JccEa, 1, 4, Ea::Memory, Check::None, &jccEa},
    {"0000101001MMMRRR1S0bbbbb", JclrEa, 2, 6, Ea::NoExtension, Check::None, &jclrEa},
    {"0000101000aaaaaa1S0bbbbb", JclrAa, 2, 6, Ea::None, Check::None, &jclrAa},
    {"0000101010pppppp1S0bbbbb", JclrPp, 2, 6, Ea::None, Check::None, &jclrPpFor},
    {"0000101011DDDDDD000bbbbb", JclrReg, 2, 6, Ea::None, Check::Reg6, &jclrReg},
    {"000011000000aaaaaaaaaaaa", JmpAbs, 1, 4, Ea::None, Check::None, &jmpAbs},
    {"0000101011MMMRRR10000000", JmpEa, 1, 4, Ea::Memory, Check::None, &jmpEa},
    {"00001111CCCCaaaaaaaaaaaa", JsccAbs, 1, 4, Ea::None, Check::None, &jsccAbs},
    {"0000101111MMMRRR1010CCCC", JsccEa, 1, 4, Ea::Memory, Check::None, &jsccEa},
    {"0000101101MMMRRR1S0bbbbb", JsclrEa, 2, 6, Ea::NoExtension, Check::None, &jsclrEa},
    {"0000101100aaaaaa1S0bbbbb", JsclrAa, 2, 6, Ea::None, Check::None, &jsclrAa},
    {"0000101110pppppp1S0bbbbb", JsclrPp, 2, 6, Ea::None, Check::None, &jsclrPpFor},
    {"0000101111DDDDDD000bbbbb", JsclrReg, 2, 6, Ea::None, Check::Reg6, &jsclrReg},
    {"0000101001MMMRRR1S1bbbbb", JsetEa, 2, 6, Ea::NoExtension, Check::None, &jsetEa},
    {"0000101000aaaaaa1S1bbbbb", JsetAa, 2, 6, Ea::None, Check::None, &jsetAa},
    {"0000101010pppppp1S1bbbbb", JsetPp, 2, 6, Ea::None, Check::None, &jsetPpFor},
    {"0000101011DDDDDD001bbbbb", JsetReg, 2, 6, Ea::None, Check::Reg6, &jsetReg},
    {"000011010000aaaaaaaaaaaa", JsrAbs, 1, 4, Ea::None, Check::None, &jsrAbs},
    {"0000101111MMMRRR10000000", JsrEa, 1, 4, Ea::Memory, Check::None, &jsrEa},
    {"0000101101MMMRRR1S1bbbbb", JssetEa, 2, 6, Ea::NoExtension, Check::None, &jssetEa},
    {"0000101100aaaaaa1S1bbbbb", JssetAa, 2, 6, Ea::None, Check::None, &jssetAa},
    {"0000101110pppppp1S1bbbbb", JssetPp, 2, 6, Ea::None, Check::None, &jssetPpFor},
    {"0000101111DDDDDD001bbbbb", JssetReg, 2, 6, Ea::None, Check::Reg6, &jssetReg},
    {"00000100010MMRRR0001dddd", Lua, 1, 4, Ea::None, Check::None, &lua},
    {"00000101W1MMMRRR0s1ddddd", MovecEa, 1, 2, Ea::ByDirection, Check::Control, &movecEa},
    {"00000101W0aaaaaa0s1ddddd", MovecAa, 1, 2, Ea::None, Check::Control, &movecAa},
    {"00000100W1eeeeee101ddddd", MovecReg, 1, 2, Ea::None, Check::ControlReg6, &movecReg},
    {"00000101iiiiiiii101ddddd", MovecImm, 1, 2, Ea::None, Check::Control, &movecImm},
    {"00000111W1MMMRRR10dddddd", MovemEa, 1, 6, Ea::Memory, Check::Reg6Low, &movemEa},
    {"00000111W0aaaaaa00dddddd", MovemAa, 1, 6, Ea::None, Check::Reg6Low, &movemAa},
    {"0000100sW1MMMRRR1Spppppp", MovepMem, 1, 4, Ea::ByDirection, Check::None, &movepMemoryFor},
    {"0000100sW1MMMRRR01pppppp", MovepP, 1, 6, Ea::Memory, Check::None, &movepProgramFor},
    {"0000100sW1dddddd00pppppp", MovepReg, 1, 4, Ea::None, Check::Reg6, &movepRegisterFor},
    {"000000000000000000000000", Nop, 1, 2, Ea::None, Check::None, &nop},
    {"0000000111011RRR0001d101", Norm, 1, 2, Ea::None, Check::None, &norm},
    {"0000011001MMMRRR0S100000", RepEa, 1, 4, Ea::Memory, Check::None, &repEa},
    {"0000011000aaaaaa0S100000", RepAa, 1, 4, Ea::None, Check::None, &repAa},
    {"00000110iiiiiiii1010hhhh", RepImm, 1, 4, Ea::None, Check::None, &repImm},
    {"0000011011dddddd00100000", RepReg, 1, 4, Ea::None, Check::Reg6, &repReg},
    {"000000000000000010000100", Reset, 1, 4, Ea::None, Check::None, &resetPeripherals},
    {"000000000000000000000100", Rti, 1, 4, Ea::None, Check::None, &rti},
    {"000000000000000000001100", Rts, 1, 4, Ea::None, Check::None, &rts},
    {"000000000000000010000111", Stop, 1, 2, Ea::None, Check::None, &stop},
    {"000000000000000000000110", Swi, 1, 8, Ea::None, Check::None, &swi},
    {"00000010CCCC00000JJJD000", Tcc, 1, 2, Ea::None, Check::TransferPair, &tcc},
    {"00000011CCCC0ttt0JJJDTTT", TccR, 1, 2, Ea::None, Check::TransferPair, &tccR},
    {"000000000000000010000110", Wait, 1, 2, Ea::None, Check::None, &wait},
};

// findForm takes the first row that matches, so a specific pattern has to stand above a general
// one that covers it. The MoveNone pattern, for example, is also a MoveR pattern with both
// register fields zero, and a MoveI pattern too; placed below them it could not be reached. The
// check runs at compile time, so a bad reordering stops the build.
static_assert(noRowShadowed(kForms), "a row can never match: an earlier row takes all its words");
static_assert(parallelRowsFirst(kForms), "parallel-move rows come first, as in the Form order");

// For each value of bits 23-8, the rows whose fixed upper bits agree, in table order;
// the few candidates left are told apart by the low byte.
struct DecodeTable {
    // Row i is bit i % 64 of the first or second mask. Row 128 would land on the same bit as row
    // 64, and two different candidate sets could then be taken for one. Row numbers are also
    // stored in single bytes, which this limit keeps in range.
    static_assert(std::size(kForms) <= 128, "a candidate set is two 64-bit masks");

    // The lookup has two levels: bits 23-8 of an opcode index listOf, which gives the position in
    // lists of the candidate rows. There can be no more lists than the 65536 upper values, so a
    // 16-bit position is enough.
    std::vector<std::uint16_t> listOf = std::vector<std::uint16_t>(65536);
    std::vector<std::vector<std::uint8_t>> lists;

    DecodeTable() {
        // the same candidates recur for many values: each list is kept once, found by its set
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint16_t> known;
        for (std::uint32_t hi = 0; hi < 65536; ++hi) {
            std::vector<std::uint8_t> rows;
            // Identifies the list by its members. Rows are added in table order, so equal sets
            // mean equal lists, and comparing two integers replaces comparing vectors.
            std::pair<std::uint64_t, std::uint64_t> set{};
            const std::uint32_t word = hi << 8;
            for (std::size_t i = 0; i < std::size(kForms); ++i) {
                const auto &f = kForms[i];
                // Compares just the fixed bits among the upper sixteen. For hi = $0000 eleven rows
                // agree: Andi, Ori, Enddo, Illegal, Nop, Reset, Rti, Rts, Stop, Swi and Wait. For
                // hi = $0001 just Andi and Ori remain, because the others require zeros there; the
                // values $0001 to $00FF therefore share one list. From $8000 up, MoveXY matches
                // first and ends the search, leaving a list of one row.
                if ((word & f.mask & 0xFFFF00) == (f.value & 0xFFFF00)) {
                    rows.push_back(static_cast<std::uint8_t>(i));
                    (i < 64 ? set.first : set.second) |= std::uint64_t{1} << (i % 64);
                    // a row whose fixed bits all lie above bit 8 shadows every later row
                    if ((f.mask & 0xFF) == 0)
                        break;
                }
            }
            // The size is read before the push below, so it is the position the new list will
            // take. When the set is already known, try_emplace leaves its entry alone, the rows
            // just gathered are dropped, and the iterator leads to the earlier position. The push
            // must follow directly to keep positions and lists in step.
            auto [it, added] = known.try_emplace(set, static_cast<std::uint16_t>(lists.size()));
            if (added)
                lists.push_back(std::move(rows));
            listOf[hi] = it->second;
        }
    }
};

const DecodeTable &decodeTable() {
    // Built on the first call and kept until the program ends, so the pass over all 65536 upper
    // values is paid once. Initialisation of a local static is also guarded by the language
    // against two threads entering together.
    static const DecodeTable table;
    return table;
}

// The fixed rows' handlers in the chained variants, by row (nullptr where the row specialises).
template <std::size_t Row, Variant V> constexpr ExecFn fixedVariant() {
    // The test must be `if constexpr`: variantOf takes the handler as a template argument, and a
    // specialised row has no fixed handler to give it. The discarded branch is not instantiated.
    // For such rows the nullptr is a placeholder that handlerFor does not reach, since it calls
    // the specialiser first.
    if constexpr (kForms[Row].exec.specialised)
        return nullptr;
    else
        return variantOf<kForms[Row].exec.fixed>(V);
}
template <Variant V, std::size_t... Row>
constexpr std::array<ExecFn, sizeof...(Row)> fixedVariants(std::index_sequence<Row...>) {
    // The pack expands in ascending row order, so element i belongs to kForms[i]. handlerFor
    // relies on that when it indexes by row.
    return {fixedVariant<Row, V>()...};
}
constexpr auto kRows = std::make_index_sequence<std::size(kForms)>{};
// Both arrays are computed at compile time from kForms itself, so adding or moving a row keeps
// them aligned without further edits.
constexpr auto kChained = fixedVariants<Variant::Chained>(kRows);
constexpr auto kChainedEndingLoop = fixedVariants<Variant::ChainedEndingLoop>(kRows);

} // namespace

// A view of the static table, not a copy: it stays valid for the whole run, and its elements are
// rows that handlerFor accepts.
std::span<const InstructionForm> instructionForms() {
    return kForms;
}

// The row must be an element of kForms itself, as findForm and instructionForms give it, not a
// copy: the chained variants are found by the row's distance from the start of the table, which is
// 15 for the Andi row. The opcode matters just for specialised rows, whose handler depends on its
// operand bits; for the others the variant alone decides.
ExecFn handlerFor(const InstructionForm &row, Word opcode, Variant variant) {
    if (row.exec.specialised)
        return row.exec.specialise(opcode, variant);
    switch (variant) {
    case Variant::Alone:
        return row.exec.fixed;
    case Variant::Chained:
        // The entry is not null here, because specialised rows have already returned above.
        return kChained[&row - kForms];
    default:
        return kChainedEndingLoop[&row - kForms];
    }
}

// Returns a pointer into kForms, or nullptr when no candidate matches. For RTS, $00000C, the upper
// bits are zero and select the eleven-row list; Andi and Ori fail on the low byte, as do the rows
// after them, until Rts matches. Candidates keep table order, so the result is the first matching
// row, as a scan of the whole table would find it.
const InstructionForm *findForm(Word opcode) {
    const DecodeTable &t = decodeTable();
    // The mask keeps the index within listOf even if bits above the 24-bit opcode are set.
    for (std::uint8_t row : t.lists[t.listOf[(opcode >> 8) & 0xFFFF]]) {
        const auto &f = kForms[row];
        if (f.matches(opcode))
            return &f;
    }
    return nullptr;
}

Form decodeForm(Word opcode) {
    const InstructionForm *f = findForm(opcode);
    // A word that no row matches becomes Form::Unknown, so callers of this function have no null
    // to handle.
    return f ? f->form : Form::Unknown;
}

} // namespace dsp56k
