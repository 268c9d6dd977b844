// The simulator's injected faults: parsing BRANTIS_SIM_FAULT, and the stalled DSP.
#include "FaultInjection.h"

#include <charconv>
#include <cstdlib>

namespace sim {

namespace {

// Card offsets of the DSP's host port (host register n at 8 + n).
constexpr uint16_t HostPortFirst = 8;
constexpr uint16_t HostPortEnd = 16;
constexpr uint16_t CommandVectorOffset = 9; // CVR: bit 7 host command pending
constexpr uint16_t StatusOffset = 10;       // ISR: bit 0 RXDF, bit 1 TXDE, bit 3 HF2
constexpr uint16_t TransmitLowOffset = 15;  // TXL: its write completes a 24-bit word
constexpr uint8_t CommandPending = 0x80;
constexpr uint8_t ReceiveFull = 0x01;
constexpr uint8_t TransmitEmpty = 0x02;
constexpr uint8_t Busy = 0x08; // HF2
// Host command vectors that open and start a command list.
constexpr uint8_t BeginListVector = 28;
constexpr uint8_t RunListVector = 30;

// Accepts plain decimal digits only: from_chars takes no sign, leading space or 0x prefix for an
// unsigned value. 12x fails because parsing stops before the end, and a number over 32 bits fails
// with a range error.
std::optional<uint32_t> ParseCount(const std::string &text) {
    uint32_t value = 0;
    const char *end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || last != end)
        return std::nullopt;
    return value;
}

// Counts the list entries the PC writes to the host port while a list is open; once the
// DSP has taken `stallAfter` of them, it answers nothing more.
class StallingHostPort final : public platform::PortIO {
public:
    // Takes ownership of ports and forwards to it. The card's base is asked for on each byte
    // access instead of being stored, so the offsets follow a base that changes.
    StallingHostPort(std::unique_ptr<platform::PortIO> ports, uint32_t stallAfter,
                     std::function<uint16_t()> cardBase)
        : ports_(std::move(ports)), stallAfter_(stallAfter), cardBase_(std::move(cardBase)) {}

    uint8_t ReadByte(uint16_t port) override {
        const uint16_t offset = Offset(port);
        // Until the stall, and outside the host port even after it, reads pass straight through.
        if (!stalled_ || offset < HostPortFirst || offset >= HostPortEnd)
            return ports_->ReadByte(port);
        ports_->ReadByte(port); // the bus cycle still takes its time
        // The pending bit stays set after the stall, so a host command looks as if it is never
        // taken.
        if (offset == CommandVectorOffset)
            return static_cast<uint8_t>(stalledCommand_ | CommandPending);
        // Clears both ready bits and raises HF2: a saved status of 0x06 reads as 0x0C. A caller
        // polling for data or for room to send never sees either.
        if (offset == StatusOffset)
            return static_cast<uint8_t>((stalledStatus_ & ~(ReceiveFull | TransmitEmpty)) | Busy);
        return 0;
    }

    void WriteByte(uint16_t port, uint8_t value) override {
        const uint16_t offset = Offset(port);
        if (offset < HostPortFirst || offset >= HostPortEnd) {
            ports_->WriteByte(port, value);
            return;
        }
        // Host port writes after the stall are dropped and never reach the wrapped ports.
        if (stalled_)
            return;
        // Forwarded before it is counted, so the entry that triggers the stall still gets through.
        ports_->WriteByte(port, value);
        if (offset == CommandVectorOffset && (value & CommandPending)) {
            // The low seven bits hold the vector: 0x9C is pending plus 28 and opens a list, 0x9E
            // is pending plus 30 and closes it.
            const uint8_t vector = value & 0x7F;
            if (vector == BeginListVector)
                listOpen_ = true;
            else if (vector == RunListVector)
                listOpen_ = false;
        } else if (offset == TransmitLowOffset && listOpen_) {
            // The count runs on across lists: with a limit of 5, a list of three entries is
            // followed by a stall on the second entry of the next.
            ++entries_;
        }
        // Tested after each host port write with a list open, so a limit of 0 stalls on the
        // command that opens the first list. Subtracting the offset from the port gives back the
        // card's base.
        if (listOpen_ && entries_ >= stallAfter_)
            Stall(port - offset);
    }

    void ReadWords(uint16_t port, void *destination, uint32_t count) override {
        ports_->ReadWords(port, destination, count);
    }
    bool OpenCardWindow(uint16_t base) override { return ports_->OpenCardWindow(base); }
    void CloseCardWindow(uint16_t base) override { ports_->CloseCardWindow(base); }
    std::string CardLockName(uint16_t base) const override { return ports_->CardLockName(base); }

private:
    // A port below the base wraps to a large offset: 0x21F with base 0x220 gives 0xFFFF, which
    // falls outside the host port range.
    uint16_t Offset(uint16_t port) const { return static_cast<uint16_t>(port - cardBase_()); }

    // Captures both registers through the wrapped ports once; later reads of them are answered
    // from these copies.
    void Stall(uint16_t base) {
        stalledStatus_ = ports_->ReadByte(static_cast<uint16_t>(base + StatusOffset));
        stalledCommand_ = ports_->ReadByte(static_cast<uint16_t>(base + CommandVectorOffset));
        stalled_ = true;
    }

    std::unique_ptr<platform::PortIO> ports_;
    uint32_t stallAfter_;
    std::function<uint16_t()> cardBase_;
    bool listOpen_ = false;
    uint32_t entries_ = 0;
    bool stalled_ = false;
    uint8_t stalledStatus_ = 0;
    uint8_t stalledCommand_ = 0;
};

} // namespace

// Entries are independent: a bad one is added to problems and the rest still apply. Empty entries
// are skipped, and a repeated fault keeps its last count.
FaultSettings ParseFaultSettings(const std::string &text, std::vector<std::string> &problems) {
    FaultSettings faults;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma the entry runs to the end of the text, and start then moves past
        // the size and ends the loop. In no-card,short-frame=100 the commas resolve to 7 and 23,
        // the length.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string entry = text.substr(start, comma - start);
        start = comma + 1;
        if (entry.empty())
            continue;
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : entry.substr(equals + 1);
        // A missing or empty value gives no count, so dsp-stall-after alone is reported as a
        // problem.
        const std::optional<uint32_t> count = ParseCount(value);
        // no-card takes no value: no-card=1 is reported, not applied.
        if (name == "no-card" && equals == std::string::npos)
            faults.noCard = true;
        else if (name == "dsp-stall-after" && count)
            faults.dspStallAfter = count;
        else if (name == "short-frame" && count)
            faults.shortFrameWords = count;
        else
            problems.push_back("BRANTIS_SIM_FAULT entry '" + entry +
                               "' is not a known fault; ignored");
    }
    return faults;
}

FaultSettings ReadFaultSettings(std::vector<std::string> &problems) {
    const char *text = std::getenv("BRANTIS_SIM_FAULT");
    return text ? ParseFaultSettings(text, problems) : FaultSettings{};
}

std::unique_ptr<platform::PortIO> WithHostPortFaults(std::unique_ptr<platform::PortIO> ports,
                                                     const FaultSettings &faults,
                                                     std::function<uint16_t()> cardBase) {
    // Tests whether a limit is present, not its value, so a limit of 0 still installs the wrapper.
    // Otherwise the caller gets its own object back and cardBase goes unused.
    if (!faults.dspStallAfter)
        return ports;
    return std::make_unique<StallingHostPort>(std::move(ports), *faults.dspStallAfter,
                                              std::move(cardBase));
}

} // namespace sim
