// Turns the recorded port writes of the controller link back into what they mean to the
// card and its DSP: host commands, data words, command-list entries, program words and
// register writes, so that a test can state an expected list the way the protocol reads.
//
//     auto events = DecodeControllerTraffic(ports.Accesses(), 0x220);
//     EXPECT_THAT(OfKinds(events, {TrafficKind::HostCommand, TrafficKind::ListEntry}),
//                 ElementsAre(Hc(28), Entry(4, 100), ..., Entry(0), Hc(30)));
//
// Words are classified by where they stand: between host command 28 and the entry with
// opcode 0 they are list entries (parameter in bits 23..8, opcode in bits 7..0); right after
// a host command that takes a data word (18, 19, 20, 26, 27) a data word; anywhere else a
// program word. A word whose three bytes are not written TXH, TXM, TXL with no other port
// access in between, and a CVR write without bit 7, decode as Malformed.
#pragma once

#include "RecordingPorts.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <vector>

namespace brantis::testing {

enum class TrafficKind {
    HostCommand, // Value: vector
    DataWord,    // Value: the 24-bit word
    ListEntry,   // Value: opcode, Parameter: 16-bit parameter
    ProgramWord, // Value: the 24-bit word
    Control,     // Value: byte written to the control register
    Gate,        // Value: byte written to the gate register
    Adc,         // Value: byte written to the ADC register
    Icr,         // Value: byte written to ICR
    OtherWrite,  // Value: offset from the base port (modulo 65536), Parameter: byte
    Malformed,   // Value: offset of the access that broke the rule, Parameter: byte if any
};

struct TrafficEvent {
    TrafficKind Kind;
    uint32_t Value;
    uint32_t Parameter;

    bool operator==(const TrafficEvent &) const = default;
};

void PrintTo(const TrafficEvent &event, std::ostream *out);

inline TrafficEvent Hc(uint8_t vector) {
    return {TrafficKind::HostCommand, vector, 0};
}
inline TrafficEvent Data(uint32_t word) {
    return {TrafficKind::DataWord, word, 0};
}
inline TrafficEvent Entry(uint8_t opcode, uint16_t parameter = 0) {
    return {TrafficKind::ListEntry, opcode, parameter};
}
inline TrafficEvent ProgramWord(uint32_t word) {
    return {TrafficKind::ProgramWord, word, 0};
}
inline TrafficEvent ControlWrite(uint8_t value) {
    return {TrafficKind::Control, value, 0};
}
inline TrafficEvent GateWrite(uint8_t value) {
    return {TrafficKind::Gate, value, 0};
}
inline TrafficEvent AdcWrite(uint8_t value) {
    return {TrafficKind::Adc, value, 0};
}
inline TrafficEvent IcrWrite(uint8_t value) {
    return {TrafficKind::Icr, value, 0};
}

std::vector<TrafficEvent> DecodeControllerTraffic(const std::vector<PortAccess> &accesses,
                                                  uint16_t basePort);

// The events of the given kinds, in order.
std::vector<TrafficEvent> OfKinds(const std::vector<TrafficEvent> &events,
                                  std::initializer_list<TrafficKind> kinds);

} // namespace brantis::testing
