// Whether this process may reach the Pellix card's I/O ports: the hardware build asks the
// system, the simulator build always may. Each executable links exactly one of the two.
#pragma once

// True when port reads and writes in 0x200..0x3FF reach the ISA bus. When they cannot,
// the port layer reads an empty bus and the address page never finds the card.
bool CardPortsReachable();
