// The card search and address programming, port by port on the recording fake port layer.
#include "BrantisConfigExceptions.h"
#include "BrantisConfigSystem.h"
#include "BrantisConfigUtils.h"
#include "ConfigurationKey.h"
#include "MemoryRegistry.h"
#include "RecordingPorts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using brantis::testing::PortAccess;
using brantis::testing::PortAccessKind;
using brantis::testing::Read;
using brantis::testing::RecordingPorts;
using brantis::testing::ScopedPortLayer;
using brantis::testing::Write;
using ::testing::ElementsAreArray;

// DetectCard reports a missing card by returning false, while both fix methods throw with this
// text.
const char *const NotFound =
    "Pellix card was not found! The interface card may not be in auto-address mode.";

// A card in auto-address mode: its sixteen ports read 0x5A and 0xA5 by turns.
void AnswerAt(RecordingPorts &ports, uint16_t base) {
    // Even offsets read 0x5A and odd ones 0xA5, so the base gives 0x5A and the last port, base +
    // 15, gives 0xA5.
    for (uint16_t offset = 0; offset < 16; ++offset)
        ports.SetSteadyValue(static_cast<uint16_t>(base + offset), offset % 2 ? 0xA5 : 0x5A);
}

// Keeps the writes in their order and drops the reads, so that a programming sequence can be
// compared without the search that ran before it.
std::vector<PortAccess> Writes(const RecordingPorts &ports) {
    std::vector<PortAccess> writes;
    for (const PortAccess &access : ports.Accesses())
        if (access.Kind == PortAccessKind::Write)
            writes.push_back(access);
    return writes;
}

// The programming sequence for a card at `base` taking the address code bits given.
std::vector<PortAccess> Sequence(uint16_t base, std::initializer_list<uint8_t> addressBits) {
    // Five code bits make ten writes: one to base + 3, five bits and three trailers to base + 7,
    // and a closing 0 to base + 3. The order counts, as the tests compare element by element.
    std::vector<PortAccess> writes{Write(base + 3, 0x10)};
    for (uint8_t bit : addressBits)
        writes.push_back(Write(base + 7, bit));
    for (uint8_t trailer : {1, 0, 0})
        writes.push_back(Write(base + 7, trailer));
    writes.push_back(Write(base + 3, 0));
    return writes;
}

class CardAddress : public ::testing::Test {
protected:
    // SetDefaults leaves the address at 0x220, which the tests below rely on when they check that
    // a failed call changed nothing.
    CardAddress() {
        Config.SetKey(platform::ConfigurationKeyPath);
        Config.SetDefaults();
    }

    // Members are initialised in the order they are declared, so Ports has to stand before Use and
    // Store before Config, which take them as arguments.
    RecordingPorts Ports;
    ScopedPortLayer Use{Ports};
    MemoryRegistryStore Store;
    TBrantisConfig Config{Store.Opener(), TRegistryWriteMode::Transactional};
};

struct SearchCase {
    const char *Name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the ports passed in.
    void (*Arrange)(RecordingPorts &);
    uint16_t Found;
    uint16_t HighestPortRead;
};
// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const SearchCase &c, std::ostream *out) {
    *out << c.Name;
}

// Without a card the highest port read is 0x3F0, the last base itself: the rest of a window is
// read only once its base has answered 0x5A.
const SearchCase SearchCases[] = {
    {"no card", [](RecordingPorts &) {}, 0, 0x3F0},
    {"card at the first base", [](RecordingPorts &p) { AnswerAt(p, 0x200); }, 0x200, 0x20F},
    {"card at the last base", [](RecordingPorts &p) { AnswerAt(p, 0x3F0); }, 0x3F0, 0x3FF},
    {"all 0x5A but 0xA5 at the last port",
     [](RecordingPorts &p) {
         // Fills 0x220 to 0x22E, odd offsets included. The search still accepts the window, so the
         // values need not alternate.
         for (uint16_t port = 0x220; port < 0x22F; ++port)
             p.SetSteadyValue(port, 0x5A);
         p.SetSteadyValue(0x22F, 0xA5);
     },
     0x220, 0x22F},
    {"signature broken at the last port, a card further up",
     [](RecordingPorts &p) {
         AnswerAt(p, 0x220);
         // Has to follow AnswerAt, which would set the last port back to 0xA5.
         p.SetSteadyValue(0x22F, 0xFF);
         AnswerAt(p, 0x330);
     },
     0x330, 0x33F},
    {"two windows answer: the lower one",
     [](RecordingPorts &p) {
         // The higher card is set up first, so the result cannot come from the order of the setup.
         AnswerAt(p, 0x340);
         AnswerAt(p, 0x250);
     },
     0x250, 0x25F},
    {"first read of a base is ignored",
     [](RecordingPorts &p) {
         AnswerAt(p, 0x290);
         // Queued values are read before the steady one: the first read gives 0x00, the second the
         // steady 0x5A.
         p.QueueReads(0x290, {0x00});
     },
     0x290, 0x29F},
    {"second read of a base decides",
     [](RecordingPorts &p) {
         AnswerAt(p, 0x290);
         // Here the second read gives 0x00, so 0x290 is passed over although its steady values are
         // a whole signature.
         p.QueueReads(0x290, {0x5A, 0x00});
         AnswerAt(p, 0x2A0);
     },
     0x2A0, 0x2AF},
};

// WithParamInterface adds the parameter alone, since CardAddress already derives from Test.
class CardSearch : public CardAddress, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(CardSearch, FindsTheLowestWholeWindowAndReadsNothingAbove) {
    GetParam().Arrange(Ports);
    EXPECT_EQ(FindAutoAddressedCard(), GetParam().Found);
    EXPECT_TRUE(Writes(Ports).empty());
    uint16_t highest = 0;
    for (const PortAccess &access : Ports.Accesses())
        highest = std::max(highest, access.Port);
    EXPECT_EQ(highest, GetParam().HighestPortRead);
}
INSTANTIATE_TEST_SUITE_P(Windows, CardSearch, ::testing::ValuesIn(SearchCases),
                         [](const auto &test) {
                             // Test names may hold only letters, digits and underscores, so the
                             // spaces and colons become underscores.
                             std::string name = test.param.Name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(CardAddress, SearchReadsEachBaseTwiceThenTheWholeWindow) {
    AnswerAt(Ports, 0x210);
    Ports.SetSteadyValue(0x205, 0x5A); // a stray 0x5A inside another window changes nothing
    ASSERT_EQ(FindAutoAddressedCard(), 0x210);
    // The base of the window found is read three times: twice as a probe, then again as offset 0
    // of the full check.
    std::vector<PortAccess> expected{Read(0x200, 0xFF), Read(0x200, 0xFF), Read(0x210, 0x5A),
                                     Read(0x210, 0x5A), Read(0x210, 0x5A)};
    for (uint16_t offset = 1; offset < 16; ++offset)
        expected.push_back(Read(0x210 + offset, offset % 2 ? 0xA5 : 0x5A));
    EXPECT_THAT(Ports.Accesses(), ElementsAreArray(expected));
}

TEST_F(CardAddress, SearchStopsAtTheFirstPortWithoutTheSignature) {
    AnswerAt(Ports, 0x200);
    Ports.SetSteadyValue(0x204, 0x00);
    FindAutoAddressedCard();
    auto accesses = Ports.AccessesTo(0x205);
    EXPECT_TRUE(accesses.empty());
    EXPECT_EQ(Ports.AccessesTo(0x204).size(), 1u);
    // Guards the indexing below. Accesses 0 and 1 probe the base, 2 to 5 check 0x200 to 0x203, and
    // 6 is the failing port.
    ASSERT_GT(Ports.Accesses().size(), 7u);
    EXPECT_EQ(Ports.Accesses()[6], Read(0x204, 0x00)); // then straight on to 0x210
    EXPECT_EQ(Ports.Accesses()[7].Port, 0x210);
}

TEST_F(CardAddress, DetectCardTakesTheBaseFound) {
    AnswerAt(Ports, 0x330);
    EXPECT_TRUE(Config.DetectCard());
    EXPECT_EQ(Config.GetAddress(), 0x330);
    EXPECT_TRUE(Writes(Ports).empty());
}

TEST_F(CardAddress, WithoutACardNothingIsWrittenAndAddressStays) {
    EXPECT_FALSE(Config.DetectCard());
    EXPECT_EQ(Config.GetAddress(), 0x220);
    // The unary plus turns each lambda into a function pointer, giving both the one type that the
    // braced list needs.
    for (auto fix : {+[](TBrantisConfig &c) { c.FixAddressAuto(); },
                     +[](TBrantisConfig &c) { c.FixAddressManual(0x340); }}) {
        try {
            fix(Config);
            ADD_FAILURE() << "no error";
        } catch (const EBrantisConfig &error) {
            EXPECT_STREQ(error.what(), NotFound);
        }
    }
    EXPECT_TRUE(Writes(Ports).empty());
    EXPECT_EQ(Config.GetAddress(), 0x220);
}

TEST_F(CardAddress, ManualFixProgramsTheNewAddress) {
    AnswerAt(Ports, 0x220);
    Config.FixAddressManual(0x340);
    // code 0x14, least significant bit first
    EXPECT_THAT(Writes(Ports), ElementsAreArray(Sequence(0x220, {0, 0, 1, 0, 1})));
    EXPECT_EQ(Config.GetAddress(), 0x340);
}

TEST_F(CardAddress, AutoFixProgramsTheBaseFound) {
    AnswerAt(Ports, 0x220);
    Config.FixAddressAuto();
    EXPECT_THAT(Writes(Ports), ElementsAreArray(Sequence(0x220, {0, 1, 0, 0, 0}))); // code 0x02
    EXPECT_EQ(Config.GetAddress(), 0x220);

    Ports.ClearAccesses();
    // 0x210 lies below 0x220, so the search now takes this window.
    AnswerAt(Ports, 0x210);
    Config.FixAddressManual(0x2A0);
    EXPECT_THAT(Writes(Ports), ElementsAreArray(Sequence(0x210, {0, 1, 0, 1, 0}))); // code 0x0A
}

TEST_F(CardAddress, AutoFixRefusesABaseThatIsNoValidAddress) {
    AnswerAt(Ports, 0x300);
    try {
        Config.FixAddressAuto();
        ADD_FAILURE() << "no error";
    } catch (const EBrantisConfig &error) {
        EXPECT_STREQ(error.what(),
                     "The Pellix card was found at port address 0x0300, which is not a valid "
                     "card address. Use Method 2 to choose a valid address.");
    }
    EXPECT_TRUE(Writes(Ports).empty());
    EXPECT_EQ(Config.GetAddress(), 0x220);

    // Method 2 still programs it, to an address that survives a reload.
    Config.FixAddressManual(0x350);
    EXPECT_THAT(Writes(Ports), ElementsAreArray(Sequence(0x300, {1, 0, 1, 0, 1}))); // 0x15
}

TEST_F(CardAddress, FixAddressAtProgramsWithoutSearching) {
    // Compares all accesses, not just the writes, so a single read would fail the test. No card is
    // set up, and none is looked for.
    Config.FixAddressAt(0x3F0, 0x250);
    EXPECT_THAT(Ports.Accesses(), ElementsAreArray(Sequence(0x3F0, {1, 0, 1, 0, 0}))); // 0x05
    EXPECT_EQ(Config.GetAddress(), 0x250);
}

TEST_F(CardAddress, CheckAddressAcceptsOnlyTheTwelveValidAddresses) {
    for (int32_t address : ValidCardAddresses)
        EXPECT_NO_THROW(Config.CheckAddress(address)) << address;
    // 0x200 and 0x3F0 are bases the search visits but not valid addresses. 0x10220 would become
    // 0x220 if cut to 16 bits, so the check has to see the full value.
    for (int32_t address : {0x270, 0x300, 0, -1, 0x221, 0x200, 0x3F0, 0x10220}) {
        try {
            Config.CheckAddress(address);
            ADD_FAILURE() << address;
        } catch (const EBrantisConfig &error) {
            EXPECT_STREQ(error.what(), "The Pellix card address is invalid.");
        }
    }
}

// The card keeps its new address; the configuration only gets it when it is saved.
TEST_F(CardAddress, FixingWithoutSavingLeavesTheStoredAddress) {
    Config.SaveToRegistry();
    AnswerAt(Ports, 0x220);
    Config.FixAddressManual(0x340);
    // A second configuration on the same store sees only what was saved: 0x220 until the second
    // save, then 0x340.
    TBrantisConfig reloaded(Store.Opener(), TRegistryWriteMode::Transactional);
    reloaded.SetKey(Config.GetKey());
    reloaded.LoadFromRegistry();
    EXPECT_EQ(reloaded.GetAddress(), 0x220);
    Config.SaveToRegistry();
    reloaded.LoadFromRegistry();
    EXPECT_EQ(reloaded.GetAddress(), 0x340);
}

} // namespace
