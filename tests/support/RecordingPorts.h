// A scriptable fake port layer for tests: records every port access in order and answers
// reads from per-port scripts, with a word FIFO for 16-bit block reads.
//
// Use:
//     brantis::testing::RecordingPorts ports;
//     brantis::testing::ScopedPortLayer use(ports);   // platform::Ports() is now `ports`
//     ports.SetSteadyValue(0x22A, 0x02);             // every read of 0x22A gives 0x02
//     ports.QueueReads(0x229, {0x80, 0x80, 0x00});    // the next three reads, then the rest
//     ports.Latch(0x223, 0x57);                       // reads give the last byte written
//     ports.SetReadHandler(0x221, [&] { return card.Status(); });
//     ports.PushWords(0x220, words);                  // served by ReadWords(0x220, ...)
//     ... code under test ...
//     ports.Accesses()                                // kind, port, value of each access
//
// A byte read is answered by the first of these that the port has: a queued byte (consumed),
// the read handler, the latch, the steady value; otherwise by the default read value (0xFF,
// as an empty ISA bus reads). A read handler may itself script the ports (queue bytes, push
// words); it must not reenter the port layer.
//
// Runaway loops in the code under test end with std::runtime_error once the access limit
// (default 1,000,000 accesses) is passed, so that a faulty wait fails a test instead of
// hanging it.
#pragma once

#include "PortIO.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace brantis::testing {

enum class PortAccessKind {
    Read,      // a byte read; Value is the byte returned
    Write,     // a byte write; Value is the byte written
    ReadWords, // a run of 16-bit reads; Value is the number of words
};

struct PortAccess {
    PortAccessKind Kind;
    uint16_t Port;
    uint32_t Value;

    bool operator==(const PortAccess &) const = default;
};

void PrintTo(const PortAccess &access, std::ostream *out);

// The accesses a test expects, as they read in a port trace.
inline PortAccess Read(uint16_t port, uint8_t value) {
    return {PortAccessKind::Read, port, value};
}
inline PortAccess Write(uint16_t port, uint8_t value) {
    return {PortAccessKind::Write, port, value};
}

class RecordingPorts : public platform::PortIO {
public:
    // ---- Scripting byte reads
    void QueueReads(uint16_t port, std::initializer_list<uint8_t> bytes);
    void QueueReads(uint16_t port, std::span<const uint8_t> bytes);
    void SetReadHandler(uint16_t port, std::function<uint8_t()> handler); // empty: removes it
    void Latch(uint16_t port, uint8_t initial);
    void SetSteadyValue(uint16_t port, uint8_t value);
    void SetDefaultReadValue(uint8_t value) { defaultRead_ = value; }
    // Called after every byte written to the port, with the byte (e.g. a card model that
    // reacts to a command register).
    void SetWriteHandler(uint16_t port, std::function<void(uint8_t)> handler);

    // ---- The word FIFO behind 16-bit reads of a port
    void PushWords(uint16_t port, std::span<const uint16_t> words);
    size_t WordsWaiting(uint16_t port) const;
    // Reads of an empty FIFO give this word (default 0xFFFF) and are counted.
    void SetUnderrunWord(uint16_t word) { underrunWord_ = word; }
    size_t Underruns() const { return underruns_; }

    // ---- The record
    const std::vector<PortAccess> &Accesses() const { return accesses_; }
    std::vector<PortAccess> AccessesTo(uint16_t port) const;
    size_t CountOf(PortAccessKind kind, uint16_t port) const;
    void ClearAccesses() { accesses_.clear(); }
    void SetAccessLimit(size_t limit) { accessLimit_ = limit; }

    // ---- platform::PortIO
    uint8_t ReadByte(uint16_t port) override;
    void WriteByte(uint16_t port, uint8_t value) override;
    void ReadWords(uint16_t port, void *destination, uint32_t count) override;

private:
    struct PortScript {
        std::deque<uint8_t> Queued;
        std::function<uint8_t()> ReadHandler;
        std::function<void(uint8_t)> WriteHandler;
        std::optional<uint8_t> Latched;
        std::optional<uint8_t> Steady;
        std::deque<uint16_t> Words;
    };

    void Record(PortAccessKind kind, uint16_t port, uint32_t value);

    std::unordered_map<uint16_t, PortScript> scripts_;
    std::vector<PortAccess> accesses_;
    size_t accessLimit_ = 1'000'000;
    size_t accessCount_ = 0;
    uint8_t defaultRead_ = 0xFF;
    uint16_t underrunWord_ = 0xFFFF;
    size_t underruns_ = 0;
};

// Puts a port layer in place for the life of the guard; the process default afterwards.
class ScopedPortLayer {
public:
    explicit ScopedPortLayer(platform::PortIO &ports);
    ~ScopedPortLayer();
    ScopedPortLayer(const ScopedPortLayer &) = delete;
    ScopedPortLayer &operator=(const ScopedPortLayer &) = delete;
};

} // namespace brantis::testing
