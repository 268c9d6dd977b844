// Builds the 64K-entry decode table (indexed by bits 23-8) from the opcode bit patterns.
#include "OpcodeTable.h"

#include <map>
#include <vector>

namespace dsp56k {
namespace {

// For each value of bits 23-8, the rows whose fixed upper bits agree, in table order;
// the few candidates left are told apart by the low byte.
struct DecodeTable {
    std::vector<std::uint16_t> listOf = std::vector<std::uint16_t>(65536);
    std::vector<std::vector<std::uint8_t>> lists;

    DecodeTable() {
        std::map<std::vector<std::uint8_t>, std::uint16_t> known;
        for (std::uint32_t hi = 0; hi < 65536; ++hi) {
            std::vector<std::uint8_t> rows;
            const std::uint32_t word = hi << 8;
            for (std::size_t i = 0; i < kFormPatterns.size(); ++i) {
                const auto &f = kFormPatterns[i];
                if ((word & f.mask & 0xFFFF00) == (f.value & 0xFFFF00)) {
                    rows.push_back(static_cast<std::uint8_t>(i));
                    // a row whose fixed bits all lie above bit 8 shadows every later row
                    if ((f.mask & 0xFF) == 0)
                        break;
                }
            }
            auto [it, added] = known.try_emplace(rows, static_cast<std::uint16_t>(lists.size()));
            if (added)
                lists.push_back(rows);
            listOf[hi] = it->second;
        }
    }
};

const DecodeTable &decodeTable() {
    static const DecodeTable table;
    return table;
}

} // namespace

Form decodeForm(Word opcode) {
    const DecodeTable &t = decodeTable();
    for (std::uint8_t row : t.lists[t.listOf[(opcode >> 8) & 0xFFFF]]) {
        const auto &f = kFormPatterns[row];
        if ((opcode & f.mask) == f.value)
            return f.form;
    }
    return Form::Unknown;
}

} // namespace dsp56k
