#pragma once
// What the hero's reaction states (wounded, stun, exploded, death) ask of
// the hero's player interface beyond the requests the ground and flight
// states already ask through hero_ground_services and hero_flight_services.
//
// Where the interface's operation exists the default is that operation;
// where its record is not built yet the default does nothing (or answers
// false) and names the area that completes it. Tests install answers of
// their own (service_table's scoped_install).

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/handles/entity_handle.h"

class quellan_dvx_player_interface;

struct hero_reaction_services {
  using pi_t = quellan_dvx_player_interface;

  // Who hit the hero last and the hit's two reaction levels (ground, air).
  // TODO(hero): the interface's record of the last attacker.
  void (*note_hit_by)(pi_t& pi, entity_handle attacker, int32_t ground_level, int32_t air_level);
  // TODO(hero): the heavy-hit timer of the interface.
  void (*start_heavy_hit_timer)(pi_t& pi, bool on);
  // Lifts the suppression of the hero's SWING command.
  void (*unsuppress_swing_control)(pi_t& pi);
  // The wall-zip timer runs. TODO(hero): the wall zip's timer.
  bool (*wall_zip_pending)(pi_t& pi);
  // The crawl attach with every option the interface's attach takes (no
  // probe line of the caller's).
  bool (*try_attach_crawl)(pi_t& pi, float dt, bool force, bool allow_sphere, bool large_range);
};
extern service_table<hero_reaction_services> hero_reaction;
