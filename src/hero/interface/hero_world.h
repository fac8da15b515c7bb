#pragma once
// What the hero's guard, combat, webs and pole swing ask of the world above
// the hero: the grenade a guard catches and throws back, the world's time a
// counter slows, the quest manager that hears of a counter, a combat's end, a
// suit change and a pole, and the polytube a script dresses as a web.
//
// The grenade, the world clock and the quest manager sit above this area, so
// the app installs the answers at start-up (hero_block_link.cpp), in one
// install. Where the operation itself is not built yet the default records
// its call in the call log ("engine" channel) and answers as a game without
// it would (no return flag, no launcher, no time to slow). The crawl attach
// and the meters' behaviour swap are the hero's own and keep their defaults.
// Tests install answers of their own (service_table's scoped_install).

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"

class entity_base;
class quellan_dvx_player_interface;
struct line_info;
struct tentacle_state;

struct hero_world_services {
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
  // (The quest manager hears the hero's quest events through
  // quest_event_sink, interfaces/base/quest_event_sink.h.)

  // ---- webs and suits ----
  // Every behaviour of the named behaviour set replaces the behaviour of the
  // meter of its type (meter_manager::apply_behaviors).
  void (*apply_meter_behaviours)(string_hash set_name);
  // The quest manager hears of the suit change: game event 6, then 7 for
  // black or 8 for red, then quest event 25 with an empty name.
  // TODO(missions): quest_manager::on_suit_changed.
  void (*on_suit_changed)(bool black);
  // The polytube takes the strand's shape, segments and look; the number is
  // the tube's radius, and a negative one takes the strand's own.
  void (*polytube_web_set_up)(tentacle_state* strand, entity_base* polytube, float length);
};
extern service_table<hero_world_services> hero_world;
