#pragma once
// What the hero's guard (plr_blocking_state) asks of the areas above the
// hero: the grenade it catches and throws back, the game world's time that a
// counter slows down, and the quest manager that hears of a counter.
//
// The grenade, the world and the quest manager sit above this area, so the
// app installs the answers at start-up. Where the operation itself is not
// built yet the default records its call in the call log ("engine" channel)
// and answers as a game without it would (no return flag, no launcher, no
// time to slow), naming the area that completes it. Tests install answers of
// their own (service_table's scoped_install).

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
class quellan_dvx_player_interface;
struct line_info;

struct hero_block_services {
  using pi_t = quellan_dvx_player_interface;

  // ---- the hero interface ----
  // The crawl attach along the line, forced (the wall guard let go looks
  // down the hero's own up axis for a surface to crawl on).
  bool (*attach_crawl_along)(pi_t& pi, const line_info& line);

  // ---- the caught grenade ----
  // Starts the grenade's countdown (reason, count) unless it has gone off or
  // one runs already.
  void (*start_countdown)(entity_base* grenade, int32_t reason, int32_t count);
  // Bit 0 of the return byte of the grenade's launcher data (its thrown
  // weapon's redirect byte).
  bool (*has_return_flag)(entity_base* grenade);
  // The flag word of the grenade's launcher record (its weapon's flags):
  // false when it has none.
  bool (*launcher_flags)(entity_base* grenade, uint32_t* flags);
  // Launches the grenade along the unit direction to the point, or at the
  // target entity, thrown by `thrower` (the app's weapons link answers).
  void (*throw_toward_point)(entity_base* grenade, const vector3d& point, entity_base* thrower);
  void (*throw_at_entity)(entity_base* grenade, entity_handle target, entity_base* thrower);

  // ---- the world ----
  // The game world's time slowed to `scale` for `duration` seconds (a
  // dilation request to the time interface of the world clock's owner).
  void (*start_world_dilation)(float scale, float duration);
  // The quest manager hears a quest event of that number with that name
  // (the counter raises 31 with an empty name); the app hands it to the
  // quest manager.
  void (*quest_event)(int32_t number, const char* name);
};
extern service_table<hero_block_services> hero_block;

// The launcher flag word's bits that send a returned grenade back at its
// attacker rather than toward where he stands.
inline constexpr uint32_t grenade_launcher_return_at_entity_bits = (1u << 17) | (1u << 31);
