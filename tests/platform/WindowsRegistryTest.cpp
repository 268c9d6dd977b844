// Tests of the Windows registry backend against the real HKEY_CURRENT_USER, below a scratch
// key that each test creates and removes.
#include "Registry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

namespace platform {
namespace {

// Tests write through one Registry object or the raw Windows API and read back through keys opened
// by path, so the checks see what the real registry holds. OpenKey with true creates a missing
// key; with false it returns null for one. The fixture clears one scratch key around each test, so
// a test starts without it, and two runs for the same user at once would disturb each other.
constexpr const char *kScratch = "\\Software\\Corvane\\Brantis Platform Tests";

std::string Under(const std::string &relative) {
    return std::string(kScratch) + "\\" + relative;
}

class WindowsRegistryTest : public ::testing::Test {
protected:
    // Clearing beforehand too covers an earlier run that ended before its TearDown. It relies on
    // DeleteKey accepting a key that does not exist.
    void SetUp() override { registry_->DeleteKey(kScratch); }
    void TearDown() override { registry_->DeleteKey(kScratch); }

    std::unique_ptr<Registry> registry_ = OpenCurrentUserRegistry();
};

TEST_F(WindowsRegistryTest, EveryValueTypeRoundTrips) {
    const std::vector<uint32_t> dwords = {0, 1, 0x220, 0xFFFFFFFF};
    // The empty text must come back as an empty string, not as nullopt, which means missing or of
    // another type. The camera needs a surrogate pair in UTF-16, so it checks the conversion both
    // ways.
    const std::vector<std::string> texts = {"",
                                            "KAF 1400",
                                            "C:\\cam \"x\"",
                                            "Ger\xC3\xA4t \xF0\x9F\x93\xB7",
                                            "two\r\nlines",
                                            std::string(1000, 'l')};
    auto key = registry_->OpenKey(kScratch, true);
    ASSERT_NE(key, nullptr);
    for (size_t i = 0; i < dwords.size(); ++i) {
        key->WriteDword("D" + std::to_string(i), dwords[i]);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        key->WriteString("S" + std::to_string(i), texts[i]);
    }
    registry_->Commit();

    // A second Registry reads the values back, so nothing the first holds in memory can satisfy
    // the checks. It is a temporary that dies with this statement, so the key has to work without
    // it.
    auto reopened = OpenCurrentUserRegistry()->OpenKey(kScratch, false);
    ASSERT_NE(reopened, nullptr);
    for (size_t i = 0; i < dwords.size(); ++i) {
        const std::string name = "D" + std::to_string(i);
        EXPECT_EQ(reopened->TypeOf(name), RegistryValueType::Dword);
        EXPECT_EQ(reopened->ReadDword(name), dwords[i]);
        EXPECT_EQ(reopened->ReadString(name), std::nullopt);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string name = "S" + std::to_string(i);
        EXPECT_EQ(reopened->TypeOf(name), RegistryValueType::String);
        EXPECT_EQ(reopened->ReadString(name), texts[i]);
        EXPECT_EQ(reopened->ReadDword(name), std::nullopt);
    }
    EXPECT_EQ(reopened->TypeOf("Absent"), RegistryValueType::Missing);
    EXPECT_EQ(reopened->ReadString("Absent"), std::nullopt);
}

TEST_F(WindowsRegistryTest, ExpandStringsReadUnexpandedAndOtherTypesAsOther) {
    registry_->OpenKey(kScratch, true);
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Corvane\\Brantis Platform Tests", 0,
                            KEY_WRITE, &raw),
              ERROR_SUCCESS);
    const wchar_t expand[] = L"%HOME%\\img";
    // The size is in bytes and includes the terminator: ten characters and the null make 22 bytes.
    RegSetValueExW(raw, L"Dir", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(expand),
                   sizeof expand);
    const BYTE binary[] = {1, 2, 3};
    RegSetValueExW(raw, L"Blob", 0, REG_BINARY, binary, sizeof binary);
    // The braces add no null, so exactly four bytes are stored. A reader that always cut off the
    // last character would return "a".
    const wchar_t unterminated[] = {L'a', L'b'};
    RegSetValueExW(raw, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE *>(unterminated),
                   sizeof unterminated);
    RegCloseKey(raw);

    auto key = registry_->OpenKey(kScratch, false);
    EXPECT_EQ(key->TypeOf("Dir"), RegistryValueType::ExpandString);
    EXPECT_EQ(key->ReadString("Dir"), "%HOME%\\img");
    EXPECT_EQ(key->TypeOf("Blob"), RegistryValueType::Other);
    EXPECT_EQ(key->ReadString("Blob"), std::nullopt);
    EXPECT_EQ(key->ReadDword("Blob"), std::nullopt);
    EXPECT_EQ(key->ReadString("Bare"), "ab"); // stored without its terminator
}

TEST_F(WindowsRegistryTest, KeysAreFoundWithoutRegardToCaseAndListedWithTheirSpelling) {
    const std::vector<std::string> names = {"KAF 1400", "a]b", "q\"uote", "Caf\xC3\xA9"};
    for (const std::string &name : names) {
        registry_->OpenKey(Under(name), true)->WriteDword(name, 1);
    }
    auto config = registry_->OpenKey("\\SOFTWARE\\corvane\\BRANTIS PLATFORM TESTS", false);
    ASSERT_NE(config, nullptr);
    auto listed = config->SubkeyNames();
    // Both lists are sorted because the order in which subkeys are listed is not part of what is
    // tested.
    std::sort(listed.begin(), listed.end());
    auto expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(registry_->OpenKey(Under("kaf 1400"), false)->ReadDword("kaf 1400"), 1u);
    EXPECT_EQ(registry_->OpenKey(Under("Caf\xC3\xA9"), false)->ReadDword("Caf\xC3\xA9"), 1u);
}

TEST_F(WindowsRegistryTest, DeleteKeyRemovesEverythingBelowIt) {
    registry_->OpenKey(Under("KAF 1400\\Deeper\\Deepest"), true)->WriteDword("A", 1);
    registry_->OpenKey(Under("Sibling"), true);
    // Opened before the delete and kept open, so the write below goes through a handle whose key
    // is gone.
    auto stale = registry_->OpenKey(Under("KAF 1400"), false);
    // The lower-case spelling must remove the key created as "KAF 1400", with both levels below
    // it, and leave Sibling alone.
    registry_->DeleteKey(Under("kaf 1400"));
    registry_->DeleteKey(Under("Never There")); // no error
    EXPECT_EQ(registry_->OpenKey(Under("KAF 1400"), false), nullptr);
    EXPECT_EQ(registry_->OpenKey(kScratch, false)->SubkeyNames(),
              std::vector<std::string>{"Sibling"});
    try {
        stale->WriteDword("Address", 1);
        ADD_FAILURE() << "write to a deleted key succeeded";
    } catch (const RegistryError &error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Address'");
    }
    // The bare root would mean the user's whole hive, so it must be refused.
    EXPECT_THROW(registry_->DeleteKey("\\"), RegistryError);
}

} // namespace
} // namespace platform
