// The driver's process-wide records, for the link tests until the driver state lands.
#include "KevraBrantisCode.h"

namespace brantis {
int32_t LastError = 0;
TCameraSetup CameraSetup{};
TSequenceState SequenceState{};
} // namespace brantis
