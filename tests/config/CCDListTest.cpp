// CCD definitions and the CCD list: name rules, ownership, copying of properties.
#include "BrantisConfigCCDList.h"
#include "BrantisConfigExceptions.h"
#include "BrantisConfigUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The eight numbers run from 1 to 8, so a copy that swaps two of them fails in ExpectDistinct. The
// two functions hold the same values and have to change together.
void FillDistinct(TCCDInterface &ccd) {
    ccd.SetSerialSize(1);
    ccd.SetParallelSize(2);
    ccd.SetPreScan(3);
    ccd.SetPostScan(4);
    ccd.SetParallelDelay(5);
    ccd.SetParallelStates(6);
    ccd.SetPreflashDelay(7);
    ccd.SetClearCount(8);
    ccd.SetMPPClocking(true);
    ccd.SetMPPExposure(false);
    ccd.SetFrameTransfer(true);
}

// EXPECT rather than ASSERT lets one wrong property be reported without hiding the others.
void ExpectDistinct(const TCCDInterface &ccd) {
    EXPECT_EQ(ccd.GetSerialSize(), 1);
    EXPECT_EQ(ccd.GetParallelSize(), 2);
    EXPECT_EQ(ccd.GetPreScan(), 3);
    EXPECT_EQ(ccd.GetPostScan(), 4);
    EXPECT_EQ(ccd.GetParallelDelay(), 5);
    EXPECT_EQ(ccd.GetParallelStates(), 6);
    EXPECT_EQ(ccd.GetPreflashDelay(), 7);
    EXPECT_EQ(ccd.GetClearCount(), 8);
    EXPECT_TRUE(ccd.GetMPPClocking());
    EXPECT_FALSE(ccd.GetMPPExposure());
    EXPECT_TRUE(ccd.GetFrameTransfer());
}

TEST(CCDList, AddFindsNamesTrimmedAndWithoutRegardToCase) {
    TCCDList list;
    EXPECT_EQ(list.IndexOf("KAF 1400"), -1);
    // Add returns the index of the entry. Spaces and tabs at the ends are dropped, but the case of
    // the stored name is kept.
    EXPECT_EQ(list.Add("  My CCD \t"), 0);
    EXPECT_EQ(list.GetItem(0)->GetName(), "My CCD");
    EXPECT_EQ(list.Add("Other"), 1);

    // Only the ends are trimmed: two spaces inside the name do not match one, and a prefix is no
    // match. The empty name gives -1 because no entry here has it.
    const struct {
        const char *Name;
        int32_t Index;
    } lookups[] = {{"MY CCD", 0},   {"my ccd", 0}, {" my ccd ", 0}, {"OTHER", 1},
                   {"My  CCD", -1}, {"My CC", -1}, {"", -1}};
    for (const auto &lookup : lookups) {
        SCOPED_TRACE(lookup.Name);
        EXPECT_EQ(list.IndexOf(lookup.Name), lookup.Index);
    }
    EXPECT_EQ(list.Add("MY ccd"), 0); // the listed entry, nothing added
    EXPECT_EQ(list.GetCount(), 2);
    // The first spelling stays, because adding "MY ccd" returned entry 0 without renaming it.
    EXPECT_EQ(list.GetItem(0)->GetName(), "My CCD");
}

TEST(CCDList, CaseFoldingIsPlainAscii) {
    TCCDList list;
    list.Add("\xC3\xA9tal"); // "étal": no folding beyond A to Z
    // The two accented letters differ in their second byte, 0xA9 against 0x89, and folding leaves
    // both bytes alone. The next lookup keeps 0xA9 and changes only the ASCII letters, so it
    // matches.
    EXPECT_EQ(list.IndexOf("\xC3\x89TAL"), -1);
    EXPECT_EQ(list.IndexOf("\xC3\xA9TAL"), 0);
}

TEST(CCDList, NewEntriesAreBlankAndAddedLast) {
    TCCDList list;
    list.Add("A");
    list.Add("");
    TCCDInterface *ccd = list.GetItem(list.Add("B"));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.IndexOf("B"), 2);
    // Two spaces trim to the empty name, which entry 1 holds.
    EXPECT_EQ(list.IndexOf("  "), 1); // the list itself takes an empty name
    EXPECT_EQ(ccd->GetSerialSize(), 0);
    EXPECT_EQ(ccd->GetClearCount(), 0);
    EXPECT_FALSE(ccd->GetMPPClocking() || ccd->GetMPPExposure() || ccd->GetFrameTransfer());
}

TEST(CCDList, DeleteAndClearRemoveEntries) {
    TCCDList list;
    for (const char *name : {"A", "B", "C"})
        list.Add(name);
    list.Delete("missing");
    EXPECT_EQ(list.GetCount(), 3);
    // Delete looks names up as IndexOf does, so " b " removes "B". Entries behind it move down:
    // "C" goes from 2 to 1, and an index kept from before a Delete may point elsewhere.
    list.Delete(" b ");
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.IndexOf("C"), 1);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.IndexOf("A"), -1);
}

TEST(CCDList, BadIndexRaisesTheListIndexError) {
    TCCDList list;
    list.Add("A");
    // With one entry only index 0 is valid; 1 is the first index past the end.
    for (int32_t index : {-1, 1, 100}) {
        try {
            list.GetItem(index);
            ADD_FAILURE() << index;
        } catch (const std::out_of_range &error) {
            EXPECT_EQ(std::string(error.what()),
                      "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
    EXPECT_EQ(list.GetCount(), 1);
}

// Assign copies from its argument into the object, AssignTo from the object into its argument. The
// name stays behind in both directions.
TEST(CCD, AssignCopiesTheElevenPropertiesButNotTheName) {
    TCCD source, target;
    source.SetName("Source");
    target.SetName("Target");
    FillDistinct(source);
    target.Assign(&source);
    ExpectDistinct(target);
    EXPECT_EQ(target.GetName(), "Target");

    TCCD other;
    other.SetName("Other");
    source.AssignTo(&other);
    ExpectDistinct(other);
    EXPECT_EQ(other.GetName(), "Other");
}

TEST(CCD, AssignWithNullChangesNothing) {
    TCCD ccd;
    FillDistinct(ccd);
    ccd.Assign(nullptr);
    ccd.AssignTo(nullptr);
    ExpectDistinct(ccd);
}

TEST(CCD, SetNameStoresTheTrimmedText) {
    TCCD ccd;
    // Trimming takes control characters as well as spaces from both ends, here 0x01 and 0x1F, and
    // leaves the inner space.
    ccd.SetName("\x01 KAF 1400 \x1F ");
    EXPECT_EQ(ccd.GetName(), "KAF 1400");
}

// Names that a single registry key name holds and that come back from a save unchanged.
TEST(CCDName, CheckRefusesNamesTheRegistryCannotHold) {
    const struct {
        // A std::string because one case has a zero byte inside: its explicit length 5 keeps the
        // "x" after the zero, where a plain C string would end at "nul".
        std::string Name;
        bool Valid;
    } cases[] = {
        {"My CCD", true},
        {"  padded  ", true},
        {"KAF-1400 (rev. B) [x] = \"y\"", true},
        {"\xC3\xA9tal \xE2\x82\xAC", true}, // UTF-8
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"", false},
        {"   ", false},
        {"a\\b", false},
        {"\\", false},
        {"line\nbreak", false},
        {"tab\there", false},
        {"del\x7F", false},
        {std::string("nul\0x", 5), false},
        {"\xC3", false},         // cut UTF-8 sequence
        {"\xC0\xAF", false},     // overlong form
        {"\xED\xA0\x80", false}, // surrogate
        {"\xFF", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // IsValidCCDName and CheckCCDName must agree on each name. Whatever rule a name breaks,
        // the exception carries the same text.
        EXPECT_EQ(IsValidCCDName(c.Name), c.Valid);
        if (c.Valid) {
            EXPECT_NO_THROW(CheckCCDName(c.Name));
        } else {
            try {
                CheckCCDName(c.Name);
                ADD_FAILURE() << "accepted";
            } catch (const EBrantisConfig &error) {
                EXPECT_STREQ(error.what(), "The CCD name is invalid.");
            }
        }
    }
}

// The driver keeps 16 bytes of the active CCD's name, so the limit counts bytes, not
// characters, and the message says so with the name's own count.
TEST(CCDNameRules, NewNamesFitTheDriversSixteenBytes) {
    // A null second member means the name is accepted; otherwise it is the byte count expected in
    // the message. The first name is 19 bytes with its padding and 15 without, so the count must
    // follow trimming. The literals are split before "e" because that letter is a hex digit and
    // would be read as part of the \x9F escape.
    const std::pair<const char *, const char *> cases[] = {
        {"  Sixteen chars!!  ", nullptr},
        {"Gr\xC3\xB6\xC3\x9F"
         "e 12345678",
         nullptr}, // 14 characters, 16 bytes
        {"Seventeen chars!!", "17"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e 123456789",
         "17"}, // 15 characters, 17 bytes
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        if (!bytes) {
            EXPECT_NO_THROW(CheckNewCCDName(name));
            continue;
        }
        try {
            CheckNewCCDName(name);
            ADD_FAILURE() << "accepted a name the driver would cut";
        } catch (const EBrantisConfig &error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("The CCD name is too long: the camera reads at most 16 bytes of "
                                  "it, and this one takes ") +
                          bytes +
                          " (letters such as \xC3\xA4, \xC3\xA9 or \xC3\x9F take 2 bytes each).");
        }
    }
    // Three bytes are short enough, so this refusal comes from the backslash: the rules for
    // registry names hold for new names too.
    EXPECT_THROW(CheckNewCCDName("a\\b"), EBrantisConfig);
}

} // namespace
