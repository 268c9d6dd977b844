// Claiming the card: its address checked against the card's own list, the process-wide lock
// that keeps other processes off it, the grant of its sixteen ports, and a first look at the
// bus to tell a card from an empty slot.
#include "BrantisCardClaim.h"

#include "BrantisCode.h"
#include "BrantisExceptions.h"
#include "KevraBrantisCode.h"

#include <CardAddresses.h>
#include <CardLock.h>
#include <PortIO.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace brantis {

namespace {

#ifdef _WIN32
constexpr const char *PortAccessHint = " (user programs reach them on Windows 95, 98 and ME only)";
#else
constexpr const char *PortAccessHint = " (the program needs the CAP_SYS_RAWIO capability)";
#endif

std::unique_ptr<platform::CardLock> HeldLock;
std::optional<uint16_t> ClaimedBase;

std::string Hex(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%03X", address);
    return text;
}

// The exports' codes carry no detail; this line says what the code alone cannot.
[[noreturn]] void Refuse(int32_t code, const std::string &why) {
    std::fprintf(stderr, "KevraBrantis: %s (error %d)\n", why.c_str(), code);
    throw EBrantis(code);
}

std::string ValidAddressList() {
    std::string list;
    for (int32_t address : platform::ValidCardAddresses)
        list += (list.empty() ? "" : ", ") + Hex(static_cast<uint16_t>(address));
    return list;
}

} // namespace

void ClaimCard() {
    ReleaseCard();
    const uint16_t base = CameraSetup.Address;
    // Any other address would make the driver write to whatever sits there on the bus (the
    // interrupt or DMA controller, a serial port): the configuration decides nothing else.
    if (!platform::IsValidCardAddress(base))
        Refuse(c2_addr_out_of_range, "the configured card address " + Hex(base) +
                                         " is not one the Pellix card can be fixed at (" +
                                         ValidAddressList() + ")");

    platform::PortIO &ports = platform::Ports();
    std::unique_ptr<platform::CardLock> lock;
    if (const std::string name = ports.CardLockName(base); !name.empty()) {
        std::string holder;
        try {
            lock = platform::CardLock::TryTake(name, holder);
        } catch (const platform::CardLockError &error) {
            Refuse(ddi_cant_open_driver, error.what());
        }
        if (!lock)
            Refuse(c0_cam_reserved, "the Pellix card at " + Hex(base) + " is in use by " +
                                        (holder.empty() ? "another process" : holder) + " (lock " +
                                        name + ")");
    }
    if (!ports.OpenCardWindow(base))
        Refuse(ddi_cant_open_driver,
               "no access to the I/O ports " + Hex(base) + "-" +
                   Hex(static_cast<uint16_t>(base + platform::CardWindowPorts - 1)) +
                   PortAccessHint);
    // Nothing drives an empty slot of the ISA bus: every register reads all ones there.
    if (PortRead(static_cast<uint16_t>(base + RegFifoStatus)) == FloatingBusByte) {
        ports.CloseCardWindow(base);
        Refuse(ddi_board_not_found, "no Pellix card answers at " + Hex(base));
    }
    HeldLock = std::move(lock);
    ClaimedBase = base;
}

void ReleaseCard() {
    if (ClaimedBase)
        platform::Ports().CloseCardWindow(*ClaimedBase);
    ClaimedBase.reset();
    HeldLock.reset();
}

} // namespace brantis
