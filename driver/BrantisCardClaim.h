// The Pellix card as this process's own: taken at initialisation, given back at its end.
#pragma once

namespace brantis {

// Makes the card at CameraSetup.Address this process's, raising EBrantis when it cannot be:
// 2023 (c2_addr_out_of_range) for an address the card cannot be fixed at, 119
// (c0_cam_reserved) while another process holds it, 6 (ddi_cant_open_driver) when the system
// refuses its ports or the lock cannot be made, 13 (ddi_board_not_found) when no card drives
// the bus there. Nothing is kept after a failure. Each refusal is also described in one line
// on standard error, naming the address or the process that holds the card.
void ClaimCard();

// Gives the card's ports and lock back; does nothing when no card is claimed. Never fails.
void ReleaseCard();

} // namespace brantis
