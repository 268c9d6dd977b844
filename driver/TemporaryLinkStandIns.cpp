// Temporary: stand-ins for the controller link until their branches
// are merged. Delete with the merge.
#include "BrantisCode.h"
#include "BrantisDSPCode.h"

namespace brantis {
void PrepareAcquisition() {}
void StartExposure(bool) {}
void StartGatedExposure() {}
void ClearCcd() {}
void OpenShutter() {}
void CloseShutter() {}
bool FifoHasData() {
    return false;
}
void ReadFrame() {}
void InitController() {}
} // namespace brantis
