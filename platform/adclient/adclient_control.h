// Test control of the advertising client stand-in. Inert unless used.
#pragma once

#include <cstddef>

// Whether Initialize hands out a client (default false).
void adclient_control_set_enabled(bool enabled);
// Forgets the client and the counts.
void adclient_control_reset();
size_t adclient_control_initialize_calls();
size_t adclient_control_shutdown_calls();
// Calls made while no client was live (after Shutdown or when off).
size_t adclient_control_calls_without_client();
size_t adclient_control_enter_zone_calls();
size_t adclient_control_update_calls();
// The zone of the last EnterZone ("" before one).
const char* adclient_control_last_zone();
// The record handed to the last Initialize (null before one).
const void* adclient_control_last_settings();
// Subscribers constructed and not yet destroyed.
size_t adclient_control_live_subscribers();
