// The card search and address programming against simulated Pellix cards on an ISA bus:
// the card found is the one that takes the new address at the next power cycle.
#include "BrantisConfigExceptions.h"
#include "BrantisConfigSystem.h"
#include "BrantisConfigUtils.h"
#include "PellixCard.h"
#include "PortIO.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// Nothing behind the cable: the DSP plays no part in addressing.
class NoUnit final : public sim::CardCable {
public:
    uint8_t HostRead(unsigned) override { return 0; }
    void HostWrite(unsigned, uint8_t) override {}
    void SetDspReset(bool) override {}
};

// An ISA bus with any number of cards; a port that no card decodes reads 0xFF. Single ports
// can be made to read a fixed value, as a conflicting device would.
class IsaBus final : public platform::PortIO {
public:
    IsaBus() { platform::SetPorts(this); }
    ~IsaBus() override { platform::SetPorts(nullptr); }

    sim::PellixCard &AddAutoAddressedCard(uint16_t base) {
        sim::CardState state;
        state.mode = sim::AddressMode::Auto;
        state.address = base;
        Cards.push_back(std::make_unique<sim::PellixCard>(Cable, state));
        return *Cards.back();
    }
    void Override(uint16_t port, uint8_t value) { Overrides[port] = value; }

    uint8_t ReadByte(uint16_t port) override {
        ReadPorts.push_back(port);
        if (auto it = Overrides.find(port); it != Overrides.end())
            return it->second;
        sim::PellixCard *card = CardAt(port);
        return card ? card->Read(port) : 0xFF;
    }
    void WriteByte(uint16_t port, uint8_t value) override {
        if (sim::PellixCard *card = CardAt(port))
            card->Write(port, value);
    }
    void ReadWords(uint16_t, void *, uint32_t) override { ADD_FAILURE() << "no word reads"; }

    std::vector<uint16_t> ReadPorts;

private:
    sim::PellixCard *CardAt(uint16_t port) {
        for (auto &card : Cards)
            if (card->Decodes(port))
                return card.get();
        return nullptr;
    }
    NoUnit Cable;
    std::vector<std::unique_ptr<sim::PellixCard>> Cards;
    std::map<uint16_t, uint8_t> Overrides;
};

TEST(CardSimulation, TwoCardsAnsweringTheLowerIsFoundAndProgrammed) {
    IsaBus bus;
    sim::PellixCard &upper = bus.AddAutoAddressedCard(0x340);
    sim::PellixCard &lower = bus.AddAutoAddressedCard(0x230);
    EXPECT_EQ(FindAutoAddressedCard(), 0x230);
    EXPECT_LE(*std::max_element(bus.ReadPorts.begin(), bus.ReadPorts.end()), 0x23F);

    TBrantisConfig config;
    config.FixAddressManual(0x2A0);
    EXPECT_EQ(config.GetAddress(), 0x2A0);
    EXPECT_EQ(lower.State().programmedAddress, std::optional<uint16_t>(0x2A0));
    EXPECT_EQ(upper.State().programmedAddress, std::nullopt);
    lower.PowerCycle();
    EXPECT_EQ(lower.State().mode, sim::AddressMode::Fixed);
    EXPECT_EQ(lower.State().address, 0x2A0);
}

TEST(CardSimulation, SignatureBrokenAtTheLastPortIsPassedOver) {
    IsaBus bus;
    sim::PellixCard &broken = bus.AddAutoAddressedCard(0x220);
    bus.Override(0x22F, 0xFF);
    sim::PellixCard &whole = bus.AddAutoAddressedCard(0x260);
    EXPECT_EQ(FindAutoAddressedCard(), 0x260);

    TBrantisConfig config;
    config.FixAddressAuto();
    EXPECT_EQ(config.GetAddress(), 0x260);
    EXPECT_EQ(whole.State().programmedAddress, std::optional<uint16_t>(0x260));
    EXPECT_EQ(broken.State().programmedAddress, std::nullopt);
}

TEST(CardSimulation, EveryValidAddressIsTakenAfterThePowerCycle) {
    for (int32_t address : ValidCardAddresses) {
        SCOPED_TRACE(address);
        IsaBus bus;
        sim::PellixCard &card = bus.AddAutoAddressedCard(0x3F0);
        TBrantisConfig config;
        config.FixAddressManual(address);
        card.PowerCycle();
        EXPECT_EQ(card.State().mode, sim::AddressMode::Fixed);
        EXPECT_EQ(card.State().address, address);
    }
}

TEST(CardSimulation, NoCardInAutoAddressMode) {
    IsaBus bus;
    TBrantisConfig config;
    EXPECT_FALSE(config.DetectCard());
    EXPECT_THROW(config.FixAddressAuto(), EBrantisConfig);
    EXPECT_EQ(bus.ReadPorts.size(), 2u * 32u * 2u); // two searches, two reads of each base
}

} // namespace
