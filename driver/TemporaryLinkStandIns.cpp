// Temporary: stand-ins for the controller link and the registry store until their branches
// are merged. Delete with the merge.
#include "BrantisCode.h"
#include "BrantisDSPCode.h"
#include "Registry.h"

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

std::unique_ptr<platform::Registry> platform::OpenCurrentUserRegistry() {
    return nullptr;
}
