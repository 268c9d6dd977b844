// Loading the configuration into CameraSetup: each value's test and fallback, the active
// CCD's subkey, and the defaults when the store holds nothing.
#include "RegistryFixture.h"

#include <cstring>

using namespace brantis;

namespace {

using Field = int64_t (*)();

// These small readers let a row name the field it checks by function pointer. CameraSetup is read
// when the function is called, so a row built before the load still sees the loaded value, and
// int64_t gives fields of different widths one type to compare in.
int64_t Address() {
    return CameraSetup.Address;
}
int64_t ShutterOpenDelay() {
    return CameraSetup.ShutterOpenDelay;
}
int64_t ShutterCloseDelay() {
    return CameraSetup.ShutterCloseDelay;
}
int64_t PreampOnDelay() {
    return CameraSetup.PreampOnDelay;
}
int64_t PreampOffDelay() {
    return CameraSetup.PreampOffDelay;
}
int64_t SerialSize() {
    return CameraSetup.SerialSize;
}
int64_t ParallelSize() {
    return CameraSetup.ParallelSize;
}
int64_t PreScan() {
    return CameraSetup.PreScan;
}
int64_t PostScan() {
    return CameraSetup.PostScan;
}
int64_t ParallelDelay() {
    return CameraSetup.ParallelDelay;
}
int64_t ParallelStates() {
    return CameraSetup.ParallelStates;
}
int64_t PreflashDelay() {
    return CameraSetup.PreflashDelay;
}
int64_t ClearCount() {
    return CameraSetup.ClearCount;
}
int64_t MPPClocking() {
    return CameraSetup.MPPClocking;
}
int64_t MPPExposure() {
    return CameraSetup.MPPExposure;
}
int64_t FrameTransfer() {
    return CameraSetup.FrameTransfer;
}

// A row with this value stands for an absent entry. LoadWith still passes the pair on to WriteKey
// instead of dropping it.
const StoredValue Missing{};
// The cast to 32 bits is what makes negative rows possible: -1 is stored as 0xFFFFFFFF and -5 as
// 0xFFFFFFFB, and the loader has to recognise them as out of range.
StoredValue Number(int64_t value) {
    return static_cast<uint32_t>(value);
}
// Gives the entry a text type even when the characters are digits, so Text("768") tests the type
// check and not a number conversion.
StoredValue Text(const char *value) {
    return std::string(value);
}

// One value of the store, as written, and the field it ends in.
struct ValueRow {
    // Shown by SCOPED_TRACE when a check in the row's loop fails.
    const char *Case;
    const char *Name;
    StoredValue Stored;
    // Called after the load. It may be null where a test uses the row just to feed LoadWith, which
    // reads Name and Stored alone.
    Field Loaded;
    int64_t Expected;
};

// The active CCD "KAF 1400" with valid values throughout; a row replaces one of them.
const std::vector<NamedValue> ValidCCD = {
    {"SerialSize", Number(1317)},   {"ParallelSize", Number(1035)}, {"PreScan", Number(26)},
    {"PostScan", Number(13)},       {"ParallelDelay", Number(30)},  {"ParallelStates", Number(8)},
    {"PreflashDelay", Number(250)}, {"ClearCount", Number(3)},      {"MPPClocking", Number(1)},
    {"MPPExposure", Number(1)},     {"FrameTransfer", Number(1)},
};

// The numbers differ from the defaults (Address 0x300 against 0x220, open delay 20 against 10), so
// a loaded value can't be mistaken for a fallback. ActiveCCD has to stay the last entry, because
// ActiveCCDNamesTheSubkeyRead replaces it through back().
const std::vector<NamedValue> ValidMain = {
    {"Address", Number(0x300)},       {"ADCOption", Number(1)},
    {"ShutterOpenDelay", Number(20)}, {"ShutterCloseDelay", Number(30)},
    {"PreampOnDelay", Number(40)},    {"PreampOffDelay", Number(6000)},
    {"ActiveCCD", Text("KAF 1400")},
};

class ConfigurationLoadingTest : public RegistryTest {
protected:
    // The base fixture is set up first, then the driver's globals are reset, since they outlive a
    // single test and would carry the values of an earlier load.
    void SetUp() override {
        RegistryTest::SetUp();
        ResetDriverDefaults();
    }
    // Writes the valid configuration with one value replaced (or left out), then loads.
    void LoadWith(const std::vector<NamedValue> &base, const std::string &subkey,
                  const ValueRow &row) {
        // The rows of a test share one store, so what the previous row wrote must go first.
        ClearStore();
        std::vector<NamedValue> values;
        // The entry under test is skipped here and appended below, so the key never gets the same
        // name twice.
        for (const NamedValue &value : base)
            if (value.Name != row.Name)
                values.push_back(value);
        values.push_back({row.Name, row.Stored});
        // An empty subkey means that base holds the main values; otherwise base holds the CCD's.
        // The other half is written valid in both cases, so a wrong field can be traced to the
        // replaced value.
        if (subkey.empty()) {
            WriteKey("", values);
            WriteKey("KAF 1400", ValidCCD);
        } else {
            WriteKey("", ValidMain);
            WriteKey(subkey, values);
        }
        // Without this reset a field that the load leaves alone would still show the previous
        // row's result.
        ResetDriverDefaults();
        LoadDriverConfiguration();
    }
};

// With no CCD subkey to read, the CCD fields keep the driver defaults, such as a serial size of 0
// and a parallel delay of 42. These differ from the fallbacks used when the subkey exists but
// lacks a value, which are 1 and 0 for the same two fields.
TEST_F(ConfigurationLoadingTest, EmptyStoreLeavesEveryDefault) {
    LoadDriverConfiguration();
    EXPECT_EQ(CameraSetup.Address, 0x220);
    EXPECT_EQ(CameraSetup.AdcSpeed, 2);
    EXPECT_EQ(CameraSetup.AdcBits, 14);
    EXPECT_EQ(CameraSetup.ShutterOpenDelay, 10);
    EXPECT_EQ(CameraSetup.ShutterCloseDelay, 10);
    EXPECT_EQ(CameraSetup.PreampOnDelay, 0);
    EXPECT_EQ(CameraSetup.PreampOffDelay, 5000u);
    EXPECT_STREQ(CameraSetup.ActiveCCD, "KAF 1400");
    EXPECT_EQ(CameraSetup.SerialSize, 0);
    EXPECT_EQ(CameraSetup.ParallelSize, 0);
    EXPECT_EQ(CameraSetup.ParallelDelay, 42);
    EXPECT_EQ(CameraSetup.ParallelStates, 6);
    EXPECT_EQ(CameraSetup.ClearCount, 5);
    EXPECT_EQ(CameraSetup.ClearMode, 1);
    EXPECT_EQ(CameraSetup.ShutterMode, 1);
    EXPECT_EQ(CameraSetup.GainIndex, 1);
    EXPECT_EQ(CameraSetup.RetryCount, 5);
    EXPECT_EQ(CameraSetup.Timeout, 5000);
    EXPECT_EQ(CameraSetup.DriverVersion, 512);
    EXPECT_EQ(SequenceState.FrameCount, 1u);
    EXPECT_EQ(SequenceState.ExposureTime, 200u);
    EXPECT_EQ(SequenceState.SerialBin, 1);
    EXPECT_EQ(SequenceState.ParallelBin, 1);
    EXPECT_FALSE(SequenceState.CameraOpen);
}

// Loading must open keys without creating them, both when there is no store file and when
// ActiveCCD names a subkey that does not exist.
TEST_F(ConfigurationLoadingTest, ReadingCreatesNothing) {
    LoadDriverConfiguration();
    EXPECT_FALSE(std::filesystem::exists(StoreFile()));

    WriteKey("", {{"ActiveCCD", Text("Missing CCD")}});
    LoadDriverConfiguration();
    EXPECT_FALSE(KeyExists(std::string(platform::ConfigurationKeyPath) + "\\Missing CCD"));
}

// Two rules show in the rows. Address is cut to its low 16 bits, so 0x12345 becomes 0x2345, while
// a delay out of range is replaced whole: 65536 gives the open delay's default of 10, not 0. The
// preamp off delay has a wider range, up to 0x7FFFFFFF, and -1 falls back to 5000.
TEST_F(ConfigurationLoadingTest, MainValuesTakenOrFallenBack) {
    const ValueRow rows[] = {
        {"address 0x270", "Address", Number(0x270), Address, 0x270},
        {"address low 16 bits", "Address", Number(0x12345), Address, 0x2345},
        {"address missing", "Address", Missing, Address, 0x220},
        {"address as text", "Address", Text("768"), Address, 0x220},
        {"open delay 65535", "ShutterOpenDelay", Number(65535), ShutterOpenDelay, 65535},
        {"open delay 65536", "ShutterOpenDelay", Number(65536), ShutterOpenDelay, 10},
        {"open delay -1", "ShutterOpenDelay", Number(-1), ShutterOpenDelay, 10},
        {"open delay as text", "ShutterOpenDelay", Text("20"), ShutterOpenDelay, 10},
        {"close delay 0", "ShutterCloseDelay", Number(0), ShutterCloseDelay, 0},
        {"close delay 70000", "ShutterCloseDelay", Number(70000), ShutterCloseDelay, 10},
        {"close delay missing", "ShutterCloseDelay", Missing, ShutterCloseDelay, 10},
        {"preamp on 65535", "PreampOnDelay", Number(65535), PreampOnDelay, 65535},
        {"preamp on 65536", "PreampOnDelay", Number(65536), PreampOnDelay, 0},
        {"preamp off 100000", "PreampOffDelay", Number(100000), PreampOffDelay, 100000},
        {"preamp off largest", "PreampOffDelay", Number(0x7FFFFFFF), PreampOffDelay, 0x7FFFFFFF},
        {"preamp off 0", "PreampOffDelay", Number(0), PreampOffDelay, 0},
        {"preamp off -1", "PreampOffDelay", Number(-1), PreampOffDelay, 5000},
        {"preamp off missing", "PreampOffDelay", Missing, PreampOffDelay, 5000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Case);
        LoadWith(ValidMain, "", row);
        EXPECT_EQ(row.Loaded(), row.Expected);
        // The other values are read on their own and still load.
        EXPECT_EQ(CameraSetup.AdcSpeed, 1);
        // The serial size comes from the CCD subkey, so this also shows that a bad main value does
        // not stop the subkey from being read.
        EXPECT_EQ(CameraSetup.SerialSize, 1317);
    }
}

// Options 0 to 5 each select a pair of speed and bit depth; the speed is not simply the option, as
// 3 and 4 both give 2. Anything else, including the text "5", gives speed 2 with 14 bits, the same
// pair as option 3.
TEST_F(ConfigurationLoadingTest, ConverterOptionsGiveSpeedAndDepth) {
    const struct {
        StoredValue Option;
        uint16_t Speed;
        uint16_t Bits;
    } rows[] = {
        {Number(0), 0, 16}, {Number(1), 1, 14}, {Number(2), 2, 12}, {Number(3), 2, 14},
        {Number(4), 2, 16}, {Number(5), 3, 12}, {Number(6), 2, 14}, {Number(-1), 2, 14},
        {Text("5"), 2, 14}, {Missing, 2, 14},
    };
    for (const auto &row : rows) {
        // The reader is null and the expected value 0 because one option sets two fields, which
        // are checked directly below.
        LoadWith(ValidMain, "", {"option", "ADCOption", row.Option, nullptr, 0});
        EXPECT_EQ(CameraSetup.AdcSpeed, row.Speed);
        EXPECT_EQ(CameraSetup.AdcBits, row.Bits);
    }
}

// The subkey exists in these rows, so a missing value takes its own fallback and not the driver
// default: ClearCount ends as 0, not 5. Sizes below 1 become 1, and larger ones keep their low 16
// bits, so 70000 - 65536 = 4464. Prescan and postscan must be below the serial size of 1317, so
// 1316 stays and 1317 becomes 0. For the flags, any nonzero integer shown loads as 1.
TEST_F(ConfigurationLoadingTest, CCDValuesTakenOrFallenBack) {
    const ValueRow rows[] = {
        {"serial size 0", "SerialSize", Number(0), SerialSize, 1},
        {"serial size -5", "SerialSize", Number(-5), SerialSize, 1},
        {"serial size missing", "SerialSize", Missing, SerialSize, 1},
        {"serial size 1", "SerialSize", Number(1), SerialSize, 1},
        {"serial size low 16 bits", "SerialSize", Number(70000), SerialSize, 4464},
        {"parallel size 0", "ParallelSize", Number(0), ParallelSize, 1},
        {"parallel size 2048", "ParallelSize", Number(2048), ParallelSize, 2048},
        {"prescan at serial size", "PreScan", Number(1317), PreScan, 0},
        {"prescan inside", "PreScan", Number(26), PreScan, 26},
        {"prescan last column", "PreScan", Number(1316), PreScan, 1316},
        {"prescan -1", "PreScan", Number(-1), PreScan, 0},
        {"postscan at serial size", "PostScan", Number(1317), PostScan, 0},
        {"postscan inside", "PostScan", Number(13), PostScan, 13},
        {"parallel delay missing", "ParallelDelay", Missing, ParallelDelay, 0},
        {"parallel delay 65536", "ParallelDelay", Number(65536), ParallelDelay, 0},
        {"parallel delay 65535", "ParallelDelay", Number(65535), ParallelDelay, 65535},
        {"parallel states missing", "ParallelStates", Missing, ParallelStates, 0},
        {"parallel states 9", "ParallelStates", Number(9), ParallelStates, 9},
        {"preflash 65535", "PreflashDelay", Number(65535), PreflashDelay, 65535},
        {"preflash -1", "PreflashDelay", Number(-1), PreflashDelay, 0},
        {"clear count missing", "ClearCount", Missing, ClearCount, 0},
        {"clear count 7", "ClearCount", Number(7), ClearCount, 7},
        {"clear count 65536", "ClearCount", Number(65536), ClearCount, 0},
        {"MPP clocking 0", "MPPClocking", Number(0), MPPClocking, 0},
        {"MPP clocking missing", "MPPClocking", Missing, MPPClocking, 0},
        {"MPP exposure all bits", "MPPExposure", Number(-1), MPPExposure, 1},
        {"frame transfer 2", "FrameTransfer", Number(2), FrameTransfer, 1},
        {"frame transfer as text", "FrameTransfer", Text("1"), FrameTransfer, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Case);
        LoadWith(ValidCCD, "KAF 1400", row);
        EXPECT_EQ(row.Loaded(), row.Expected);
        EXPECT_EQ(CameraSetup.ShutterOpenDelay, 20) << "main values load as well";
        // Rows that replace SerialSize have already checked it against their own expected value,
        // which need not be 1317.
        if (std::string(row.Name) != "SerialSize") {
            EXPECT_EQ(CameraSetup.SerialSize, 1317);
        }
    }
}

TEST_F(ConfigurationLoadingTest, OverscanIsTestedAgainstTheSerialSizeAsStored) {
    // A missing serial size falls back to 1, so no prescan column fits.
    WriteKey("", ValidMain);
    WriteKey("KAF 1400", {{"PreScan", Number(26)}, {"PostScan", Number(0)}});
    LoadDriverConfiguration();
    // The subkey was found, so the absent size becomes 1 and not the default 0 that remains when
    // there is no subkey.
    EXPECT_EQ(CameraSetup.SerialSize, 1);
    EXPECT_EQ(CameraSetup.PreScan, 0);
    EXPECT_EQ(CameraSetup.PostScan, 0);
}

// The valid CCD values sit under a name that ActiveCCD does not select. The main values must still
// load, while the CCD fields stay at their defaults; no other subkey is searched as a substitute.
TEST_F(ConfigurationLoadingTest, MissingCCDSubkeyKeepsTheCCDDefaults) {
    WriteKey("", ValidMain);
    WriteKey("KAF 0400", ValidCCD);
    LoadDriverConfiguration();
    EXPECT_EQ(CameraSetup.Address, 0x300);
    EXPECT_EQ(CameraSetup.PreampOffDelay, 6000u);
    EXPECT_EQ(CameraSetup.SerialSize, 0);
    EXPECT_EQ(CameraSetup.ParallelSize, 0);
    EXPECT_EQ(CameraSetup.ParallelDelay, 42);
    EXPECT_EQ(CameraSetup.ParallelStates, 6);
    EXPECT_EQ(CameraSetup.ClearCount, 5);
    EXPECT_FALSE(CameraSetup.MPPClocking);
}

TEST_F(ConfigurationLoadingTest, ActiveCCDNamesTheSubkeyRead) {
    const struct {
        const char *Case;
        StoredValue Stored;
        const char *Subkey; // where the CCD values are written
        // The name expected after trimming the blanks at both ends and cutting to sixteen bytes,
        // or the default name when nothing usable is stored.
        const char *ActiveCCD;
        // False means that the CCD fields must be left at their defaults.
        bool SubkeyRead;
    } rows[] = {
        {"plain", Text("KAF 1400"), "KAF 1400", "KAF 1400", true},
        {"blanks around", Text(" \tKAF 1400 \r\n"), "KAF 1400", "KAF 1400", true},
        {"inner blanks kept", Text("KAF  1400"), "KAF  1400", "KAF  1400", true},
        {"twenty characters cut to sixteen", Text("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOP",
         "ABCDEFGHIJKLMNOP", true},
        {"cut name opens no longer subkey", Text("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOPQRST",
         "ABCDEFGHIJKLMNOP", false},
        {"exactly sixteen", Text("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", true},
        {"empty falls back", Text(""), "KAF 1400", "KAF 1400", true},
        {"only blanks falls back", Text("   \t"), "KAF 1400", "KAF 1400", true},
        {"missing falls back", Missing, "KAF 1400", "KAF 1400", true},
        {"integer falls back", Number(5), "KAF 1400", "KAF 1400", true},
        {"other CCD", Text("TH 7863"), "TH 7863", "TH 7863", true},
        // A name that would lead the path further down opens nothing.
        {"backslash", Text("KAF\\1400"), "KAF\\1400", "KAF\\1400", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Case);
        // Rows depend on this. The row with the twenty-character name cut to sixteen writes the
        // subkey "ABCDEFGHIJKLMNOP", and the next row expects that subkey to be absent.
        ClearStore();
        std::vector<NamedValue> main = ValidMain;
        // Replaces ActiveCCD, the last entry of ValidMain.
        main.back() = {"ActiveCCD", row.Stored};
        WriteKey("", main);
        WriteKey(row.Subkey, ValidCCD);
        ResetDriverDefaults();
        LoadDriverConfiguration();
        EXPECT_STREQ(CameraSetup.ActiveCCD, row.ActiveCCD);
        // 1317 is the size in ValidCCD and 0 the driver default, so this value tells whether the
        // subkey was opened.
        EXPECT_EQ(CameraSetup.SerialSize, row.SubkeyRead ? 1317 : 0);
    }
}

// The two-byte character would take bytes 16 and 17. A plain cut at sixteen would keep its first
// byte alone, so the name has to end after fifteen.
TEST_F(ConfigurationLoadingTest, ACutNeverSplitsACharacter) {
    // Fifteen letters and a two-byte character: the character does not fit whole.
    WriteKey("", {{"ActiveCCD", Text("ABCDEFGHIJKLMNO\xC3\xA9XYZ")}});
    LoadDriverConfiguration();
    EXPECT_STREQ(CameraSetup.ActiveCCD, "ABCDEFGHIJKLMNO");
}

// Values missing from the active subkey take their fallbacks, 1 for the parallel size and 0 for
// the clear count, and are not filled in from the other CCD's 1035 and 3.
TEST_F(ConfigurationLoadingTest, OtherCCDSubkeysPlayNoPart) {
    WriteKey("", ValidMain);
    WriteKey("KAF 1400", {{"SerialSize", Number(768)}});
    WriteKey("KAF 0400", ValidCCD);
    LoadDriverConfiguration();
    EXPECT_EQ(CameraSetup.SerialSize, 768);
    EXPECT_EQ(CameraSetup.ParallelSize, 1);
    EXPECT_EQ(CameraSetup.ClearCount, 0);
}

} // namespace
