#pragma once
// The hero's record of the last hit he took, kept beside his interface
// because his stored image holds no room for it. The wounded reaction fills
// it (quellan_dvx_player_interface::note_hit_by); the combat target list's
// rating reads the attacker and the two levels.

#include <cstdint>

#include "entity/handles/entity_handle.h"

class quellan_dvx_player_interface;

// How long a real attacker is held for.
inline constexpr float hero_last_attacker_time = 1.5f;

struct hero_hit_record {
  entity_handle attacker = 0;
  int32_t level = 0;      // the hit's ground reaction level
  int32_t air_level = 0;  // the hit's air reaction level
  // Started at hero_last_attacker_time by a real attacker; what counts it
  // down, and what its end forgets, is not known, so nothing does.
  float timer = 0.0f;
};

// The interface's record (all zero for one that was never hit).
hero_hit_record hero_hit_record_of(const quellan_dvx_player_interface& pi);
// Forgets the interface's record; its release and destruction call it.
void hero_hit_record_release(const quellan_dvx_player_interface& pi);

// The hits with an attacker that the run's interfaces noted, for the
// headless run's summary.
uint32_t hero_hits_noted();
