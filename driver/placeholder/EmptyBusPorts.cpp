// Stand-in port layer of the simulator variant until the simulated unit exists: an empty
// ISA bus, where every read gives 0xFF and writes go nowhere.
#include "PortIO.h"

#include <cstring>

namespace {
class EmptyBusPorts final : public platform::PortIO {
public:
    uint8_t ReadByte(uint16_t) override { return 0xFF; }
    void WriteByte(uint16_t, uint8_t) override {}
    void ReadWords(uint16_t, void *destination, uint32_t count) override {
        std::memset(destination, 0xFF, static_cast<size_t>(count) * 2);
    }
};
} // namespace

std::unique_ptr<platform::PortIO> platform::CreateDefaultPorts() {
    return std::make_unique<EmptyBusPorts>();
}
