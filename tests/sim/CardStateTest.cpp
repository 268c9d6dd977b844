// The card's state file: text form, missing and malformed files, atomic replacement.
#include "CardState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using namespace sim;

// Runs the card state through a real file on disk. SetUp chooses a path in a folder that does not
// exist yet; a test then either stores a state with SaveCardState or plants raw text with Write,
// and checks what LoadCardState returns or throws. TearDown removes the whole folder.
class CardStateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time apart; the removal clears what
        // a dead run with the same id left behind.
        folder = std::filesystem::temp_directory_path() /
                 ("brantis-sim-state-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        file = folder / "sub" / "card.state";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void Write(const std::string &text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    std::filesystem::path folder;
    std::filesystem::path file;
};

TEST_F(CardStateFileTest, MissingFileIsTheFactoryState) {
    EXPECT_EQ(LoadCardState(file), CardState{});
    EXPECT_EQ(CardState{}.address, 0x220);
    EXPECT_EQ(CardState{}.mode, AddressMode::Fixed);
}

TEST_F(CardStateFileTest, SavedStatesReadBackAndLeaveNoTemporaryFile) {
    const CardState states[] = {
        {},
        {AddressMode::Auto, 0x300, {}},
        {AddressMode::Auto, 0x200, 0x350},
    };
    for (const CardState &state : states) {
        SaveCardState(file, state);
        EXPECT_EQ(LoadCardState(file), state);
    }
    // Counts the folder's entries: after three saves only card.state may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator{}),
              1);
}

TEST_F(CardStateFileTest, MalformedFilesAreRefusedWithTheirName) {
    const char *texts[] = {
        "mode sideways\n",     "address 0x225\n", "address\n",         "address 0x220 0\n",
        "programmed banana\n", "colour blue\n",   "address 0x10000\n", "address -16\n",
    };
    for (const char *text : texts) {
        Write(text);
        try {
            LoadCardState(file);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // texts run.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const CardStateError &error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos);
        }
    }
}

TEST_F(CardStateFileTest, UnwritableFolderIsAnError) {
    // The parent of the target path is now a regular file, so no folder can be made there,
    // whatever the user's permissions.
    Write("");
    EXPECT_THROW(SaveCardState(file / "below-a-file", CardState{}), CardStateError);
}

} // namespace
