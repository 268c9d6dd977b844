// The hardware port layer on the NT family (Wine is one): the system refuses every port
// window, and the card reads as an empty bus without the process ever executing IN or OUT.
#include "HardwarePorts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

namespace platform {
namespace {

bool IsNtFamily() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

TEST(WindowsPortsTest, TheNtFamilyGrantsNoPortWindow) {
    ASSERT_TRUE(IsNtFamily()) << "these tests expect a system of the NT family";
    const PortInstructions system = SystemPortInstructions();
    for (const unsigned long base : {0x100ul, 0x220ul, 0x3F0ul, 0xFFF0ul}) {
        EXPECT_NE(system.grantAccess(base, 16, 1), 0) << "window at 0x" << std::hex << base;
    }
}

// Any IN or OUT here would end the process with a privileged-instruction fault.
TEST(WindowsPortsTest, TheCardReadsAsAnEmptyBus) {
    HardwarePorts ports;
    EXPECT_EQ(ports.ReadByte(0x220), 0xFF);
    EXPECT_EQ(ports.ReadByte(0x22F), 0xFF);
    ports.WriteByte(0x220, 0x5A);
    EXPECT_EQ(ports.ReadByte(0x220), 0xFF);

    std::vector<uint16_t> words(37, 0x1234);
    ports.ReadWords(0x228, words.data(), 36); // the last word stays as it was
    for (size_t i = 0; i < 36; ++i) {
        EXPECT_EQ(words[i], 0xFFFF) << "word " << i;
    }
    EXPECT_EQ(words[36], 0x1234);
}

} // namespace
} // namespace platform
