// The fake millisecond counter of the tests.
#include "FakeMilliseconds.h"

#include "MillisecondCounter.h"

namespace brantis::testing {

// Construction registers the static Read with this object's address as context, so every counter
// read returns the time held here, counts itself and then adds the step; destruction passes null
// for both.
FakeMilliseconds::FakeMilliseconds(uint32_t start, uint32_t stepPerRead)
    : now_(start), step_(stepPerRead) {
    platform::SetMillisecondSource(&FakeMilliseconds::Read, this);
}

FakeMilliseconds::~FakeMilliseconds() {
    platform::SetMillisecondSource(nullptr, nullptr);
}

uint32_t FakeMilliseconds::Read(void *context) {
    auto *self = static_cast<FakeMilliseconds *>(context);
    ++self->reads_;
    const uint32_t now = self->now_;
    self->now_ += self->step_;
    return now;
}

} // namespace brantis::testing
