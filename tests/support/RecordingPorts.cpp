// The recording, scriptable fake port layer of the tests.
#include "RecordingPorts.h"

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

namespace brantis::testing {

// Scripts are kept per port and consulted on each access, and every access passes through Record,
// which also enforces the access limit. A byte read settles its value first and is recorded
// afterwards; byte writes and block reads are recorded first and take effect afterwards.
// ScopedPortLayer makes such an object the process's port layer, which is how code under test
// reaches it.
void PrintTo(const PortAccess &access, std::ostream *out) {
    // Indexed by the enum's value, so the order must follow PortAccessKind and a new kind needs a
    // name here.
    static constexpr const char *KindNames[] = {"Read", "Write", "ReadWords"};
    *out << KindNames[static_cast<int>(access.Kind)] << "(0x" << std::hex << access.Port << ", 0x"
         << access.Value << std::dec << ")";
}

void RecordingPorts::QueueReads(uint16_t port, std::initializer_list<uint8_t> bytes) {
    QueueReads(port, std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

void RecordingPorts::QueueReads(uint16_t port, std::span<const uint8_t> bytes) {
    auto &queue = scripts_[port].Queued;
    queue.insert(queue.end(), bytes.begin(), bytes.end());
}

void RecordingPorts::SetReadHandler(uint16_t port, std::function<uint8_t()> handler) {
    scripts_[port].ReadHandler = std::move(handler);
}

void RecordingPorts::Latch(uint16_t port, uint8_t initial) {
    scripts_[port].Latched = initial;
}

void RecordingPorts::SetSteadyValue(uint16_t port, uint8_t value) {
    scripts_[port].Steady = value;
}

void RecordingPorts::SetWriteHandler(uint16_t port, std::function<void(uint8_t)> handler) {
    scripts_[port].WriteHandler = std::move(handler);
}

void RecordingPorts::PushWords(uint16_t port, std::span<const uint16_t> words) {
    auto &fifo = scripts_[port].Words;
    fifo.insert(fifo.end(), words.begin(), words.end());
}

size_t RecordingPorts::WordsWaiting(uint16_t port) const {
    // Looked up with find, as operator[] would insert a script and cannot be used in a const
    // method.
    const auto found = scripts_.find(port);
    return found == scripts_.end() ? 0 : found->second.Words.size();
}

std::vector<PortAccess> RecordingPorts::AccessesTo(uint16_t port) const {
    std::vector<PortAccess> selected;
    for (const PortAccess &access : accesses_)
        if (access.Port == port)
            selected.push_back(access);
    return selected;
}

size_t RecordingPorts::CountOf(PortAccessKind kind, uint16_t port) const {
    size_t count = 0;
    for (const PortAccess &access : accesses_)
        count += access.Kind == kind && access.Port == port;
    return count;
}

void RecordingPorts::Record(PortAccessKind kind, uint16_t port, uint32_t value) {
    // Counted apart from accesses_, so ClearAccesses does not restart the limit. With a limit of
    // 100, the 101st access throws and is not recorded.
    if (++accessCount_ > accessLimit_)
        throw std::runtime_error("RecordingPorts: access limit of " + std::to_string(accessLimit_) +
                                 " passed; the code under test does not stop polling");
    accesses_.push_back({kind, port, value});
}

uint8_t RecordingPorts::ReadByte(uint16_t port) {
    uint8_t value = defaultRead_;
    auto found = scripts_.find(port);
    if (found != scripts_.end()) {
        PortScript &script = found->second;
        if (!script.Queued.empty()) {
            value = script.Queued.front();
            script.Queued.pop_front();
        } else if (script.ReadHandler) {
            // Copied: the handler may script this very port and so rehash the map.
            const auto handler = script.ReadHandler;
            value = handler();
        } else if (script.Latched) {
            value = *script.Latched;
        } else if (script.Steady) {
            value = *script.Steady;
        }
    }
    // Comes last because the value is known only now. Accesses appear in order of completion, and
    // a read whose handler throws leaves no record.
    Record(PortAccessKind::Read, port, value);
    return value;
}

void RecordingPorts::WriteByte(uint16_t port, uint8_t value) {
    Record(PortAccessKind::Write, port, value);
    auto found = scripts_.find(port);
    if (found == scripts_.end())
        return;
    // Only a port set up with Latch remembers writes; on others a write does not change what reads
    // return.
    if (found->second.Latched)
        found->second.Latched = value;
    if (found->second.WriteHandler) {
        // Called through a copy so that the handler may replace or remove itself without
        // destroying the function that is running.
        const auto handler = found->second.WriteHandler;
        handler(value);
    }
}

void RecordingPorts::ReadWords(uint16_t port, void *destination, uint32_t count) {
    // The whole run is one record and counts once towards the limit, whatever the number of words.
    Record(PortAccessKind::ReadWords, port, count);
    auto &fifo = scripts_[port].Words;
    auto *out = static_cast<uint8_t *>(destination);
    for (uint32_t i = 0; i < count; ++i) {
        // Each word missing from the FIFO is filled in and counted separately, so the destination
        // always receives count words.
        uint16_t word = underrunWord_;
        if (fifo.empty()) {
            ++underruns_;
        } else {
            word = fifo.front();
            fifo.pop_front();
        }
        // memcpy because the destination need not be aligned for 16-bit access; the index is
        // widened so that doubling it cannot overflow 32 bits.
        std::memcpy(out + 2 * static_cast<size_t>(i), &word, 2);
    }
}

ScopedPortLayer::ScopedPortLayer(platform::PortIO &ports) {
    platform::SetPorts(&ports);
}

ScopedPortLayer::~ScopedPortLayer() {
    // Null restores the process default, not a layer that was in place before, so guards do not
    // nest.
    platform::SetPorts(nullptr);
}

} // namespace brantis::testing
