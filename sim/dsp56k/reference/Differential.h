// Differential check of the DSP56001 emulator against the reference model: generated programs
// around each instruction form of the opcode table, over random operands and register states,
// run side by side one instruction at a time with every register, the stack, the memory written
// and the time compared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace dsp56k::reference {

// Where the random choices come from: a seeded generator, or a fuzzer's input.
class Choices {
public:
    virtual ~Choices() = default;
    virtual std::uint32_t next() = 0; // 32 random bits
    std::uint32_t below(std::uint32_t n) { return n ? next() % n : 0; }
    bool percent(unsigned p) { return below(100) < p; }
};

class SeededChoices final : public Choices {
public:
    explicit SeededChoices(std::uint64_t seed) : random_(seed) {}
    std::uint32_t next() override { return static_cast<std::uint32_t>(random_()); }

private:
    std::mt19937_64 random_;
};

// The input's bytes first, then a generator seeded by them.
class ByteChoices final : public Choices {
public:
    ByteChoices(const std::uint8_t *data, std::size_t size);
    std::uint32_t next() override;

private:
    const std::uint8_t *data_;
    std::size_t size_, at_ = 0;
    std::mt19937_64 random_;
};

struct Figures {
    std::uint64_t programs = 0;
    std::uint64_t steps = 0;     // instructions compared
    std::uint64_t undefined = 0; // programs ended where the notes give no result
    std::map<std::string, std::uint64_t> stepsByForm;      // executed and compared, by form
    std::map<std::string, std::uint64_t> undefinedBecause; // why programs ended early
    std::array<bool, 256> aluOpcodes{};                    // data ALU bytes compared

    unsigned aluOpcodesCovered() const;
    std::string summary() const;
};

// The number of rows of the instruction table (each is the focus of some programs).
std::size_t formCount();
std::string formName(std::size_t row);

// Generates one program whose first instruction is of the focus row's form (the rest random,
// biased towards it) over a random state, runs it on both for up to maxSteps instructions and
// returns the first difference, described, or nothing.
std::optional<std::string> runProgram(Choices &choices, std::size_t focusRow, Figures &figures,
                                      unsigned maxSteps = 40);

} // namespace dsp56k::reference
