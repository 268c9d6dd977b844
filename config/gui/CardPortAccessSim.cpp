// Port access check of the simulator build: the simulated card is always within reach.
#include "CardPortAccess.h"

bool CardPortsReachable() {
    return true;
}
