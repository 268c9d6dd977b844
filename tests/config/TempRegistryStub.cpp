// Stand-in until the file store is merged; removed then.
#include "Registry.h"
std::unique_ptr<platform::Registry> platform::OpenCurrentUserRegistry() {
    return nullptr;
}
