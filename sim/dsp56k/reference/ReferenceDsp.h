// A plain reference model of the DSP56001 written from our notes' tables (dsp56001-notes.md):
// data ALU, address generation, moves and program control, one instruction at a time. It shares
// nothing with the emulator and is meant to be read, not to be fast; the differential check
// compares the two.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dsp56k::reference {

// The registers; accumulators are 56-bit values in the low bits.
struct RegisterFile {
    std::uint64_t a = 0, b = 0;
    std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::array<std::uint16_t, 8> r{}, n{}, m{};
    std::uint16_t pc = 0, sr = 0x0300, la = 0, lc = 0;
    std::uint8_t omr = 0, sp = 0;
    std::array<std::uint16_t, 16> ssh{}, ssl{};
};

// Everything the model holds.
struct State : RegisterFile {
    std::vector<std::uint32_t> x = std::vector<std::uint32_t>(65536),
                               y = std::vector<std::uint32_t>(65536),
                               p = std::vector<std::uint32_t>(65536);
};

enum class Outcome {
    Executed,
    Waiting,        // WAIT
    Stopped,        // STOP
    InterruptTaken, // SWI or an illegal instruction: PC is at the vector
    Undefined,      // the notes give no result (a restriction broken, a reserved value used...)
};

struct Step {
    Outcome outcome = Outcome::Executed;
    unsigned clocks = 0; // oscillator clocks, internal program memory, no wait states (BCR = 0)
    std::string why;     // for Undefined: what the notes leave open
    std::vector<unsigned> xWrites, yWrites, pWrites; // addresses written
};

// Thrown inside a step when the notes give no result; the step then reports Undefined.
struct UndefinedBehaviour : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ReferenceDsp {
public:
    State s;

    // Executes the instruction at PC (with a REP, the repeated one too), then the DO loop-end
    // check and a level-3 interrupt it raised. State is left half-done when the outcome is
    // Undefined.
    Step step();

    // Fetched as an instruction: is this word (with its extension) one the notes assign? An
    // unassigned word raises the illegal-instruction interrupt.
    static bool assigned(std::uint32_t op);

    // What one instruction did, for the loop and REP restrictions.
    struct Effects {
        bool flow = false;          // a jump, call, return, DO, ENDDO, REP, STOP, WAIT
        bool writesLaLc = false;    // LA or LC written
        bool writesControl = false; // SR, SP, SSH or SSL written, or SSH read
        int vector = -1;            // a level-3 interrupt raised (SWI, illegal)
        bool stop = false, wait = false;
        int repeatedAt = -1; // REP: the address of the repeated instruction
        unsigned words = 1;
        unsigned clocks = 0;
    };
    // A one-word instruction that does not change the flow: what REP may repeat (6.4).
    static bool repeatable(std::uint32_t op);

private:
    Step *step_ = nullptr;
    Effects *fx_ = nullptr;
    unsigned external_ = 0; // external data accesses of the instruction so far

    std::uint32_t read(char space, unsigned addr);
    void write(char space, unsigned addr, std::uint32_t v);
    void external(char space, unsigned addr);

    int scaleK() const;
    std::uint32_t readAcc24(std::uint64_t acc);
    std::uint64_t readAcc48(std::uint64_t acc);
    std::uint32_t readReg(unsigned code6);
    void writeReg(unsigned code6, std::uint32_t v);
    std::uint64_t readLong(unsigned lll);
    void writeLong(unsigned lll, std::uint64_t v);
    void setSr(std::uint32_t v);
    void setOmr(std::uint32_t v);
    void push(std::uint16_t high, std::uint16_t low);
    void pop(std::uint16_t &high, std::uint16_t &low);

    std::uint16_t offset(unsigned n, std::uint16_t base, int delta) const;
    struct Ea {
        std::uint16_t addr = 0, newR = 0;
        bool immediate = false, updates = false;
        unsigned clocks = 0; // +2 for an extension word, (Rn+Nn) and -(Rn)
        unsigned words = 0;  // the extension word
    };
    Ea effective(unsigned mmmrrr, std::uint32_t ext) const;

    bool condition(unsigned cccc) const;
    void dataAlu(unsigned byte);
    static bool writesAccumulator(unsigned byte, bool b);

    void execute(std::uint32_t op, std::uint32_t ext, Effects &fx);
    void parallel(std::uint32_t op, std::uint32_t ext, Effects &fx);
    void nonParallel(std::uint32_t op, std::uint32_t ext, Effects &fx);
};

} // namespace dsp56k::reference
