// The command lists of an exposure: their entries for every region, mode and setting, the
// exposure count and scale, the checks before any port access, and the short lists.
#include "LinkFixture.h"

#include <gmock/gmock.h>

#include <string>

namespace brantis::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The first two go through StartExposure and differ in its flag, true leaving the shutter entries
// out; Gated goes through StartGatedExposure, which builds its list by rules of its own.
enum class Mode { Timed, TimedShutterClosed, Gated };

void StartFrame(Mode mode) {
    switch (mode) {
    case Mode::Timed:
        StartExposure(false);
        break;
    case Mode::TimedShutterClosed:
        StartExposure(true);
        break;
    case Mode::Gated:
        StartGatedExposure();
        break;
    }
}

using Events = std::vector<TrafficEvent>;

// Joins the parts in the order given. The lists are compared entry by entry, so the order of the
// parts is part of the expectation.
Events Concat(std::initializer_list<Events> parts) {
    Events all;
    for (const Events &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The fixture's region (columns 10..49 and rows 5..64, binned 2 x 2, on 100 x 80 pixels with
// 4 prescan and 6 postscan columns): Lead 14, Trail 52, Rows after 15, flush 550.
const Events FixtureReadout{
    Entry(opParallelDiscard, 5), Entry(opSerialDiscard, 550), Entry(opRepeat, 30),
    Entry(opParallelBin, 2),     Entry(opSerialDiscard, 14),  Entry(opSerialRead, 20),
    Entry(opSerialDiscard, 52),  Entry(opEndRepeat),          Entry(opParallelDiscard, 15)};
// Closes each expected list of the suite below. The run command stands after opEnd, so a list
// started before its last entry fails the comparison.
const Events ListEnd{Entry(opEnd), Hc(hcRunList)};

struct ListCase {
    std::string Name;
    Mode FrameMode;
    // Runs inside the test body, on top of the fixture's settings, so a case names only what it
    // changes.
    std::function<void()> Adjust;
    Events Expected; // host commands and list entries
};

class ExposureListTest : public LinkTest, public ::testing::WithParamInterface<ListCase> {};

// Compares the complete sequence, so a missing, additional or displaced entry fails, not only a
// wrong value.
TEST_P(ExposureListTest, SendsTheListOfTheFrame) {
    GetParam().Adjust();
    StartFrame(GetParam().FrameMode);
    EXPECT_THAT(Commands(), ElementsAreArray(GetParam().Expected));
    // Commands() holds only host commands and list entries; stray or malformed writes show only in
    // the whole traffic.
    EXPECT_THAT(OfKinds(Traffic(), {TrafficKind::Malformed, TrafficKind::OtherWrite}),
                ::testing::IsEmpty());
}

// Stands in for "no change", because calling an empty std::function would throw.
void Unchanged() {}

// Makes the trailing discard negative. Lead is 0 + 10 = 10 and Trail is 100 + 0 - 10 - 100 x 1 =
// -10, by the same sum that gives the fixture 100 + 6 - 14 - 20 x 2 = 52. No rows are left before
// or after the region, and the flush is (100 + 10 + 0) x 5 = 550.
void FullWidthWithPrescanOnly() {
    CameraSetup.PreScan = 10;
    CameraSetup.PostScan = 0;
    SequenceState.SerialStart = 0;
    SequenceState.SerialCount = 100;
    SequenceState.SerialBin = 1;
    SequenceState.ParallelStart = 0;
    SequenceState.ParallelCount = 80;
    SequenceState.ParallelBin = 1;
}

// The clearing and exposure entries of a timed frame at ClearCount 1: a single discard of all 80
// rows, without a repeat around it. The gated case cannot share this, as it clears with opClear.
const Events FullWidthWithPrescanOnlyHead{Entry(opParallelDiscard, 80), Entry(opShutterOpen),
                                          Entry(opExpose, 1), Entry(opShutterClose)};

// The common order is count, binning, speed, clearing, preflash, shutter open, expose, shutter
// close, readout. With the shutter closed the count is 120: the 100 ms and 20 ms of delays; yet a
// time of 0 stays 0 and gets no delays. opExpose is left out when the count is 0. The preamp is
// switched off at 5001 ms and not at 5000, so the delay itself still counts as short, and it comes
// back on before the readout. Three clearings put the discard between opRepeat 3 and opEndRepeat.
INSTANTIATE_TEST_SUITE_P(
    Lists, ExposureListTest,
    ::testing::Values(
        ListCase{"TimedShutterOpensAroundExposure", Mode::Timed, Unchanged,
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 100), Entry(opSerialBinning, 2),
                          Entry(opReadoutSpeed, 37), Entry(opParallelDiscard, 80),
                          Entry(opShutterOpen), Entry(opExpose, 1), Entry(opShutterClose)},
                         FixtureReadout, ListEnd})},
        ListCase{"ShutterClosedIntegratesThroughBothDelays", Mode::TimedShutterClosed, Unchanged,
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 120), Entry(opSerialBinning, 2),
                          Entry(opReadoutSpeed, 37), Entry(opParallelDiscard, 80),
                          Entry(opExpose, 1)},
                         FixtureReadout, ListEnd})},
        ListCase{"ShutterClosedZeroTimeEncodesZero", Mode::TimedShutterClosed,
                 [] { SequenceState.ExposureTime = 0; },
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 0), Entry(opSerialBinning, 2),
                          Entry(opReadoutSpeed, 37), Entry(opParallelDiscard, 80)},
                         FixtureReadout, ListEnd})},
        ListCase{"ZeroTimeKeepsShutterEntriesWithNothingBetween", Mode::Timed,
                 [] { SequenceState.ExposureTime = 0; },
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 0), Entry(opSerialBinning, 2),
                          Entry(opReadoutSpeed, 37), Entry(opParallelDiscard, 80),
                          Entry(opShutterOpen), Entry(opShutterClose)},
                         FixtureReadout, ListEnd})},
        ListCase{"ClearCount0SendsNoClearing", Mode::Timed, [] { CameraSetup.ClearCount = 0; },
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 100), Entry(opSerialBinning, 2),
                          Entry(opReadoutSpeed, 37), Entry(opShutterOpen), Entry(opExpose, 1),
                          Entry(opShutterClose)},
                         FixtureReadout, ListEnd})},
        ListCase{"ClearCount3RepeatsTheDiscard", Mode::Timed, [] { CameraSetup.ClearCount = 3; },
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 100), Entry(opSerialBinning, 2),
                          Entry(opReadoutSpeed, 37), Entry(opRepeat, 3),
                          Entry(opParallelDiscard, 80), Entry(opEndRepeat), Entry(opShutterOpen),
                          Entry(opExpose, 1), Entry(opShutterClose)},
                         FixtureReadout, ListEnd})},
        ListCase{"PreampStaysOnAtTheOffDelay", Mode::Timed,
                 [] { SequenceState.ExposureTime = 5000; },
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 5000),
                          Entry(opSerialBinning, 2), Entry(opReadoutSpeed, 37),
                          Entry(opParallelDiscard, 80), Entry(opShutterOpen), Entry(opExpose, 1),
                          Entry(opShutterClose)},
                         FixtureReadout, ListEnd})},
        ListCase{"PreampOffOneMillisecondPastTheOffDelay", Mode::Timed,
                 [] { SequenceState.ExposureTime = 5001; },
                 Concat({{Hc(hcBeginList), Entry(opPreampOff), Entry(opExposureCount, 5001),
                          Entry(opSerialBinning, 2), Entry(opReadoutSpeed, 37),
                          Entry(opParallelDiscard, 80), Entry(opShutterOpen), Entry(opExpose, 1),
                          Entry(opShutterClose), Entry(opPreampOn)},
                         FixtureReadout, ListEnd})},
        ListCase{"PreflashAfterClearingBeforeShutter", Mode::Timed,
                 [] { CameraSetup.PreflashDelay = 25; },
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 100), Entry(opSerialBinning, 2),
                          Entry(opReadoutSpeed, 37), Entry(opParallelDiscard, 80),
                          Entry(opPreflash, 25), Entry(opShutterOpen), Entry(opExpose, 1),
                          Entry(opShutterClose)},
                         FixtureReadout, ListEnd})},
        ListCase{"FullChipUnbinnedWithoutScanColumnsDiscardsNothing", Mode::Timed,
                 [] {
                     // The order matters: the helper sets PreScan to 10 and the next line takes it
                     // back to 0. Lead and Trail are then both 0, and so are the rows before and
                     // after, and a discard of 0 gets no entry. Only the flush remains, (100 + 0 +
                     // 0) x 5 = 500.
                     FullWidthWithPrescanOnly();
                     CameraSetup.PreScan = 0;
                 },
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 100), Entry(opSerialBinning, 1),
                          Entry(opReadoutSpeed, 37)},
                         FullWidthWithPrescanOnlyHead,
                         {Entry(opSerialDiscard, 500), Entry(opRepeat, 80),
                          Entry(opParallelBin, 1), Entry(opSerialRead, 100), Entry(opEndRepeat)},
                         ListEnd})},
        ListCase{"TimedDropsNegativeTrail", Mode::Timed, FullWidthWithPrescanOnly,
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 100), Entry(opSerialBinning, 1),
                          Entry(opReadoutSpeed, 37)},
                         FullWidthWithPrescanOnlyHead,
                         {Entry(opSerialDiscard, 550), Entry(opRepeat, 80),
                          Entry(opParallelBin, 1), Entry(opSerialDiscard, 10),
                          Entry(opSerialRead, 100), Entry(opEndRepeat)},
                         ListEnd})},
        ListCase{"GatedSendsNegativeTrailModulo65536", Mode::Gated, FullWidthWithPrescanOnly,
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 100), Entry(opSerialBinning, 1),
                          Entry(opReadoutSpeed, 37), Entry(opClear), Entry(opShutterOpen),
                          Entry(opExpose, 1), Entry(opShutterClose), Entry(opSerialDiscard, 550),
                          Entry(opRepeat, 80), Entry(opParallelBin, 1),
                          Entry(opSerialDiscard, 10), Entry(opSerialRead, 100),
                          Entry(opSerialDiscard, 65526), Entry(opEndRepeat)},
                         ListEnd})},
        ListCase{"FlushCountModulo65536", Mode::Timed,
                 [] {
                     // An entry's count has 16 bits, so the flush goes out as 65585 - 65536 = 49.
                     // The wide chip also lengthens the trailing discard, 13107 + 6 - 14 - 40 =
                     // 13059, which still fits.
                     CameraSetup.SerialSize = 13107; // (13107 + 4 + 6) x 5 = 65585
                 },
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 100), Entry(opSerialBinning, 2),
                          Entry(opReadoutSpeed, 37), Entry(opParallelDiscard, 80),
                          Entry(opShutterOpen), Entry(opExpose, 1), Entry(opShutterClose),
                          Entry(opParallelDiscard, 5), Entry(opSerialDiscard, 49),
                          Entry(opRepeat, 30), Entry(opParallelBin, 2),
                          Entry(opSerialDiscard, 14), Entry(opSerialRead, 20),
                          Entry(opSerialDiscard, 13059), Entry(opEndRepeat),
                          Entry(opParallelDiscard, 15)},
                         ListEnd})},
        ListCase{"GatedClearsOnceAndBracketsTheExposure", Mode::Gated, Unchanged,
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 100), Entry(opSerialBinning, 2),
                          Entry(opReadoutSpeed, 37), Entry(opClear), Entry(opShutterOpen),
                          Entry(opExpose, 1), Entry(opShutterClose)},
                         FixtureReadout, ListEnd})},
        ListCase{"GatedIgnoresClearCountAndPreamp", Mode::Gated,
                 [] {
                     // Each of the two settings would change a timed list: 3 would put a repeat
                     // around the clearing, and 6000 ms is past the 5000 ms preamp delay. The
                     // gated list keeps its single opClear and has no preamp entries.
                     CameraSetup.ClearCount = 3;
                     SequenceState.ExposureTime = 6000;
                 },
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 6000),
                          Entry(opSerialBinning, 2), Entry(opReadoutSpeed, 37), Entry(opClear),
                          Entry(opShutterOpen), Entry(opExpose, 1), Entry(opShutterClose)},
                         FixtureReadout, ListEnd})},
        ListCase{"GatedZeroTimeWithPreflash", Mode::Gated,
                 [] {
                     // Two edge cases in one list: the preflash stands between opClear and the
                     // shutter, and with a count of 0 the shutter opens and closes with no
                     // opExpose between.
                     SequenceState.ExposureTime = 0;
                     CameraSetup.PreflashDelay = 7;
                 },
                 Concat({{Hc(hcBeginList), Entry(opExposureCount, 0), Entry(opSerialBinning, 2),
                          Entry(opReadoutSpeed, 37), Entry(opClear), Entry(opPreflash, 7),
                          Entry(opShutterOpen), Entry(opShutterClose)},
                         FixtureReadout, ListEnd})}),
    [](const auto &test) { return test.param.Name; });

// The time is sent as Count x Scale, with the smallest power of two that brings the count into 16
// bits. 100000 does not fit, so it becomes 50000 x 2. The division rounds down: 65537 gives 32768
// x 2, which is 65536 ms.
struct EncodingCase {
    uint32_t ExposureTime; // milliseconds
    Mode FrameMode;
    uint16_t Count;
    uint16_t Scale; // 0: no opExpose
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EncodingCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const EncodingCase &c, std::ostream *out) {
    *out << c.ExposureTime << " ms, mode " << static_cast<int>(c.FrameMode);
}

class ExposureEncodingTest : public LinkTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(ExposureEncodingTest, SendsCountAndPowerOfTwoScale) {
    const EncodingCase &c = GetParam();
    SequenceState.ExposureTime = c.ExposureTime;
    // No 32-bit time exceeds this delay, so even the longest exposures here stay on the preamp's
    // short side and the cases vary in the encoding alone.
    CameraSetup.PreampOffDelay = 0xFFFFFFFF;
    StartFrame(c.FrameMode);
    Events exposure;
    // Keeps the two entries in the order they were sent, so the comparison also fails if opExpose
    // comes before the count it scales. The rest of the list is covered by the suite above.
    for (const TrafficEvent &event : Commands())
        if (event.Kind == TrafficKind::ListEntry &&
            (event.Value == opExposureCount || event.Value == opExpose))
            exposure.push_back(event);
    Events expected{Entry(opExposureCount, c.Count)};
    // For a time of 0 the expected list has the count alone, so an opExpose that is sent
    // nevertheless fails the test.
    if (c.Scale != 0)
        expected.push_back(Entry(opExpose, c.Scale));
    EXPECT_THAT(exposure, ElementsAreArray(expected));
}

// The values sit on both sides of each limit. 65535 is the last time with scale 1. 0x7FFFFFFF /
// 32768 rounds down to 65535, and longer times stay at that pair, 65535 x 32768 = 2147450880 ms.
// With the shutter closed 20 ms are added: 0xFFFFFFFF would wrap to 19 in 32 bits and be sent as
// 19 x 1, and 0x7FFFFFF0 becomes 0x80000004, just past the limit.
INSTANTIATE_TEST_SUITE_P(
    Values, ExposureEncodingTest,
    ::testing::Values(EncodingCase{0, Mode::Timed, 0, 0}, EncodingCase{1, Mode::Timed, 1, 1},
                      EncodingCase{65535, Mode::Timed, 65535, 1},
                      EncodingCase{65536, Mode::Timed, 32768, 2},
                      EncodingCase{65537, Mode::Timed, 32768, 2},
                      EncodingCase{100000, Mode::Timed, 50000, 2},
                      EncodingCase{100000, Mode::Gated, 50000, 2},
                      EncodingCase{0x7FFFFFFF, Mode::Timed, 65535, 32768},
                      // Past what a 16-bit scale carries: the longest encodable time.
                      EncodingCase{0x80000000, Mode::Gated, 65535, 32768},
                      EncodingCase{0xFFFFFFFF, Mode::Timed, 65535, 32768},
                      // The shutter delays push the value past 32 bits; it must not wrap.
                      EncodingCase{0xFFFFFFFF, Mode::TimedShutterClosed, 65535, 32768},
                      EncodingCase{0x7FFFFFF0, Mode::TimedShutterClosed, 65535, 32768}));

TEST_F(LinkTest, ReadoutSpeedWordFollowsConverterSpeed) {
    // Speed 3 shares the word of speed 2, which is also the 37 seen in the lists above.
    const std::pair<uint16_t, uint16_t> speeds[] = {{0, 121}, {1, 181}, {2, 37}, {3, 37}};
    for (const auto &[adcSpeed, word] : speeds) {
        // Needed for the last round: it expects the same word as the one before and would
        // otherwise find that round's entry.
        ports.ClearAccesses();
        CameraSetup.AdcSpeed = adcSpeed;
        StartExposure(false);
        const Events commands = Commands();
        EXPECT_NE(std::find(commands.begin(), commands.end(), Entry(opReadoutSpeed, word)),
                  commands.end())
            << "speed " << adcSpeed;
    }
}

// One setting and the code each of the three operations must report for it. They differ because
// the operations check in different orders and the gated one leaves some checks out.
struct CheckCase {
    std::string Name;
    std::function<void()> Adjust;
    int32_t Prepare; // expected code, 0: passes
    int32_t Timed;
    int32_t Gated;
};

class ListCheckTest : public LinkTest, public ::testing::WithParamInterface<CheckCase> {};

// Runs the three operations one after the other on the same settings. A check that fails must do
// so before the first port access, so that a refused exposure leaves the card as it was.
TEST_P(ListCheckTest, ChecksInOrderBeforeAnyPortAccess) {
    GetParam().Adjust();
    const std::pair<std::function<void()>, int32_t> operations[] = {
        {PrepareAcquisition, GetParam().Prepare},
        {[] { StartExposure(false); }, GetParam().Timed},
        {StartGatedExposure, GetParam().Gated}};
    const char *names[] = {"PrepareAcquisition", "StartExposure", "StartGatedExposure"};
    for (size_t i = 0; i < 3; ++i) {
        // An operation that passes may leave accesses behind, which would be blamed on the next
        // one.
        ports.ClearAccesses();
        EXPECT_EQ(ErrorCodeOf(operations[i].first), operations[i].second) << names[i];
        // Only a refused operation must leave the ports alone; one that passes is expected to use
        // them.
        if (operations[i].second != 0) {
            EXPECT_TRUE(ports.Accesses().empty()) << names[i] << " touched the card";
        }
    }
}

// Cases with two errors at once show the order. PrepareAcquisition checks the chip size (118), the
// binning (32004), the region (3013), then the buffer (15). StartExposure checks chip size,
// buffer, region, then binning. StartGatedExposure begins like StartExposure, but accepts a serial
// bin of 0 and an empty region, and answers 32004 for some regions that the others refuse with
// 3013. Changing the order of the checks changes the codes here.
INSTANTIATE_TEST_SUITE_P(
    Checks, ListCheckTest,
    ::testing::Values(
        CheckCase{"NoCcdGeometry", [] { CameraSetup.SerialSize = 0; }, 118, 118, 118},
        CheckCase{"NoRowsAndNoBuffer",
                  [] {
                      // Both errors are present, and 118 from all three shows that the chip size
                      // is looked at before the buffer.
                      CameraSetup.ParallelSize = 0;
                      SequenceState.FrameBuffer = nullptr;
                  },
                  118, 118, 118},
        CheckCase{"NoBuffer", [] { SequenceState.FrameBuffer = nullptr; }, 15, 15, 15},
        CheckCase{"SerialBinZero", [] { SequenceState.SerialBin = 0; }, 32004, 32004, 0},
        CheckCase{"ParallelBinZeroAndNoBuffer",
                  [] {
                      // Separates the orders: PrepareAcquisition comes to the binning first, while
                      // the two start functions stop at the missing buffer.
                      SequenceState.ParallelBin = 0;
                      SequenceState.FrameBuffer = nullptr;
                  },
                  32004, 15, 15},
        CheckCase{"BinZeroAndRegionOutside",
                  [] {
                      // Column 100 is the first one past a chip with columns 0 to 99.
                      // StartExposure reports the region here although it refuses a zero bin too,
                      // so its region check comes first.
                      SequenceState.SerialBin = 0;
                      SequenceState.SerialStart = 100;
                  },
                  32004, 3013, 3013},
        CheckCase{"RegionOutsideAndNoBuffer",
                  [] {
                      // Row 80 is the first one past rows 0 to 79. PrepareAcquisition reports the
                      // region before the buffer, the start functions the other way round.
                      SequenceState.ParallelStart = 80;
                      SequenceState.FrameBuffer = nullptr;
                  },
                  3013, 15, 15},
        CheckCase{"NoColumns", [] { SequenceState.SerialCount = 0; }, 3013, 3013, 0},
        CheckCase{"NoRows", [] { SequenceState.ParallelCount = 0; }, 3013, 3013, 0},
        CheckCase{"StartPastLastColumn", [] { SequenceState.SerialStart = 100; }, 3013, 3013, 3013},
        CheckCase{"StartPastLastRow", [] { SequenceState.ParallelStart = 80; }, 3013, 3013, 3013},
        CheckCase{"BinnedWidthEndsOneColumnPast",
                  [] {
                      // Without binning the region would fit, 11 + 45 = 56, so only the product
                      // with the bin takes it past column 100. The gated start answers this with
                      // 32004 instead of 3013.
                      SequenceState.SerialStart = 11;
                      SequenceState.SerialCount = 45; // 11 + 45 x 2 = 101
                  },
                  3013, 3013, 32004},
        CheckCase{"BinnedHeightEndsOneRowPast",
                  [] { SequenceState.ParallelCount = 38; }, // 5 + 38 x 2 = 81
                  3013, 3013, 32004},
        CheckCase{"UnbinnedTooWideRowsFit",
                  [] {
                      // 10 + 95 = 105 is too wide even unbinned, while the rows end at 5 + 30 x 2
                      // = 65. With only one direction outside, the gated start still answers
                      // 32004.
                      SequenceState.SerialCount = 95;
                      SequenceState.SerialBin = 1;
                  },
                  3013, 3013, 32004},
        CheckCase{"UnbinnedTooWideAndTooTall",
                  [] {
                      // Now both directions are outside before any binning, 10 + 95 = 105 and 5 +
                      // 90 = 95, and this is what brings the gated start to 3013. Together with
                      // the case above it pins down that one direction is not enough.
                      SequenceState.SerialCount = 95;
                      SequenceState.ParallelCount = 90;
                  },
                  3013, 3013, 3013},
        CheckCase{"CountTimesBinTakenIn32Bits",
                  [] {
                      // 65535 x 65535 is 1 modulo 65536 and overflows a signed int.
                      SequenceState.SerialCount = 65535;
                      // Cut to 16 bits the product would be 1, and the region would seem to end at
                      // 10 + 1 = 11, well inside the chip. As a wrapped signed int it would be
                      // -131071 and also pass.
                      SequenceState.SerialBin = 65535;
                  },
                  3013, 3013, 32004},
        CheckCase{"RegionTouchesBothFarEdges",
                  [] {
                      // An end equal to the chip's width is allowed, since it is the first column
                      // not read. With a start of 5 and a bin of 2 the rows can end at 79 or 81
                      // but not at 80, so 37 is the largest count that fits.
                      SequenceState.SerialCount = 45;   // 10 + 90 = 100
                      SequenceState.ParallelCount = 37; // 5 + 74 = 79
                  },
                  0, 0, 0}),
    [](const auto &test) { return test.param.Name; });

// Each flag stands for one command, and with both set the exposure command goes first. Traffic()
// is compared rather than Commands(), so the case without flags also shows that nothing else is
// written.
TEST_F(LinkTest, PrepareAcquisitionSendsOnlyTheMppCommandsItNeeds) {
    const struct {
        bool Exposure, Clocking;
        Events Expected;
    } cases[] = {{false, false, {}},
                 {true, false, {Hc(hcMppExposureOff)}},
                 {false, true, {Hc(hcMppClockingOff)}},
                 {true, true, {Hc(hcMppExposureOff), Hc(hcMppClockingOff)}}};
    for (const auto &c : cases) {
        ports.ClearAccesses();
        CameraSetup.MPPExposure = c.Exposure;
        CameraSetup.MPPClocking = c.Clocking;
        PrepareAcquisition();
        EXPECT_THAT(Traffic(), ElementsAreArray(c.Expected))
            << "MPP exposure " << c.Exposure << ", clocking " << c.Clocking;
    }
}

// The end of an exposure list: opEnd, the FIFO reset, the idle wait, then the run command.
std::vector<PortAccess> ExposureListTail(uint16_t base, uint8_t control) {
    // The accesses in exact order. The word goes out as three bytes, high to low, once the status
    // shows room. The FIFO reset then clears the run bit and sets it again, leaving the other bits
    // of `control` as they were. Only after the second status read does the run command follow, so
    // the list is complete before it starts.
    return {Read(base + RegIsr, IsrTxde),
            Write(base + RegTxh, 0),
            Write(base + RegTxm, 0),
            Write(base + RegTxl, opEnd),
            Read(base + RegControl, control),
            Write(base + RegControl, control & ~ControlFifoRun),
            Write(base + RegControl, control | ControlFifoRun),
            Read(base + RegIsr, IsrTxde),
            Read(base + RegCvr, 0),
            Write(base + RegCvr, 0x80 | hcRunList)};
}

TEST_F(LinkTest, TimedListEndsWithFifoResetIdleWaitAndRun) {
    StartExposure(false);
    const auto &a = ports.Accesses();
    const auto tail = ExposureListTail(Base, InitialControl);
    // Stops the test here if too little was recorded; the iterator below would otherwise point
    // before the first access.
    ASSERT_GE(a.size(), tail.size());
    EXPECT_THAT(std::vector(a.end() - tail.size(), a.end()), ElementsAreArray(tail));
    // The gate is left as it was.
    EXPECT_EQ(ports.CountOf(PortAccessKind::Write, Port(RegGate)), 0u);
    // The two writes are the reset's run bit off and on; a third would mean that the timed start
    // changed the control register elsewhere.
    EXPECT_EQ(ports.CountOf(PortAccessKind::Write, Port(RegControl)), 2u);
}

TEST_F(LinkTest, GatedListClosesTheGateFirstAndOpensItLast) {
    // Starts with the gate bit set, so that closing it is a visible change: the first read returns
    // the bit and the first write must clear it.
    ports.Latch(Port(RegControl), InitialControl | ControlGate);
    StartGatedExposure();
    const auto &a = ports.Accesses();
    const uint8_t closed = InitialControl;
    EXPECT_THAT(
        std::vector(a.begin(), a.begin() + 2),
        ElementsAre(Read(Port(RegControl), closed | ControlGate), Write(Port(RegControl), closed)));
    // Built with the closed value, because the gate must stay shut while the list is sent and
    // started.
    auto tail = ExposureListTail(Base, closed);
    // The opening follows the run command. The control register is read back with the run bit that
    // the reset left set, and written as it was before the reset; then comes the gate register,
    // and the gate bit last, so the gate does not open before its register is written.
    for (const PortAccess &access :
         {Read(Port(RegControl), closed | ControlFifoRun), Write(Port(RegControl), closed),
          Write(Port(RegGate), 0xFF), Write(Port(RegControl), closed | ControlGate)})
        tail.push_back(access);
    ASSERT_GE(a.size(), tail.size());
    EXPECT_THAT(std::vector(a.end() - tail.size(), a.end()), ElementsAreArray(tail));
}

struct ShortListCase {
    std::string Name;
    void (*Operation)();
    Events Expected;
    // True for the shutter operations, which read the status once more after the run command;
    // ClearCcd returns straight after it.
    bool WaitsForIdleAfterRun;
};

class ShortListTest : public LinkTest, public ::testing::WithParamInterface<ShortListCase> {};

// The whole traffic is compared, so a FIFO reset, which writes the control register twice, would
// show up as additional events.
TEST_P(ShortListTest, SendsOneEntryWithoutFifoReset) {
    GetParam().Operation();
    EXPECT_THAT(Traffic(), ElementsAreArray(GetParam().Expected));
    // The status read is no part of the traffic events, so the wait is checked on the raw
    // accesses: the last one is either that read or the run command itself.
    const PortAccess last = ports.Accesses().back();
    const PortAccess expectedLast = GetParam().WaitsForIdleAfterRun
                                        ? Read(Port(RegIsr), IsrTxde)
                                        : Write(Port(RegCvr), 0x80 | hcRunList);
    EXPECT_EQ(last, expectedLast);
}

// ClearCcd alone starts with a control write, which closes the gate before the list is begun; the
// shutter operations leave the control register alone.
INSTANTIATE_TEST_SUITE_P(
    Short, ShortListTest,
    ::testing::Values(
        ShortListCase{"ClearCcd",
                      ClearCcd,
                      {ControlWrite(LinkTest::InitialControl & ~ControlGate), Hc(hcBeginList),
                       Entry(opClear), Entry(opEnd), Hc(hcRunList)},
                      false},
        ShortListCase{"OpenShutter",
                      OpenShutter,
                      {Hc(hcBeginList), Entry(opShutterOpen), Entry(opEnd), Hc(hcRunList)},
                      true},
        ShortListCase{"CloseShutter",
                      CloseShutter,
                      {Hc(hcBeginList), Entry(opShutterClose), Entry(opEnd), Hc(hcRunList)},
                      true}),
    [](const auto &test) { return test.param.Name; });

TEST_F(LinkTest, ListCutShortByTimeoutIsNeverRun) {
    // The DSP stops taking words after the fourth entry.
    const std::vector<uint8_t> ready(4, IsrTxde);
    // Each entry uses up one of these reads, so four entries pass. After them the steady 0x00
    // never shows room for another word, and the fifth entry runs into the timeout.
    ports.QueueReads(Port(RegIsr), ready);
    ports.SetSteadyValue(Port(RegIsr), 0x00);
    EXPECT_EQ(ErrorCodeOf([] { StartExposure(false); }), 125);
    // The list breaks off where opShutterOpen would have come next. Neither opEnd nor hcRunList
    // may follow, since running a partial list would leave the DSP without an end entry.
    EXPECT_THAT(Commands(),
                ElementsAre(Hc(hcBeginList), Entry(opExposureCount, 100), Entry(opSerialBinning, 2),
                            Entry(opReadoutSpeed, 37), Entry(opParallelDiscard, 80)));
}

} // namespace
} // namespace brantis::testing
