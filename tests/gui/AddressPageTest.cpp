// The address page on a fake card: the test, method 1 and method 2 with their exact texts,
// the port writes of each method, and what OK or Cancel does with the address.
#include "GuiTestSupport.h"

#include "BrantisConfigInterfaces.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

using AddressPageTest = GuiTest;
using PortWrites = std::vector<std::pair<uint16_t, uint8_t>>;

// The three rows without a card expect this text, whichever button was clicked.
const char *const NotFound =
    "Pellix card was not found! The interface card may not be in auto-address mode.";

// The programming sequence for a card answering at `base`: the five address bits of
// `address`, least significant first, then 1, 0, 0, between the start and end writes.
PortWrites Programming(uint16_t base, uint16_t address) {
    PortWrites writes{{uint16_t(base + 3), 0x10}};
    // The mask keeps bits 4 to 8 of the address and drops the 0x200 bit. For 0x350 the shift gives
    // 0x35 and the mask 0x15, sent as 1, 0, 1, 0, 1.
    const unsigned code = (address >> 4) & 0x1F;
    for (int bit = 0; bit < 5; ++bit)
        writes.emplace_back(base + 7, (code >> bit) & 1);
    for (uint8_t tail : {1, 0, 0})
        writes.emplace_back(base + 7, tail);
    writes.emplace_back(base + 3, 0);
    return writes;
}

// One click on a fresh window and what it must leave behind. An empty label also marks the row as
// a failure, from which the test derives the expected kind of message.
struct AddressCase {
    const char *name;
    uint16_t cardBase; // 0: no card in auto-address mode
    const char *button;
    const char *chosen; // AddressCombo entry for method 2
    const char *message;
    const char *label;   // AddressLabel afterwards
    int32_t address;     // the configuration's address afterwards
    uint16_t programmed; // address sent to the card, 0 when nothing is written
};

TEST_F(AddressPageTest, EachButtonReportsWhatTheCardDid) {
    // No row presses OK, so the failing rows expect the address the configuration starts with,
    // 0x220. A card at 0x300 is reported by the test, refused by method 1 without a port write,
    // and reprogrammed by method 2.
    const AddressCase cases[] = {
        {"test, no card", 0, "AutoTestBtn", nullptr, NotFound, "", 0x220, 0},
        {"method 1, no card", 0, "Method1SetBtn", nullptr, NotFound, "", 0x220, 0},
        {"method 2, no card", 0, "Method2SetBtn", "0x0350", NotFound, "", 0x220, 0},
        {"test, card at 0x300", 0x300, "AutoTestBtn", nullptr,
         "Pellix successfully detected at port address 0x0300 (0768).",
         "Current Pellix address: 0x0300 (0768)", 0x300, 0},
        {"test, card at 0x2A0", 0x2A0, "AutoTestBtn", nullptr,
         "Pellix successfully detected at port address 0x02A0 (0672).",
         "Current Pellix address: 0x02A0 (0672)", 0x2A0, 0},
        {"method 1, card at 0x220", 0x220, "Method1SetBtn", nullptr,
         "Pellix was successfully fixed at port address 0x0220 (0544).\nCycle power to the "
         "computer for the change to take effect.",
         "Current Pellix address: 0x0220 (0544)", 0x220, 0x220},
        {"method 1, card outside the valid addresses", 0x300, "Method1SetBtn", nullptr,
         "The Pellix card was found at port address 0x0300, which is not a valid card "
         "address. Use Method 2 to choose a valid address.",
         "", 0x220, 0},
        {"method 2, card at 0x300 set to 0x0350", 0x300, "Method2SetBtn", "0x0350",
         "Pellix was successfully fixed at port address 0x0350 (0848).\nCycle power to the "
         "computer for the change to take effect.",
         "Current Pellix address: 0x0350 (0848)", 0x350, 0x350},
        {"method 2, card at 0x220 set to 0x02A0", 0x220, "Method2SetBtn", "0x02A0",
         "Pellix was successfully fixed at port address 0x02A0 (0672).\nCycle power to the "
         "computer for the change to take effect.",
         "Current Pellix address: 0x02A0 (0672)", 0x2A0, 0x2A0},
    };
    for (const AddressCase &row : cases) {
        SCOPED_TRACE(row.name);
        // Assigning a new value empties the recorded writes but keeps the object in place, so the
        // pointer that SetUp gave to SetPorts still points to it.
        Card = FakePellixCard{};
        Card.AutoAddressBase = row.cardBase;
        TConfigForm *window = OpenWindow();
        if (row.chosen) {
            auto *combo = Get<QComboBox>(window, "AddressCombo");
            combo->setCurrentIndex(combo->findText(row.chosen));
        }
        Get<QPushButton>(window, row.button)->click();
        // A fatal check, since the lines below read Messages[0].
        ASSERT_EQ(Messages.size(), 1u);
        const bool failed = row.label[0] == '\0';
        EXPECT_EQ(Messages[0].Kind, failed ? TMessageKind::Error : TMessageKind::Information);
        EXPECT_EQ(Messages[0].Title, "Brantis Camera Configuration");
        EXPECT_EQ(Messages[0].Text.toStdString(), row.message);
        // Opening the next window does not empty the list, so without this the next row would
        // count two messages.
        Messages.clear();
        EXPECT_EQ(Get<QLabel>(window, "AddressLabel")->text().toStdString(), row.label);
        // The configuration object takes the new address at the click, before any OK.
        EXPECT_EQ(TheConfig->GetAddress(), row.address);
        const uint16_t base = row.cardBase;
        // The writes go to the ports where the card answers now, not to those of the new address:
        // a card at 0x300 set to 0x350 is written at 0x303 and 0x307.
        EXPECT_EQ(Card.Writes, row.programmed ? Programming(base, row.programmed) : PortWrites{});
    }
}

// Both runs program the card in the same way and differ only in the closing button. The store is
// emptied for each run, so what it holds at the end comes from that run alone. After Cancel not
// even the key may exist.
TEST_F(AddressPageTest, FixedAddressReachesTheRegistryOnlyByOK) {
    for (const char *button : {"CancelBtn", "OKBtn"}) {
        SCOPED_TRACE(button);
        Store = MemoryRegistryStore{};
        Card = FakePellixCard{};
        Card.AutoAddressBase = 0x220;
        TConfigForm *window = OpenWindow();
        auto *combo = Get<QComboBox>(window, "AddressCombo");
        combo->setCurrentIndex(combo->findText("0x0340"));
        Get<QPushButton>(window, "Method2SetBtn")->click();
        // Code 0x14: bits 0, 0, 1, 0, 1 to port 0x227.
        EXPECT_EQ(Card.Writes, Programming(0x220, 0x340));
        Get<QPushButton>(window, button)->click();
        if (std::string(button) == "OKBtn")
            EXPECT_EQ(Store.Dword(ConfigKey, "Address"), 0x340u);
        else
            EXPECT_FALSE(Store.HasKey(ConfigKey));
    }
}

} // namespace
