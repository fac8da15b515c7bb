#pragma once
// What the hero's webs and suits ask of the areas above the hero: the suit
// change swaps the meters' behaviours and is reported to the quest manager,
// and a polytube entity can be dressed as the hero's web. The defaults record
// the call in the call log ("engine" channel) and do nothing.
//
// The operations themselves are the hero interface's
// (hero/player/quellan_dvx_player_interface.h, "webs and suits"): the choice
// of the swing hand, releasing, retracting and breaking webs into the ring of
// eight dangles, the suit change, lock and blend countdown.

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"

class entity_base;
struct tentacle_state;

struct hero_webs_services {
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
extern service_table<hero_webs_services> hero_webs_world;

// The behaviour sets of the two suits.
inline constexpr const char* hero_black_suit_behaviours = "rarurored_behaviors";
inline constexpr const char* hero_red_suit_behaviours = "redsuit_behaviors";
