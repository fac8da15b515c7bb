// Test control of the network sockets stand-in. Inert unless used.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether WSAStartup succeeds (default false: "no network").
void winsock_control_set_ready(bool ready);
// Forgets the counts and any start-ups still open.
void winsock_control_reset();
size_t winsock_control_startup_calls();
size_t winsock_control_cleanup_calls();
// Start-ups that succeeded and were not yet cleaned up.
size_t winsock_control_open_startups();
// The version asked for by the last WSAStartup.
uint16_t winsock_control_last_version();
