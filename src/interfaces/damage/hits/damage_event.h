#pragma once
// The event of a hit: an event followed by its description, raised at the
// victim before any hit point changes so that listeners can read and change
// it. The damage path makes one on its stack ("DAMAGED", flag 0); events the
// event system unpacks come, like every event without a pool of its own, from
// the "event" pool's allocation (event.h).

#include <cstdint>

#include "entity/events/event.h"
#include "interfaces/damage/hits/damage_info.h"

class damage_event : public event {
  MASH_CLASS_GLUE(damage_event, "damage_event", event)

 public:
  damage_event(string_hash event_name, bool flag) : event(event_name, flag), info() {}
  // Over loaded bytes: touches no member.
  explicit damage_event(mash_in_place_t tag) : event(tag), info(damage_info::keep_bytes_t{}) {}
  ~damage_event() override = default;

  // The event's, then the description back to its defaults.
  void post_unmash() override;
  void copy_from(const mash_virtual_base&) override {}

  damage_info info;
};
static_assert(sizeof(damage_event) == 212);
static_assert(offsetof(damage_event, info) == 16);

// The event's description when it is a damage event, else null.
damage_info* damage_event_info(event* e);
