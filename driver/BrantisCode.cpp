// The controller link: port access and polled waits, words, host commands and command lists to
// the DSP, the exposure lists of a sequence, and the transfer of frames out of the pixel FIFO.
#include "BrantisCode.h"

#include "BrantisExceptions.h"
#include "ConverterOptions.h"
#include "KevraBrantisCode.h"
#include "MillisecondCounter.h"
#include "PortIO.h"

#include <kevra/kevra.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace brantis {

uint8_t GateByte = 0xFF;

namespace {

uint16_t RegisterPort(uint16_t basePort, CardRegister reg) {
    return static_cast<uint16_t>(basePort + reg);
}

// Every access takes the base from CameraSetup again; nothing is cached.
uint16_t RegisterPort(CardRegister reg) {
    return RegisterPort(CameraSetup.Address, reg);
}

uint8_t ReadRegister(CardRegister reg) {
    return PortRead(RegisterPort(reg));
}
void WriteRegister(CardRegister reg, uint8_t value) {
    PortWrite(RegisterPort(reg), value);
}

// The one polled wait of the link. `probe` reads the registers and says whether the awaited
// state is there; a state seen in a poll wins even when the time ran out during that poll.
// Time is the 32-bit millisecond counter, so the difference is taken modulo 2^32.
template <typename Probe> void PollUntil(Probe probe) {
    const uint32_t limit = CameraSetup.Timeout; // milliseconds
    const uint32_t start = platform::MillisecondCounter();
    for (;;) {
        const bool seen = probe();
        const uint32_t now = platform::MillisecondCounter();
        if (seen)
            return;
        if (now - start > limit)
            throw EBrantis(c0_cam_timeout);
    }
}

void WaitTransmitEmpty() {
    PollUntil([] { return (ReadRegister(RegIsr) & IsrTxde) != 0; });
}

void WriteTransmitBytes(uint8_t high, uint8_t middle, uint8_t low) {
    WriteRegister(RegTxh, high);
    WriteRegister(RegTxm, middle);
    WriteRegister(RegTxl, low);
}

void ChangeControlRegister(uint8_t clear, uint8_t set) {
    const uint8_t control = ReadRegister(RegControl);
    WriteRegister(RegControl, static_cast<uint8_t>((control & ~clear) | set));
}

// ---- Command lists -----------------------------------------------------------------------

void BeginList() {
    SendHostCommand(hcBeginList);
}

// Ends the list and starts it once the controller is idle. Lists that read a frame empty the
// FIFO first, dropping whatever an earlier frame left in it.
void RunList(bool readsFrame) {
    SendListCommand(opEnd, 0);
    if (readsFrame)
        ResetFifo();
    WaitControllerIdle();
    SendHostCommand(hcRunList);
}

void SendShortList(ListOpcode opcode) {
    BeginList();
    SendListCommand(opcode, 0);
    RunList(false);
}

// An exposure value in milliseconds as a 16-bit count and a power-of-two scale, count x scale
// being the value rounded down to a multiple of scale. The largest scale a 16-bit parameter
// carries is 32768; longer values (2^31 ms and more, about 24.8 days) are clamped to
// 65535 x 32768 ms rather than sent with a scale that wraps to 0.
struct ExposureEncoding {
    uint16_t Count;
    uint16_t Scale;
};

ExposureEncoding EncodeExposure(uint64_t value) {
    constexpr uint64_t LargestScale = 32768;
    uint64_t scale = 1;
    while (value >= 65536 && scale < LargestScale) {
        value >>= 1;
        scale <<= 1;
    }
    if (value >= 65536)
        value = 65535;
    return {static_cast<uint16_t>(value), static_cast<uint16_t>(scale)};
}

// The readout setting of the DSP's video chain for the converter speed.
uint16_t ReadoutSpeedWord() {
    const ConverterOption *speed = FindConverterSpeed(CameraSetup.AdcSpeed);
    // InitController refuses any other speed, so no program could run a list at it.
    if (speed == nullptr)
        throw EBrantis(c0_open_mode_unavail);
    return speed->ReadoutSpeedWord;
}

// Region extents in unbinned pixels, in 32 bits so that no product or sum overflows.
uint32_t SerialEndBinned() {
    const TSequenceState &s = SequenceState;
    return uint32_t{s.SerialStart} + uint32_t{s.SerialCount} * uint32_t{s.SerialBin};
}

uint32_t ParallelEndBinned() {
    const TSequenceState &s = SequenceState;
    return uint32_t{s.ParallelStart} + uint32_t{s.ParallelCount} * uint32_t{s.ParallelBin};
}

void CheckCcdConfigured() {
    if (CameraSetup.SerialSize == 0 || CameraSetup.ParallelSize == 0)
        throw EBrantis(c0_cam_never_opened);
}

void CheckBinning() {
    if (SequenceState.SerialBin == 0 || SequenceState.ParallelBin == 0)
        throw EBrantis(ccl_invalid_serial_binning);
}

void CheckFrameBuffer() {
    if (SequenceState.FrameBuffer == nullptr)
        throw EBrantis(ddi_mem_alloc_failed);
}

void CheckRegionInsideCcd() {
    const TSequenceState &s = SequenceState;
    const TCameraSetup &c = CameraSetup;
    if (s.SerialCount == 0 || s.SerialStart >= c.SerialSize || SerialEndBinned() > c.SerialSize ||
        s.ParallelCount == 0 || s.ParallelStart >= c.ParallelSize ||
        ParallelEndBinned() > c.ParallelSize)
        throw EBrantis(c3_rgn_outside_ccd_dimens);
}

// Exposure mode 1 tells a region that fits only unbinned (32004) from one outside the CCD.
void CheckGatedRegion() {
    const TSequenceState &s = SequenceState;
    const TCameraSetup &c = CameraSetup;
    if (s.SerialStart >= c.SerialSize || s.ParallelStart >= c.ParallelSize)
        throw EBrantis(c3_rgn_outside_ccd_dimens);
    if (SerialEndBinned() <= c.SerialSize && ParallelEndBinned() <= c.ParallelSize)
        return;
    if (uint32_t{s.SerialStart} + s.SerialCount <= c.SerialSize)
        throw EBrantis(ccl_invalid_serial_binning);
    if (uint32_t{s.ParallelStart} + s.ParallelCount > c.ParallelSize)
        throw EBrantis(c3_rgn_outside_ccd_dimens);
    throw EBrantis(ccl_invalid_serial_binning);
}

// How the discards around the region are decided: exposure mode 0 sends a count only when it
// is positive; exposure mode 1 takes it modulo 65536 and sends it whenever that is not 0.
enum class DiscardRule { PositiveOnly, NonZeroModulo };

bool ShouldSendDiscard(int64_t count, DiscardRule rule) {
    if (rule == DiscardRule::PositiveOnly)
        return count > 0;
    return (count & 0xFFFF) != 0;
}

// The readout part of an exposure list: skip the rows before the region, flush the serial
// register, read every binned row of the region, discard the rows after it.
void SendRegionReadout(DiscardRule rule) {
    const TSequenceState &s = SequenceState;
    const TCameraSetup &c = CameraSetup;
    const int64_t flush = (int64_t{c.SerialSize} + c.PreScan + c.PostScan) * 5; // pixels
    const int64_t lead = int64_t{s.SerialStart} + c.PreScan;                    // pixels
    const int64_t trail =
        int64_t{c.SerialSize} + c.PostScan - lead - int64_t{s.SerialCount} * s.SerialBin; // pixels
    const int64_t rowsAfter = int64_t{c.ParallelSize} - s.ParallelStart -
                              int64_t{s.ParallelCount} * s.ParallelBin; // rows

    if (s.ParallelStart != 0)
        SendListCommand(opParallelDiscard, s.ParallelStart);
    SendListCommand(opSerialDiscard, static_cast<uint32_t>(flush));
    SendListCommand(opRepeat, s.ParallelCount);
    SendListCommand(opParallelBin, s.ParallelBin);
    if (ShouldSendDiscard(lead, rule))
        SendListCommand(opSerialDiscard, static_cast<uint32_t>(lead));
    SendListCommand(opSerialRead, s.SerialCount);
    if (ShouldSendDiscard(trail, rule))
        SendListCommand(opSerialDiscard, static_cast<uint32_t>(trail));
    SendListCommand(opEndRepeat, 0);
    if (ShouldSendDiscard(rowsAfter, rule))
        SendListCommand(opParallelDiscard, static_cast<uint32_t>(rowsAfter));
}

void SendClearing(uint16_t clearCount) {
    if (clearCount == 0)
        return;
    if (clearCount >= 2)
        SendListCommand(opRepeat, clearCount);
    SendListCommand(opParallelDiscard, CameraSetup.ParallelSize);
    if (clearCount >= 2)
        SendListCommand(opEndRepeat, 0);
}

// ---- Frame readout -----------------------------------------------------------------------

// Trickling words (a narrow region with long discards between its rows) never fill a block:
// once a wait for one has lasted this long, the words that have come are taken singly.
constexpr uint32_t TrickleWait = 10; // milliseconds

uint32_t ReadoutSlack() {
    return std::max<uint32_t>(CameraSetup.Timeout, MinimumReadoutSlack);
}

// A call waiting to end the sequence (abort, close, uninit, init) stops the readout at once:
// not another word goes to the caller's buffer.
void StopIfSequenceEnds() {
    if (PendingSequenceEnds.load(std::memory_order_relaxed) != 0)
        throw EBrantis(SequenceAbortedCode);
}

uint8_t ReadFifoStatus(platform::PortIO &ports, uint16_t statusPort) {
    const uint8_t status = ports.ReadByte(statusPort);
    if (status == FloatingBusByte)
        throw EBrantis(ddi_board_not_found);
    return status;
}

// A wait for the frame's data gives up only when both the frame's time limit, counted from
// its start, and the slack, counted from the wait's start (the last word moved), have passed:
// a frame polled late still gets its slack, a slow frame its whole limit.
bool WaitedTooLong(uint32_t waitingSince, uint32_t now) {
    return now - SequenceState.FrameStartedAt > SequenceState.FrameTimeLimit &&
           now - waitingSince > ReadoutSlack();
}

// Moves single words while the FIFO has any, up to `remaining`; returns how many it moved.
uint32_t DrainFifo(platform::PortIO &ports, uint16_t basePort, uint8_t *destination,
                   uint32_t remaining) {
    const uint16_t statusPort = RegisterPort(basePort, RegFifoStatus);
    const uint16_t dataPort = RegisterPort(basePort, RegFifoData);
    uint32_t moved = 0;
    while (moved < remaining) {
        const uint8_t status = ReadFifoStatus(ports, statusPort);
        StopIfSequenceEnds();
        if ((status & FifoNotEmpty) == 0)
            break;
        ports.ReadWords(dataPort, destination, 1);
        destination += 2;
        ++moved;
    }
    return moved;
}

} // namespace

// ---- Port link ---------------------------------------------------------------------------

uint8_t PortRead(uint16_t port) {
    return platform::Ports().ReadByte(port);
}

void PortWrite(uint16_t port, uint8_t value) {
    platform::Ports().WriteByte(port, value);
}

void SendDSPWord(uint32_t value) {
    WaitTransmitEmpty();
    WriteTransmitBytes(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                       static_cast<uint8_t>(value));
}

void SendHostCommand(uint8_t vector) {
    PollUntil([] { return (ReadRegister(RegCvr) & CvrHc) == 0; });
    WriteRegister(RegCvr, static_cast<uint8_t>(vector | CvrHc));
}

void SendListCommand(uint8_t opcode, uint32_t parameter) {
    WaitTransmitEmpty();
    WriteTransmitBytes(static_cast<uint8_t>(parameter >> 8), static_cast<uint8_t>(parameter),
                       opcode);
}

void WaitControllerIdle() {
    PollUntil([] { return (ReadRegister(RegIsr) & (IsrHf2 | IsrHf3)) == 0; });
}

void ResetFifo() {
    const uint8_t control = ReadRegister(RegControl);
    WriteRegister(RegControl, static_cast<uint8_t>(control & ~ControlFifoRun));
    WriteRegister(RegControl, static_cast<uint8_t>(control | ControlFifoRun));
}

void CloseGate() {
    ChangeControlRegister(ControlGate, 0);
}

void OpenGate() {
    const uint8_t control = ReadRegister(RegControl);
    WriteRegister(RegControl, static_cast<uint8_t>(control & ~ControlGate));
    GateByte |= 0x80;
    WriteRegister(RegGate, GateByte);
    WriteRegister(RegControl, static_cast<uint8_t>(control | ControlGate));
}

// ---- Exposure command lists --------------------------------------------------------------

void PrepareAcquisition() {
    CheckCcdConfigured();
    CheckBinning();
    CheckRegionInsideCcd();
    CheckFrameBuffer();
    if (CameraSetup.MPPExposure)
        SendHostCommand(hcMppExposureOff);
    if (CameraSetup.MPPClocking)
        SendHostCommand(hcMppClockingOff);
}

void StartExposure(bool keepShutterClosed) {
    CheckCcdConfigured();
    CheckFrameBuffer();
    CheckRegionInsideCcd();
    CheckBinning();
    const uint16_t readoutSpeed = ReadoutSpeedWord();

    const TCameraSetup &c = CameraSetup;
    const uint32_t exposureTime = SequenceState.ExposureTime; // milliseconds
    const bool switchPreamp = exposureTime > c.PreampOffDelay;
    // Behind a closed shutter the CCD also integrates through both shutter delays.
    uint64_t exposureValue = exposureTime;
    if (keepShutterClosed && exposureTime != 0)
        exposureValue += uint64_t{c.ShutterOpenDelay} + c.ShutterCloseDelay;
    const ExposureEncoding exposure = EncodeExposure(exposureValue);

    BeginList();
    if (switchPreamp)
        SendListCommand(opPreampOff, 0);
    SendListCommand(opExposureCount, exposure.Count);
    SendListCommand(opSerialBinning, SequenceState.SerialBin);
    SendListCommand(opReadoutSpeed, readoutSpeed);
    SendClearing(c.ClearCount);
    if (c.PreflashDelay != 0)
        SendListCommand(opPreflash, c.PreflashDelay);
    if (!keepShutterClosed)
        SendListCommand(opShutterOpen, 0);
    if (exposureTime != 0)
        SendListCommand(opExpose, exposure.Scale);
    if (!keepShutterClosed)
        SendListCommand(opShutterClose, 0);
    if (switchPreamp)
        SendListCommand(opPreampOn, 0);
    SendRegionReadout(DiscardRule::PositiveOnly);
    RunList(true);
}

void StartGatedExposure() {
    CheckCcdConfigured();
    CheckFrameBuffer();
    CheckGatedRegion();
    const uint16_t readoutSpeed = ReadoutSpeedWord();

    const uint32_t exposureTime = SequenceState.ExposureTime; // milliseconds
    const ExposureEncoding exposure = EncodeExposure(exposureTime);

    CloseGate();
    BeginList();
    SendListCommand(opExposureCount, exposure.Count);
    SendListCommand(opSerialBinning, SequenceState.SerialBin);
    SendListCommand(opReadoutSpeed, readoutSpeed);
    SendListCommand(opClear, 0);
    if (CameraSetup.PreflashDelay != 0)
        SendListCommand(opPreflash, CameraSetup.PreflashDelay);
    SendListCommand(opShutterOpen, 0);
    if (exposureTime != 0)
        SendListCommand(opExpose, exposure.Scale);
    SendListCommand(opShutterClose, 0);
    SendRegionReadout(DiscardRule::NonZeroModulo);
    RunList(true);
    OpenGate();
}

void ClearCcd() {
    CloseGate();
    SendShortList(opClear);
}

void OpenShutter() {
    SendShortList(opShutterOpen);
    WaitControllerIdle();
}

void CloseShutter() {
    SendShortList(opShutterClose);
    WaitControllerIdle();
}

// ---- Frame readout -----------------------------------------------------------------------

bool FifoHasData() {
    return (ReadFifoStatus(platform::Ports(), RegisterPort(RegFifoStatus)) & FifoNotEmpty) != 0;
}

void ReadFrame() {
    if (SequenceState.FrameBuffer == nullptr)
        throw EBrantis(ddi_mem_alloc_failed);
    platform::PortIO &ports = platform::Ports();
    const uint16_t statusPort = RegisterPort(RegFifoStatus);
    // The frame's data flows once the FIFO has words and the DSP is busy with the list.
    const uint32_t waitingSince = platform::MillisecondCounter();
    for (;;) {
        StopIfSequenceEnds();
        const bool hasData = (ReadFifoStatus(ports, statusPort) & FifoNotEmpty) != 0;
        const bool busy = (ReadRegister(RegIsr) & IsrHf2) != 0;
        if (hasData && busy)
            break;
        if (WaitedTooLong(waitingSince, platform::MillisecondCounter()))
            throw EBrantis(c0_no_img_data);
    }
    auto *frame = static_cast<uint8_t *>(SequenceState.FrameBuffer) + SequenceState.FrameOffset;
    const uint32_t wordCount = uint32_t{SequenceState.ParallelCount} * SequenceState.SerialCount;
    const uint32_t moved = TransferPixels(CameraSetup.Address, frame, wordCount);
    if ((ReadFifoStatus(ports, statusPort) & FifoNotFull) == 0)
        throw EBrantis(c0_exp_fifo_overflow);
    // A frame with words missing is no frame: its tail would hold whatever the buffer held.
    if (moved < wordCount)
        throw EBrantis(c0_exp_missing_data);
}

uint32_t TransferPixels(uint16_t basePort, void *destination, uint32_t wordCount) {
    platform::PortIO &ports = platform::Ports();
    const uint16_t statusPort = RegisterPort(basePort, RegFifoStatus);
    const uint16_t dataPort = RegisterPort(basePort, RegFifoData);
    const uint16_t isrPort = RegisterPort(basePort, RegIsr);
    auto *next = static_cast<uint8_t *>(destination);
    uint32_t remaining = wordCount;
    // A wait starts at the first poll that found no block; a block or a word ends it. The
    // counter is read only while waiting, so a steady stream of blocks costs no clock reads.
    bool waiting = false;
    uint32_t waitingSince = 0;
    auto moved = [&](uint32_t words) {
        next += size_t{words} * 2;
        remaining -= words;
        waiting = false;
    };

    while (remaining > 0) {
        const uint8_t status = ReadFifoStatus(ports, statusPort);
        StopIfSequenceEnds(); // checked between the status and the words it announces
        if ((status & FifoNotFull) == 0)
            break; // overflowed: the caller reports it
        if ((status & FifoBelowHalf) == 0 && remaining >= FifoBlockWords) {
            ports.ReadWords(dataPort, next, FifoBlockWords);
            moved(FifoBlockWords);
            continue;
        }
        const uint8_t isr = ports.ReadByte(isrPort);
        // The list has finished (HF2 clear) or its readout has ended (HF3): what is left in
        // the FIFO is the tail of the frame.
        if ((isr & IsrHf2) == 0 || (isr & IsrHf3) != 0) {
            moved(DrainFifo(ports, basePort, next, remaining));
            break;
        }
        const uint32_t now = platform::MillisecondCounter();
        if (!waiting) {
            waiting = true;
            waitingSince = now;
            continue;
        }
        if (now - waitingSince <= TrickleWait)
            continue;
        if ((status & FifoNotEmpty) != 0) {
            if (const uint32_t words = DrainFifo(ports, basePort, next, remaining); words > 0) {
                moved(words);
                continue;
            }
        }
        if (WaitedTooLong(waitingSince, now))
            break; // the controller stopped delivering: the caller reports the missing words
    }
    return wordCount - remaining;
}

uint32_t FrameTimeAllowed() {
    const TCameraSetup &c = CameraSetup;
    const TSequenceState &s = SequenceState;
    const uint64_t rowShift = std::max<uint64_t>(1, uint64_t{c.ParallelStates} * c.ParallelDelay);
    const ConverterOption *speed = FindConverterSpeed(c.AdcSpeed);
    const uint64_t pixelTime = speed ? speed->PixelTimeNs : SlowestPixelTimeNs(); // nanoseconds
    const uint64_t serialPixels = uint64_t{c.SerialSize} + c.PreScan + c.PostScan;
    // Microseconds: every clearing (the list's own and ClearCount more) shifts every row out;
    // the readout shifts every row once, flushes the serial register and clocks every pixel
    // of each binned row, read or discarded, at no more than the converter's pixel time (a
    // discard takes 1 us).
    const uint64_t clearing = (uint64_t{c.ClearCount} + 1) * c.ParallelSize * rowShift;
    const uint64_t readout =
        c.ParallelSize * rowShift + serialPixels * 5 +
        uint64_t{s.ParallelCount} * serialPixels * std::max<uint64_t>(1, (pixelTime + 999) / 1000);
    // Milliseconds: the exposure with the delays the controller waits around it.
    const uint64_t exposure = uint64_t{s.ExposureTime} + c.ShutterOpenDelay + c.ShutterCloseDelay +
                              c.PreflashDelay + c.PreampOnDelay;
    const uint64_t expected = exposure + (clearing + readout + 999) / 1000;
    return static_cast<uint32_t>(
        std::min<uint64_t>(2 * expected + ReadoutSlack(), std::numeric_limits<uint32_t>::max()));
}

} // namespace brantis
