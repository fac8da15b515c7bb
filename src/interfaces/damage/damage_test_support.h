#pragma once
// What tests of the damage's callers see of a hit: the "DAMAGED" events an
// entity hears, in order, with who hit it, how hard and which way.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/damage/hits/damage_info.h"

namespace damage_test {

struct heard_hit {
  uint32_t victim;
  uint32_t attacker;
  int32_t damage;
  int32_t kind;
  vector3d direction;
  vector3d push;  // the third vector
};

// Every hit heard since the last clear.
inline std::vector<heard_hit>& heard_hits() {
  static std::vector<heard_hit> hits;
  return hits;
}

inline void note_hit(event* ev, uint32_t recipient, uint32_t) {
  const damage_info* info = damage_event_info(ev);
  ASSERT_NE(info, nullptr);
  heard_hits().push_back(
      {recipient, info->attacker, info->damage, info->damage_kind, info->direction, info->third_vector});
}

// The entity's "DAMAGED" events go to heard_hits().
inline void listen_for_hits(entity_base* e) { e->add_callback(string_hash("DAMAGED").value, note_hit, 0, false); }

}  // namespace damage_test
