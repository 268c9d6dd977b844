// The address page against the simulated Pellix card of the simulator build: the card is put
// into auto-address mode with the brantis-sim-card tool, as a user would, and the card's
// state file shows what the methods programmed.
#include "GuiTestSupport.h"

#include "BrantisConfigInterfaces.h"
#include "PortIO.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

namespace {

// Each test first sets the card's state with Tool, then opens the window on the simulator's ports,
// presses buttons, and asks Tool again what reached the card. The window and the tool are separate
// processes that meet only in the state file.
class SimulatedCardTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        platform::SetPorts(nullptr);
    }
    // The global port pointer is cleared before the object it points to is destroyed, so it never
    // dangles; the base class is torn down last, the reverse of SetUp.
    void TearDown() override {
        platform::SetPorts(nullptr);
        SimPorts.reset();
        GuiTest::TearDown();
    }

    // brantis-sim-card with this test's state file; its output.
    std::string Tool(const QStringList &arguments) {
        QProcess tool;
        tool.start(QStringLiteral(BRANTIS_SIM_CARD_TOOL), arguments);
        // Failures here are recorded without stopping the test, because gtest's fatal assertions
        // need a function returning void and this one returns the output.
        EXPECT_TRUE(tool.waitForFinished(10000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return tool.readAllStandardOutput().toStdString();
    }

    // The simulator build's own port layer, made now so that it reads this test's state file.
    TConfigForm *OpenSimWindow() {
        // SetPorts gets a bare pointer, so SimPorts keeps the ownership and must live as long as
        // the window can use the ports. They are installed before the window opens.
        SimPorts = platform::CreateDefaultPorts();
        platform::SetPorts(SimPorts.get());
        return OpenWindow();
    }

    void Press(TConfigForm *window, const char *button) {
        Get<QPushButton>(window, button)->click();
    }

    std::unique_ptr<platform::PortIO> SimPorts;
};

const char *const NotFound =
    "Pellix card was not found! The interface card may not be in auto-address mode.";

TEST_F(SimulatedCardTest, CardAtItsFixedAddressIsNotFound) {
    Tool({"reset"});
    TConfigForm *window = OpenSimWindow();
    // None of the three buttons may find a card at a fixed address. Taking the messages in each
    // round empties the list, so every button has to give the message itself.
    for (const char *button : {"AutoTestBtn", "Method1SetBtn", "Method2SetBtn"}) {
        SCOPED_TRACE(button);
        Press(window, button);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{NotFound});
        EXPECT_EQ(Get<QLabel>(window, "AddressLabel")->text(), "");
    }
    // The absence of this word shows that neither method wrote an address to the card.
    EXPECT_EQ(Tool({"status"}).find("programmed"), std::string::npos);
}

TEST_F(SimulatedCardTest, TestFindsTheCardInAutoAddressMode) {
    Tool({"auto", "0x300"});
    TConfigForm *window = OpenSimWindow();
    Press(window, "AutoTestBtn");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{
                                  "Pellix successfully detected at port address 0x0300 (0768)."});
    EXPECT_EQ(Get<QLabel>(window, "AddressLabel")->text(), "Current Pellix address: 0x0300 (0768)");
    // Detection alone already puts the address into the configuration, before any method is used
    // or OK pressed.
    EXPECT_EQ(TheConfig->GetAddress(), 0x300);
}

TEST_F(SimulatedCardTest, Method1FixesTheCardWhereItAnswers) {
    Tool({"auto", "0x240"});
    TConfigForm *window = OpenSimWindow();
    // Method 1 gets no address from the test: it fixes the card where it was found, 0x240, shown
    // as 0576 because 2 * 256 + 4 * 16 = 576.
    Press(window, "Method1SetBtn");
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"Pellix was successfully fixed at port address 0x0240 "
                                       "(0576).\nCycle power to the computer for the change to "
                                       "take effect."});
    EXPECT_EQ(Get<QLabel>(window, "AddressLabel")->text(), "Current Pellix address: 0x0240 (0576)");
    EXPECT_NE(Tool({"status"}).find("programmed: 0x240"), std::string::npos);
    // The status above shows the address as programmed while the card still awaits a power cycle;
    // only after the cycle is it expected as the card's fixed address.
    const std::string after = Tool({"power-cycle"});
    EXPECT_NE(after.find("fixed"), std::string::npos) << after;
    EXPECT_NE(after.find("address:    0x240"), std::string::npos) << after;
}

TEST_F(SimulatedCardTest, Method2ProgramsTheChosenAddress) {
    Tool({"auto", "0x300"});
    TConfigForm *window = OpenSimWindow();
    auto *combo = Get<QComboBox>(window, "AddressCombo");
    // The choice differs on purpose from 0x300, where the card answers, so the result shows that
    // Method 2 uses the selection: 0x350, or 848.
    combo->setCurrentIndex(combo->findText("0x0350"));
    Press(window, "Method2SetBtn");
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"Pellix was successfully fixed at port address 0x0350 "
                                       "(0848).\nCycle power to the computer for the change to "
                                       "take effect."});
    EXPECT_EQ(Get<QLabel>(window, "AddressLabel")->text(), "Current Pellix address: 0x0350 (0848)");
    EXPECT_NE(Tool({"status"}).find("programmed: 0x350"), std::string::npos);
    const std::string after = Tool({"power-cycle"});
    EXPECT_NE(after.find("address:    0x350"), std::string::npos) << after;
    // OK keeps the new address for the driver.
    Press(window, "OKBtn");
    EXPECT_EQ(Store.Dword(ConfigKey, "Address"), 0x350u);
}

} // namespace
