#pragma once
// The meter data file (resource type 54): the hero's meters, loaded in
// place. Loading it registers its meters with the meter manager; its
// release empties the manager before the meters go.

#include <cstddef>
#include <cstdint>

#include "resources/mash/mash_ptr_vector.h"

class game_meter_base;

struct meter_data_file {
  uint32_t name;  // 0 after loading
  mash_ptr_vector<game_meter_base> meters;

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Word 0 cleared, every meter's post_unmash, then the meters registered.
  void post_unmash();
  // The manager's map emptied, then the meters released.
  void release_members();
};
static_assert(sizeof(meter_data_file) == 24);
static_assert(offsetof(meter_data_file, meters) == 4);

inline constexpr uint32_t meter_data_file_type = 54;

// The handlers of the meter data file, the behaviour files and the
// progression messages, before the resource system makes its pack slots.
void install_meter_resource_handlers();
