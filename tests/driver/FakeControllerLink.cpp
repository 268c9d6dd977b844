// The recording stand-in for the controller link's functions.
#include "FakeControllerLink.h"

#include "BrantisCardClaim.h"
#include "BrantisCode.h"
#include "BrantisDSPCode.h"
#include "KevraBrantisCode.h"

namespace fakelink {

// The state is created on the first call and lives until the program ends, so the link functions
// below and the tests share one object, and what one test leaves there would reach the next
// without Reset.
State &Link() {
    static State state;
    return state;
}

// Assigning a fresh State also drops the planned failures and the ReadFrame hook, and not just the
// recorded calls.
void Reset() {
    Link() = State{};
}

namespace {
// The call is noted before its failure runs, so a call that throws still appears in Calls.
// Failures are found by the plain name: "StartExposure(open)" is recorded, but "StartExposure" is
// looked up.
void Record(const std::string &call, const std::string &name) {
    Link().Calls.push_back(call);
    auto failure = Link().Failures.find(name);
    if (failure != Link().Failures.end())
        failure->second();
}
} // namespace

} // namespace fakelink

namespace brantis {

using fakelink::Record;

void InitController() {
    Record("InitController", "InitController");
}
void PrepareAcquisition() {
    Record("PrepareAcquisition", "PrepareAcquisition");
}
void StartExposure(bool keepShutterClosed) {
    Record(keepShutterClosed ? "StartExposure(closed)" : "StartExposure(open)", "StartExposure");
}
void StartGatedExposure() {
    Record("StartGatedExposure", "StartGatedExposure");
}
void ClearCcd() {
    Record("ClearCcd", "ClearCcd");
}
void OpenShutter() {
    Record("OpenShutter", "OpenShutter");
}
void CloseShutter() {
    Record("CloseShutter", "CloseShutter");
}
bool FifoHasData() {
    fakelink::Link().Calls.push_back("FifoHasData");
    return fakelink::Link().FifoHasData;
}
void ReadFrame() {
    // Noted before the hook and before a planned failure, so a read that fails still leaves its
    // offset.
    fakelink::Link().FrameOffsetsRead.push_back(SequenceState.FrameOffset);
    if (fakelink::Link().DuringReadFrame)
        fakelink::Link().DuringReadFrame();
    Record("ReadFrame", "ReadFrame");
}
uint32_t FrameTimeAllowed() {
    return fakelink::Link().FrameTimeAllowed;
}
void ClaimCard() {
    Record("ClaimCard", "ClaimCard");
}
void ReleaseCard() {
    // Does not go through Record, so an entry in Failures has no effect on it.
    fakelink::Link().Calls.push_back("ReleaseCard");
}

} // namespace brantis
