// The card lock on POSIX: one holder at a time, the holder's description for the others,
// released by the holder's end, and no writing through a link planted in the lock folder.
#include "CardLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform {
namespace {

class CardLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/brantis-cardlock-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Path(const char *name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

TEST_F(CardLockTest, OneHolderAtATimeAndTheOthersAreToldWhoItIs) {
    std::string holder = "stale";
    auto first = CardLock::TryTake(Path("pellix.lock"), holder);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(holder, "");

    // A second open of the file, as another process would make, is refused.
    EXPECT_EQ(CardLock::TryTake(Path("pellix.lock"), holder), nullptr);
    EXPECT_EQ(holder.rfind("process " + std::to_string(getpid()) + " (", 0), 0u) << holder;

    first.reset();
    EXPECT_NE(CardLock::TryTake(Path("pellix.lock"), holder), nullptr);
}

TEST_F(CardLockTest, TheFolderIsMadeWhereItIsMissing) {
    std::string holder;
    EXPECT_NE(CardLock::TryTake(Path("sub/folder/card.state.lock"), holder), nullptr);
}

TEST_F(CardLockTest, ALinkInThePlaceOfTheLockFileIsNotFollowed) {
    const std::string target = Path("precious");
    std::ofstream(target) << "keep me\n";
    std::filesystem::create_symlink(target, Path("pellix.lock"));
    std::string holder;
    EXPECT_THROW(CardLock::TryTake(Path("pellix.lock"), holder), CardLockError);
    std::stringstream text;
    text << std::ifstream(target).rdbuf();
    EXPECT_EQ(text.str(), "keep me\n");
}

TEST_F(CardLockTest, ALockThatCannotBeMadeIsAnError) {
    std::ofstream(Path("file")) << "";
    std::string holder;
    EXPECT_THROW(CardLock::TryTake(Path("file/below/a/file.lock"), holder), CardLockError);
    std::filesystem::create_directory(Path("folder.lock"));
    EXPECT_THROW(CardLock::TryTake(Path("folder.lock"), holder), CardLockError);
}

} // namespace
} // namespace platform
