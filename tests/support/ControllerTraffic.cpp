// The decoder of recorded controller-link traffic.
#include "ControllerTraffic.h"

#include <algorithm>
#include <array>
#include <ostream>

namespace brantis::testing {

namespace {

// Card register offsets, as the card decodes them.
constexpr uint16_t ControlOffset = 3;
constexpr uint16_t GateOffset = 5;
constexpr uint16_t AdcOffset = 6;
constexpr uint16_t IcrOffset = 8;
constexpr uint16_t CvrOffset = 9;
constexpr uint16_t TxhOffset = 13;
constexpr uint16_t TxlOffset = 15;

constexpr uint8_t BeginListVector = 28;
constexpr uint8_t EndOpcode = 0;
// Commands followed by one data word. A vector left out here would have its data reported as a
// program word.
constexpr std::array<uint8_t, 5> VectorsWithData{18, 19, 20, 26, 27};

// PrintTo shows the number next to this name, so an unknown vector can still be identified.
const char *HostCommandName(uint32_t vector) {
    switch (vector) {
    case 18:
        return "hcPreampOnDelay";
    case 19:
        return "hcShutterOpenDelay";
    case 20:
        return "hcShutterCloseDelay";
    case 21:
        return "hcMppExposureOff";
    case 25:
        return "hcMppClockingOff";
    case 26:
        return "hcParallelDelay";
    case 27:
        return "hcParallelStates";
    case 28:
        return "hcBeginList";
    case 30:
        return "hcRunList";
    default:
        return "hc?";
    }
}

const char *OpcodeName(uint32_t opcode) {
    switch (opcode) {
    case 0:
        return "opEnd";
    case 1:
        return "opRepeat";
    case 2:
        return "opEndRepeat";
    case 3:
        return "opClear";
    case 4:
        return "opExposureCount";
    case 5:
        return "opExpose";
    case 6:
        return "opShutterOpen";
    case 7:
        return "opShutterClose";
    case 10:
        return "opParallelDiscard";
    case 11:
        return "opParallelBin";
    case 12:
        return "opSerialDiscard";
    case 13:
        return "opSerialBinning";
    case 14:
        return "opSerialRead";
    case 15:
        return "opReadoutSpeed";
    case 16:
        return "opPreampOn";
    case 17:
        return "opPreampOff";
    case 23:
        return "opPreflash";
    default:
        return "op?";
    }
}

// Turns port accesses into events, one access at a time and in recorded order, because the meaning
// of a word depends on what came before it. Three transmit bytes make a word; the last host
// command decides whether that word is a list entry, a command's data or part of a program. Call
// Take for each access, then Finish once. Broken words become Malformed events and decoding goes
// on.
class Decoder {
public:
    explicit Decoder(uint16_t basePort) : base_(basePort) {}

    void Take(const PortAccess &access) {
        // The subtraction wraps in 16 bits: port 0x21F with base 0x220 gives offset 0xFFFF, so a
        // write below the card ends up as OtherWrite.
        const auto offset = static_cast<uint16_t>(access.Port - base_);
        const bool isWrite = access.Kind == PortAccessKind::Write;
        // Inside a word the one access allowed is a write to the next byte register: with one byte
        // pending, offset 14. Even a read breaks the word.
        if (!pendingBytes_.empty() && !(isWrite && offset == TxhOffset + pendingBytes_.size())) {
            Emit({TrafficKind::Malformed, offset, access.Value});
            // The partial word is dropped, but the access that broke it still counts: a high byte
            // starts a new word below, and a control write gives its own event.
            pendingBytes_.clear();
            // A middle or low byte that broke a word is reported once, above.
            if (isWrite && offset > TxhOffset && offset <= TxlOffset)
                return;
        }
        // Reads produce no event of their own; they matter only when they interrupt a word.
        if (!isWrite)
            return;
        const auto byte = static_cast<uint8_t>(access.Value);
        if (offset >= TxhOffset && offset <= TxlOffset) {
            // Reached with a mismatch only when nothing is pending, as when a middle or low byte
            // comes without a high byte.
            if (offset != TxhOffset + pendingBytes_.size()) {
                Emit({TrafficKind::Malformed, offset, byte});
                return;
            }
            pendingBytes_.push_back(byte);
            if (pendingBytes_.size() == 3)
                TakeWord();
            return;
        }
        switch (offset) {
        case CvrOffset:
            TakeHostCommand(byte);
            break;
        case ControlOffset:
            Emit(ControlWrite(byte));
            break;
        case GateOffset:
            Emit(GateWrite(byte));
            break;
        case AdcOffset:
            Emit(AdcWrite(byte));
            break;
        case IcrOffset:
            Emit(IcrWrite(byte));
            break;
        default:
            Emit({TrafficKind::OtherWrite, offset, byte});
            break;
        }
    }

    std::vector<TrafficEvent> Finish() {
        // Names the offset of the byte that never came: with two bytes pending, 15.
        if (!pendingBytes_.empty())
            Emit({TrafficKind::Malformed, static_cast<uint32_t>(TxhOffset + pendingBytes_.size()),
                  0});
        // Moves the events out, which is why Finish ends the decoder's use.
        return std::move(events_);
    }

private:
    void Emit(TrafficEvent event) { events_.push_back(event); }

    void TakeHostCommand(uint8_t byte) {
        // Bit 7 marks a command. Without it the byte is reported and the list and data states stay
        // as they were.
        if ((byte & 0x80) == 0) {
            Emit({TrafficKind::Malformed, CvrOffset, byte});
            return;
        }
        // 0x9C gives vector 28, which opens a list; 0x92 gives 18, which expects a data word.
        const uint8_t vector = byte & 0x7F;
        Emit(Hc(vector));
        // Both flags are set anew for each command, so a new command ends an unfinished list and
        // cancels data that never arrived.
        inList_ = vector == BeginListVector;
        dataExpected_ = std::find(VectorsWithData.begin(), VectorsWithData.end(), vector) !=
                        VectorsWithData.end();
    }

    void TakeWord() {
        const uint32_t word =
            uint32_t{pendingBytes_[0]} << 16 | uint32_t{pendingBytes_[1]} << 8 | pendingBytes_[2];
        // Cleared before the word is sorted, so the next transmit byte starts a fresh word in
        // every branch.
        pendingBytes_.clear();
        if (inList_) {
            // The opcode is the low byte, the parameter the 16 bits above it: 0x000A03 is opcode 3
            // with parameter 10.
            const uint8_t opcode = word & 0xFF;
            Emit(Entry(opcode, static_cast<uint16_t>(word >> 8)));
            // The end opcode is itself reported as an entry; words after it no longer belong to
            // the list.
            inList_ = opcode != EndOpcode;
        } else if (dataExpected_) {
            Emit(Data(word));
            // A command takes one data word; a second one counts as a program word.
            dataExpected_ = false;
        } else {
            Emit(ProgramWord(word));
        }
    }

    uint16_t base_;
    // Holds at most two bytes between calls. Its size also tells which byte register must come
    // next.
    std::vector<uint8_t> pendingBytes_;
    // Never true together with dataExpected_, because the vector that opens a list is not among
    // those with data.
    bool inList_ = false;
    bool dataExpected_ = false;
    std::vector<TrafficEvent> events_;
};

} // namespace

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages. The
// stream keeps its number base, so each hexadecimal value is followed by a return to decimal.
void PrintTo(const TrafficEvent &event, std::ostream *out) {
    switch (event.Kind) {
    case TrafficKind::HostCommand:
        *out << "Hc(" << event.Value << " " << HostCommandName(event.Value) << ")";
        return;
    case TrafficKind::DataWord:
        *out << "Data(" << event.Value << ")";
        return;
    case TrafficKind::ListEntry:
        *out << "Entry(" << OpcodeName(event.Value) << ", " << event.Parameter << ")";
        return;
    case TrafficKind::ProgramWord:
        *out << "ProgramWord(0x" << std::hex << event.Value << std::dec << ")";
        return;
    case TrafficKind::Control:
        *out << "ControlWrite(0x" << std::hex << event.Value << std::dec << ")";
        return;
    case TrafficKind::Gate:
        *out << "GateWrite(0x" << std::hex << event.Value << std::dec << ")";
        return;
    case TrafficKind::Adc:
        *out << "AdcWrite(0x" << std::hex << event.Value << std::dec << ")";
        return;
    case TrafficKind::Icr:
        *out << "IcrWrite(0x" << std::hex << event.Value << std::dec << ")";
        return;
    case TrafficKind::OtherWrite:
        *out << "OtherWrite(offset " << event.Value << ", 0x" << std::hex << event.Parameter
             << std::dec << ")";
        return;
    case TrafficKind::Malformed:
        *out << "Malformed(offset " << event.Value << ", 0x" << std::hex << event.Parameter
             << std::dec << ")";
        return;
    }
}

// Each call starts with a fresh decoder, so a recording has to include the command that opens a
// list; otherwise its entries decode as program words. A recording cut inside a word ends with a
// Malformed event.
std::vector<TrafficEvent> DecodeControllerTraffic(const std::vector<PortAccess> &accesses,
                                                  uint16_t basePort) {
    Decoder decoder(basePort);
    for (const PortAccess &access : accesses)
        decoder.Take(access);
    return decoder.Finish();
}

// Keeps the order and any repeats, so sequences can be compared directly. An empty set of kinds
// selects nothing.
std::vector<TrafficEvent> OfKinds(const std::vector<TrafficEvent> &events,
                                  std::initializer_list<TrafficKind> kinds) {
    std::vector<TrafficEvent> selected;
    for (const TrafficEvent &event : events)
        if (std::find(kinds.begin(), kinds.end(), event.Kind) != kinds.end())
            selected.push_back(event);
    return selected;
}

} // namespace brantis::testing
