// The process's port layer: the variant's default, or one put in place by a test or tool.
#include "PortIO.h"

#include "EmptyBusPorts.h"

namespace platform {

namespace {
PortIO *g_override = nullptr;
// Constant-initialised: a variant's choice, made during static initialisation, is never
// overwritten by this file's own.
constinit PortsFactory g_defaultFactory = nullptr;

PortIO &DefaultPorts() {
    static std::unique_ptr<PortIO> ports = CreateDefaultPorts();
    return *ports;
}
} // namespace

PortIO &Ports() {
    return g_override ? *g_override : DefaultPorts();
}

void SetPorts(PortIO *ports) {
    g_override = ports;
}

void ChooseDefaultPorts(PortsFactory factory) {
    g_defaultFactory = factory;
}

std::unique_ptr<PortIO> CreateDefaultPorts() {
    if (g_defaultFactory)
        return g_defaultFactory();
    return std::make_unique<EmptyBusPorts>();
}

} // namespace platform
