#pragma once
// Hands district streaming what it asks of the game and its world
// (world/streaming/district_streaming.h) and puts the streaming-suspended
// set into the entity model's world services. The game installs both when it
// is constructed and takes them back when it is destroyed.
//
// A headless run can also print each district as it is bound and unbound
// ("district loaded: NAME", "district unloaded: NAME" on stdout).

#include <cstdint>

void install_district_streaming_services();
void remove_district_streaming_services();

void district_streaming_print_changes(bool on);

// What district streaming did in this process: every binding and unbinding
// of a district's pack, and the most districts bound at once.
struct district_streaming_tally {
  uint32_t loads = 0;
  uint32_t unloads = 0;
  uint32_t loaded_now = 0;
  uint32_t most_loaded = 0;
};
const district_streaming_tally& district_streaming_tally_get();
