// The process's port layer: the variant's default, or one put in place by a test or tool.
#include "PortIO.h"

namespace platform {

namespace {
PortIO *g_override = nullptr;

PortIO &DefaultPorts() {
    static std::unique_ptr<PortIO> ports = CreateDefaultPorts();
    return *ports;
}
} // namespace

PortIO &Ports() { return g_override ? *g_override : DefaultPorts(); }

void SetPorts(PortIO *ports) { g_override = ports; }

} // namespace platform
