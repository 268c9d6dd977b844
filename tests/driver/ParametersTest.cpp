// The numbered parameters: one table row per parameter for its attributes, the settable
// parameters and their refusals, and the enumerations.
#include "DriverStateFixture.h"

#include "KevraEnumUtils.h"
#include "KevraExceptions.h"

#include <cstring>
#include <string>
#include <vector>

using namespace brantis;

namespace {

// A CameraSetup in which every field holds a value of its own, so that a parameter reading
// the wrong field shows.
void FillDistinctSetup() {
    // Eight characters and the terminator, which is where the count of 9 in the CcdName row comes
    // from.
    std::strcpy(CameraSetup.ActiveCCD, "KAF 1400");
    // The converter speed has no row of its own; it shows through PixelTime, where speed 3 is
    // expected to give 2000.
    CameraSetup.AdcSpeed = 3;
    CameraSetup.AdcBits = 12;
    CameraSetup.GainIndex = 4;
    CameraSetup.RetryCount = 7;
    CameraSetup.Timeout = 1234;
    CameraSetup.PreScan = 26;
    CameraSetup.PostScan = 13;
    CameraSetup.ParallelSize = 1035;
    CameraSetup.SerialSize = 1317;
    CameraSetup.ClearCount = 3;
    CameraSetup.PreampOnDelay = 11;
    CameraSetup.PreflashDelay = 17;
    CameraSetup.ShutterCloseDelay = 21;
    CameraSetup.ShutterOpenDelay = 22;
    // Too large for 16 bits: a read cut to two bytes would give 34464 instead of 100000.
    CameraSetup.PreampOffDelay = 100000;
    CameraSetup.ShutterMode = 2;
    CameraSetup.ClearMode = 4;
    CameraSetup.ClockMode = 0;
    CameraSetup.FrameTransfer = true;
    // The exposure mode is kept with the sequence and not in CameraSetup, yet it is read as a
    // parameter like the others.
    SequenceState.ExposureMode = 1;
}

// The values are 64 bits wide so that one column holds both signed values and 0xFFFFFFFF
// unchanged. For the text row the width and the three values are not compared; the test checks the
// string itself instead.
struct ParameterRow {
    const char *Name;
    uint32_t Id;
    size_t Width; // bytes of a value: 2, 4, 1, or 17 for the text
    int64_t Current;
    int64_t Minimum;
    int64_t Maximum;
    uint32_t Count;
    int16_t Access;
};

// Expected answers for the setup of FillDistinctSetup.
const ParameterRow Parameters[] = {
    {"AdcBits", AdcBitsParam, 2, 12, 12, 12, 0, AccessReadOnly},
    {"GainIndex", GainIndexParam, 2, 4, 1, 4, 0, AccessReadWrite},
    {"SpeedTableIndex", SpeedTableIndexParam, 2, 0, 0, 0, 1, AccessReadWrite},
    {"DriverVersion", DriverVersionParam, 2, 512, 512, 512, 0, AccessReadOnly},
    {"RetryCount", RetryCountParam, 2, 7, 0, 0xFFFF, 0, AccessReadWrite},
    {"Timeout", TimeoutParam, 2, 1234, 0, 0xFFFF, 0, AccessReadWrite},
    {"PreScan", PreScanParam, 2, 26, 26, 26, 0, AccessReadOnly},
    {"PostScan", PostScanParam, 2, 13, 13, 13, 0, AccessReadOnly},
    {"ParallelSize", ParallelSizeParam, 2, 1035, 1035, 1035, 0, AccessReadOnly},
    {"SerialSize", SerialSizeParam, 2, 1317, 1317, 1317, 0, AccessReadOnly},
    {"ClearCount", ClearCountParam, 2, 3, 0, 0xFFFF, 0, AccessReadWrite},
    {"PreampOnDelay", PreampOnDelayParam, 2, 11, 0, 0xFFFF, 0, AccessReadOnly},
    {"PreflashDelay", PreflashDelayParam, 2, 17, 17, 17, 0, AccessReadOnly},
    {"PixelTime", PixelTimeParam, 2, 2000, 2000, 2000, 0, AccessReadOnly},
    {"ShutterCloseDelay", ShutterCloseDelayParam, 2, 21, 0, 0xFFFF, 0, AccessReadWrite},
    {"ShutterOpenDelay", ShutterOpenDelayParam, 2, 22, 0, 0xFFFF, 0, AccessReadWrite},
    {"PreampOffDelay", PreampOffDelayParam, 4, 100000, 0, 0xFFFFFFFF, 0, AccessReadWrite},
    {"MppCapability", MppCapabilityParam, 4, 0, 0, 0, 1, AccessReadOnly},
    {"ShutterMode", ShutterModeParam, 4, 2, 2, 2, 5, AccessReadWrite},
    {"ClearMode", ClearModeParam, 4, 4, 4, 4, 6, AccessReadWrite},
    {"ClockMode", ClockModeParam, 4, 0, 0, 0, 1, AccessReadWrite},
    {"ExposureMode", ExposureModeParam, 4, 1, 1, 1, 2, AccessReadOnly},
    {"FrameTransfer", FrameTransferParam, 1, 1, 1, 1, 0, AccessReadOnly},
    {"CcdName", CcdNameParam, 9, 0, 0, 0, 9, AccessReadOnly},
};

// Buffers are filled with this byte before a call, so that a byte which no longer holds it shows a
// write.
constexpr uint8_t Untouched = 0xA5;

// Each row of the table runs as a test of its own, with the camera open and the distinct setup in
// place. Read fetches the raw bytes of one attribute, and ValueOf turns them into a number and
// checks the width.
class ParameterTableTest : public DriverStateTest,
                           public ::testing::WithParamInterface<ParameterRow> {
protected:
    void SetUp() override {
        DriverStateTest::SetUp();
        OpenCamera();
        FillDistinctSetup();
    }
    // Reads an attribute into a guarded buffer; returns the bytes written.
    std::vector<uint8_t> Read(int16_t attribute) {
        // The buffer is larger than any value in the table, so a write that is too long lands in
        // the guard bytes, where it can be seen, and not in foreign memory.
        std::vector<uint8_t> buffer(32, Untouched);
        EXPECT_EQ(pl_get_param(1, GetParam().Id, attribute, buffer.data()), KV_TRUE);
        EXPECT_EQ(LastError, 0);
        return buffer;
    }
    // The value as the type byte of the id gives it, checking that no more bytes were written.
    int64_t ValueOf(const std::vector<uint8_t> &buffer) {
        const ParameterRow &row = GetParam();
        // For a two-byte parameter this checks bytes 2 to 31.
        for (size_t i = row.Width; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], Untouched) << "byte " << i << " written";
        // The type decides about the sign: the bytes FF FF are 65535 for an unsigned 16-bit
        // parameter but would be -1 for a signed one.
        switch (KEVRA_PARAM_TYPE(row.Id)) {
        case KevraTypeInt16:
            return Load<int16_t>(buffer);
        case KevraTypeUns16:
            return Load<uint16_t>(buffer);
        case KevraTypeUns32:
            return Load<uint32_t>(buffer);
        case KevraTypeEnum:
            return Load<int32_t>(buffer);
        case KevraTypeBoolean:
            return buffer[0];
        default:
            // No row expects -1, so an id of a type not handled here fails the comparison in the
            // test.
            return -1;
        }
    }
    // Copies the bytes instead of casting the pointer, which avoids alignment and aliasing
    // trouble. The buffer must hold at least sizeof(T) bytes; Read returns 32.
    template <typename T> static T Load(const std::vector<uint8_t> &buffer) {
        T value;
        std::memcpy(&value, buffer.data(), sizeof value);
        return value;
    }
};

// Current, minimum and maximum come in the parameter's own type, while count, access and
// availability have a fixed width whatever the parameter is.
TEST_P(ParameterTableTest, AnswersEveryAttribute) {
    const ParameterRow &row = GetParam();
    if (KEVRA_PARAM_TYPE(row.Id) == KevraTypeText) {
        // The text parameter answers its minimum and maximum with the same string as its current
        // value.
        for (int16_t attribute : {int16_t{AttrCurrent}, int16_t{AttrMin}, int16_t{AttrMax}}) {
            const auto text = Read(attribute);
            EXPECT_STREQ(reinterpret_cast<const char *>(text.data()), "KAF 1400");
            // The name and its terminator take bytes 0 to 8, so byte 9 is the first that must stay
            // as it was.
            EXPECT_EQ(text[9], Untouched);
        }
    } else {
        EXPECT_EQ(ValueOf(Read(AttrCurrent)), row.Current);
        EXPECT_EQ(ValueOf(Read(AttrMin)), row.Minimum);
        EXPECT_EQ(ValueOf(Read(AttrMax)), row.Maximum);
    }
    // A count is four bytes even for a two-byte or one-byte parameter, so a caller has to provide
    // a 32-bit variable for it.
    const auto count = Read(AttrCount);
    EXPECT_EQ(Load<uint32_t>(count), row.Count);
    EXPECT_EQ(count[4], Untouched);
    const auto access = Read(AttrAccess);
    EXPECT_EQ(Load<int16_t>(access), row.Access);
    EXPECT_EQ(access[2], Untouched);
    const auto available = Read(AttrAvailable);
    // A known parameter answers -1 here and not 1, so callers should test for nonzero. Unknown ids
    // answer 0.
    EXPECT_EQ(Load<int16_t>(available), -1);
    EXPECT_EQ(available[2], Untouched);
    // Attribute numbers without a meaning succeed and write nothing. The caller gets no error,
    // only an unchanged buffer.
    for (int16_t other : {2, 5, 6, 9, -1, 0x7FFF})
        EXPECT_EQ(Read(other), std::vector<uint8_t>(32, Untouched)) << "attribute " << other;

    // A read-only parameter accepts a value and ignores it.
    if (row.Access == AccessReadOnly) {
        // Comparing the whole setup also reveals a value that was stored in some other field than
        // the one the id stands for.
        const TCameraSetup before = CameraSetup;
        uint8_t value[32];
        // Read as two bytes this is 0x3333, or 13107, which no read-only row holds, so storing it
        // would change the setup.
        std::memset(value, 0x33, sizeof value);
        EXPECT_EQ(pl_set_param(1, row.Id, value), KV_TRUE);
        EXPECT_EQ(LastError, 0);
        EXPECT_EQ(std::memcmp(&before, &CameraSetup, sizeof before), 0);
    }
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryParameter, ParameterTableTest, ::testing::ValuesIn(Parameters),
                         [](const auto &test) { return std::string(test.param.Name); });

class ParametersTest : public DriverStateTest {
protected:
    void SetUp() override {
        DriverStateTest::SetUp();
        OpenCamera();
    }
};

// An unknown id is not an error: each call returns KV_TRUE. A caller learns that the parameter is
// missing from availability 0, access AccessNone and count 0, since the value attributes leave the
// buffer alone.
TEST_F(ParametersTest, UnknownIdsAreNotSupportedAndWriteOnlyTheirStatus) {
    for (uint32_t id : {0u, 0x06020062u, 0x010201FEu, 0x0902020Au, 0xFFFFFFFFu, 0x0602003Bu}) {
        SCOPED_TRACE(id);
        for (int16_t attribute :
             {int16_t{AttrCurrent}, int16_t{AttrMin}, int16_t{AttrMax}, int16_t{5}}) {
            uint8_t value[8];
            std::memset(value, Untouched, sizeof value);
            EXPECT_EQ(pl_get_param(1, id, attribute, value), KV_TRUE);
            EXPECT_EQ(LastError, 0);
            for (uint8_t byte : value)
                EXPECT_EQ(byte, Untouched);
        }
        // Preset to a value that is not an expected answer, so that the zero below must have been
        // written by the call.
        int16_t flag = 5;
        EXPECT_EQ(pl_get_param(1, id, AttrAvailable, &flag), KV_TRUE);
        EXPECT_EQ(flag, 0);
        flag = 5;
        EXPECT_EQ(pl_get_param(1, id, AttrAccess, &flag), KV_TRUE);
        EXPECT_EQ(flag, AccessNone);
        uint32_t count = 5;
        EXPECT_EQ(pl_get_param(1, id, AttrCount, &count), KV_TRUE);
        EXPECT_EQ(count, 0u);
        // Setting an unknown parameter reports success as well.
        int32_t setting = 3;
        EXPECT_EQ(pl_set_param(1, id, &setting), KV_TRUE);
        // Unlike the value attributes, an enumeration query does write for an unknown id: the
        // entry goes from 7 to 0.
        int32_t entry = 7;
        EXPECT_EQ(pl_get_enum_param(1, id, 5, &entry, nullptr, 0), KV_TRUE);
        EXPECT_EQ(entry, 0);
    }
}

TEST_F(ParametersTest, PixelTimeFollowsTheConverterSpeed) {
    // Indexed by AdcSpeed; the last entry agrees with the PixelTime row of the table, whose setup
    // uses speed 3.
    const uint16_t expected[] = {25000, 20000, 5000, 2000};
    for (uint16_t speed = 0; speed < 4; ++speed) {
        CameraSetup.AdcSpeed = speed;
        uint16_t pixelTime = 0;
        EXPECT_EQ(pl_get_param(1, PixelTimeParam, AttrCurrent, &pixelTime), KV_TRUE);
        EXPECT_EQ(pixelTime, expected[speed]);
    }
}

// The settable parameters: each value in its width, and whether it is taken.
struct SetRow {
    const char *Case;
    uint32_t Id;
    int64_t Value;
    size_t Width;
    bool Accepted;
    int64_t ReadBack; // the current value afterwards
};

TEST_F(ParametersTest, SetValuesAreStoredOrRefused) {
    const SetRow rows[] = {
        {"gain 4", GainIndexParam, 4, 2, true, 4},
        {"gain 1", GainIndexParam, 1, 2, true, 1},
        {"gain 2", GainIndexParam, 2, 2, false, 1},
        {"gain 3", GainIndexParam, 3, 2, false, 1},
        {"gain 0", GainIndexParam, 0, 2, false, 1},
        {"speed table 0", SpeedTableIndexParam, 0, 2, true, 0},
        {"speed table 1", SpeedTableIndexParam, 1, 2, false, 0},
        {"retries -3", RetryCountParam, -3, 2, true, 0xFFFD},
        {"timeout 0", TimeoutParam, 0, 2, true, 0},
        {"timeout 65535", TimeoutParam, 65535, 2, true, 65535},
        {"clear count", ClearCountParam, 40000, 2, true, 40000},
        {"shutter close delay", ShutterCloseDelayParam, 65535, 2, true, 65535},
        {"shutter open delay", ShutterOpenDelayParam, 300, 2, true, 300},
        {"preamp off delay", PreampOffDelayParam, 0xFFFFFFFF, 4, true, 0xFFFFFFFF},
        {"shutter mode 0", ShutterModeParam, 0, 4, true, 0},
        {"shutter mode 4", ShutterModeParam, 4, 4, true, 4},
        {"shutter mode 5", ShutterModeParam, 5, 4, false, 1},
        {"shutter mode -1", ShutterModeParam, -1, 4, false, 1},
        {"clear mode 4", ClearModeParam, 4, 4, true, 4},
        {"clear mode 0", ClearModeParam, 0, 4, true, 0},
        {"clear mode 6", ClearModeParam, 6, 4, false, 1},
        {"clock mode 0", ClockModeParam, 0, 4, true, 0},
        {"clock mode 1 not offered", ClockModeParam, 1, 4, false, 0},
        {"clock mode 9", ClockModeParam, 9, 4, false, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Case);
        // Every row starts from the defaults. Without this, the 4 stored by the first row would
        // still be there when gain 2 is refused, and the expected read-back of 1 would not hold.
        ResetDriverDefaults();
        OpenCamera();
        uint8_t value[8] = {};
        // For -3 the two low bytes are FD FF, which the unsigned retry count takes as 0xFFFD, or
        // 65533.
        std::memcpy(value, &row.Value, row.Width); // little-endian low bytes
        EXPECT_EQ(pl_set_param(1, row.Id, value) != 0, row.Accepted);
        EXPECT_EQ(LastError, row.Accepted ? 0 : c2_failed_to_set_value);
        // Starts at zero because the call fills only the two or four low bytes of it.
        int64_t readBack = 0;
        ASSERT_EQ(pl_get_param(1, row.Id, AttrCurrent, &readBack), KV_TRUE);
        // Both sides are cut to the parameter's width, so that only the bytes belonging to the
        // value are compared.
        readBack &= row.Width == 2 ? 0xFFFF : 0xFFFFFFFF;
        EXPECT_EQ(readBack, row.ReadBack & (row.Width == 2 ? 0xFFFF : 0xFFFFFFFF));
    }
}

TEST_F(ParametersTest, ExposureModeEnumerationOffersTimedAndGated) {
    int32_t value = -1;
    EXPECT_EQ(pl_get_enum_param(1, ExposureModeParam, 0, &value, nullptr, 0), KV_TRUE);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(pl_get_enum_param(1, ExposureModeParam, 1, &value, nullptr, 0), KV_TRUE);
    EXPECT_EQ(value, 1);
    // Set back to -1 because the previous call left 1 here; the refused index must not write
    // anything.
    value = -1;
    EXPECT_EQ(pl_get_enum_param(1, ExposureModeParam, 2, &value, nullptr, 0), KV_FALSE);
    EXPECT_EQ(LastError, c2_unknown_error);
    EXPECT_EQ(value, -1);
}

// In these enumerations each entry's value equals its position. The clock mode offers a single
// entry, which is why setting clock mode 1 is refused above.
TEST_F(ParametersTest, EnumerationEntriesWalkTheOfferedPositions) {
    const struct {
        uint32_t Id;
        std::vector<int32_t> Entries;
    } rows[] = {
        {ShutterModeParam, {0, 1, 2, 3, 4}},
        {ClearModeParam, {0, 1, 2, 3, 4, 5}},
        {ClockModeParam, {0}},
        {ExposureModeParam, {0, 1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Id);
        for (uint32_t index = 0; index < row.Entries.size(); ++index) {
            int32_t value = -1;
            EXPECT_EQ(pl_get_enum_param(1, row.Id, index, &value, nullptr, 0), KV_TRUE);
            EXPECT_EQ(value, row.Entries[index]);
        }
        // The first index past the end catches an off-by-one, and 0xFFFFFFFF catches a signed
        // comparison, in which it would count as -1 and pass as below the size.
        for (uint32_t beyond : {uint32_t(row.Entries.size()), 0xFFFFFFFFu}) {
            int32_t value = -1;
            EXPECT_EQ(pl_get_enum_param(1, row.Id, beyond, &value, nullptr, 0), KV_FALSE);
            EXPECT_EQ(LastError, c2_unknown_error);
            EXPECT_EQ(value, -1);
        }
    }
    // The MPP capability is the exception: the indexes tried past its count of 1 also succeed and
    // give 0, where the other enumerations refuse.
    for (uint32_t index : {0u, 1u, 3u, 100u}) {
        int32_t value = -1;
        EXPECT_EQ(pl_get_enum_param(1, MppCapabilityParam, index, &value, nullptr, 0), KV_TRUE);
        EXPECT_EQ(value, 0);
    }
}

// The length is 0 and the call succeeds for known ids, for the unknown id 0 and for an index past
// the end, so the length cannot tell a caller whether an entry exists.
TEST_F(ParametersTest, EnumStringLengthIsAlwaysZero) {
    for (uint32_t id : {ClearModeParam, ExposureModeParam, 0u}) {
        for (uint32_t index : {0u, 7u}) {
            uint32_t length = 99;
            EXPECT_EQ(pl_enum_str_length(1, id, index, &length), KV_TRUE);
            EXPECT_EQ(length, 0u);
        }
    }
}

TEST_F(ParametersTest, BeforeInitialisationEveryValueIsZero) {
    // An empty setup takes the place of the one the fixture filled, while the camera stays open so
    // that the calls are still answered.
    CameraSetup = TCameraSetup{};
    uint16_t word = 99;
    EXPECT_EQ(pl_get_param(1, SerialSizeParam, AttrCurrent, &word), KV_TRUE);
    EXPECT_EQ(word, 0);
    char name[17] = "xxxxxxxxxxxxxxxx";
    EXPECT_EQ(pl_get_param(1, CcdNameParam, AttrCurrent, name), KV_TRUE);
    EXPECT_STREQ(name, "");
    uint32_t count = 0;
    EXPECT_EQ(pl_get_param(1, CcdNameParam, AttrCount, &count), KV_TRUE);
    // The count includes the terminator, so an empty name counts 1 and not 0.
    EXPECT_EQ(count, 1u);
}

// Sixteen characters and the terminator make 17 bytes, numbered 0 to 16. Byte 17 must stay
// untouched, so a caller's buffer of 17 bytes is enough for this name.
TEST_F(ParametersTest, LongestCcdNameFillsSeventeenBytes) {
    std::strcpy(CameraSetup.ActiveCCD, "ABCDEFGHIJKLMNOP");
    char name[20];
    std::memset(name, Untouched, sizeof name);
    EXPECT_EQ(pl_get_param(1, CcdNameParam, AttrCurrent, name), KV_TRUE);
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(static_cast<uint8_t>(name[17]), Untouched);
    uint32_t count = 0;
    EXPECT_EQ(pl_get_param(1, CcdNameParam, AttrCount, &count), KV_TRUE);
    EXPECT_EQ(count, 17u);
}

// Each enumeration carries its own negative code and message, and a failed lookup has to raise
// exactly those. The Missing column is a value that the enumeration does not contain.
TEST(KevraEnumerations, LookupsRaiseTheEnumerationsOwnError) {
    const struct {
        const TKevraEnumeration *Enumeration;
        int32_t Code;
        const char *Message;
        int32_t Missing;
    } rows[] = {
        {&ExposureModeEnum, -1000, "Invalid exposure mode", 6},
        {&ClearModeEnum, -1004, "Invalid clear mode", 6},
        {&ClockModeEnum, -1005, "Invalid clock mode", 9},
        {&ShutterModeEnum, -1012, "Invalid shutter opening mode", 5},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Message);
        for (int32_t missing : {row.Missing, -1}) {
            try {
                PositionOfValue(*row.Enumeration, missing);
                // Reached only when the lookup returns instead of throwing.
                ADD_FAILURE() << "no error for " << missing;
            } catch (const EKevra &error) {
                EXPECT_EQ(error.ErrorCode, row.Code);
                EXPECT_STREQ(error.what(), row.Message);
            }
        }
        // Offered positions count from 0, so the number of offered entries is itself the first
        // position past the end.
        EXPECT_THROW(OfferedEntryValue(*row.Enumeration, CountOfferedEntries(*row.Enumeration)),
                     EKevra);
    }
    // The clock mode table knows more values than it offers: 8 is found at position 8 in the full
    // table, but the lookup among offered entries refuses it.
    EXPECT_EQ(PositionOfValue(ClockModeEnum, 8), 8);
    EXPECT_THROW(OfferedPositionOfValue(ClockModeEnum, 8), EKevra);
    // The table offers no entries, although the count attribute of the same parameter answers 1.
    EXPECT_EQ(CountOfferedEntries(MppCapabilityEnum), 0u);
}

// A positive code needs no text from the caller: the message is put together from the code's name,
// its number and its description.
TEST(KevraEnumerations, PositiveCodesBuildTheirMessageFromTheErrorTable) {
    EXPECT_STREQ(EKevra(2003).what(),
                 "KEVRA Error c2_failed_to_set_value (2003): Camera did not accept the new "
                 "setting.");
}

} // namespace
