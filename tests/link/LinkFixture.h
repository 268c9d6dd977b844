// The common set-up of the controller-link tests: a recording port layer with the card idle
// and ready, a millisecond counter that moves 1 ms per read, and a small CCD with a region.
#pragma once

#include "BrantisCode.h"
#include "BrantisExceptions.h"
#include "ControllerTraffic.h"
#include "FakeMilliseconds.h"
#include "KevraBrantisCode.h"
#include "RecordingPorts.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace brantis::testing {

// The code an operation raised as EBrantis, or 0 when it returned normally.
inline int32_t ErrorCodeOf(const std::function<void()> &operation) {
    try {
        operation();
    } catch (const EBrantis &error) {
        return error.ErrorCode;
    }
    return 0;
}

class LinkTest : public ::testing::Test {
public:
    static constexpr uint16_t Base = 0x220;
    // Control register as the card shows it: every bit but the gate set, so that a write
    // that loses a bit shows.
    static constexpr uint8_t InitialControl = 0xF7;

protected:
    LinkTest() : portLayer_(ports), clock(1000, 1) {
        CameraSetup = TCameraSetup{};
        CameraSetup.Address = Base;
        CameraSetup.AdcSpeed = 2;
        CameraSetup.AdcBits = 14;
        CameraSetup.ShutterOpenDelay = 10;
        CameraSetup.ShutterCloseDelay = 10;
        CameraSetup.PreampOffDelay = 5000;
        CameraSetup.ParallelDelay = 42;
        CameraSetup.ParallelStates = 6;
        CameraSetup.ClearCount = 1;
        CameraSetup.Timeout = 20;
        // A CCD of 100 x 80 pixels with 4 prescan and 6 postscan columns.
        CameraSetup.SerialSize = 100;
        CameraSetup.ParallelSize = 80;
        CameraSetup.PreScan = 4;
        CameraSetup.PostScan = 6;

        frame.assign(4096, 0xBEEF);
        SequenceState = TSequenceState{};
        SequenceState.ExposureTime = 100;
        SequenceState.FrameBuffer = frame.data();
        // Columns 10..49 binned by 2, rows 5..64 binned by 2.
        SequenceState.SerialStart = 10;
        SequenceState.SerialCount = 20;
        SequenceState.SerialBin = 2;
        SequenceState.ParallelStart = 5;
        SequenceState.ParallelCount = 30;
        SequenceState.ParallelBin = 2;
        GateByte = 0xFF;

        ports.SetSteadyValue(Port(RegIsr), IsrTxde); // can take a word, not busy
        ports.SetSteadyValue(Port(RegCvr), 0x00);    // no host command pending
        ports.Latch(Port(RegControl), InitialControl);
        ports.Latch(Port(RegIcr), 0x00);
    }

    static uint16_t Port(CardRegister reg) { return static_cast<uint16_t>(Base + reg); }

    std::vector<TrafficEvent> Traffic() const {
        return DecodeControllerTraffic(ports.Accesses(), Base);
    }

    // Host commands and list entries only.
    std::vector<TrafficEvent> Commands() const {
        return OfKinds(Traffic(), {TrafficKind::HostCommand, TrafficKind::ListEntry});
    }

    RecordingPorts ports;

private:
    ScopedPortLayer portLayer_;

protected:
    FakeMilliseconds clock;
    std::vector<uint16_t> frame;
};

} // namespace brantis::testing
