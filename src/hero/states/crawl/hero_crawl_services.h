#pragma once
// What the hero's crawl and crawl transition states ask of the hero's player
// interface and neighbours beyond the ground and flight tables
// (hero_ground_services.h, hero_flight_services.h), which hold the requests
// the crawl shares with them: attack, dodge, block, switches, strength test,
// bounce jump, zip, swing and wall sprint.
//
// Each default is the operation itself where it exists; where it is not
// built yet the default answers false (or nothing) and names the area that
// completes it. Tests install answers of their own (service_table's
// scoped_install).

#include "core/base/service_table.h"

class actor;
class quellan_dvx_player_interface;

struct hero_crawl_services {
  using pi_t = quellan_dvx_player_interface;

  // The flag that makes the crawl and wall states fall (the flight's
  // set_fall_request sets it): the interface's surface-lost flag.
  bool (*is_fall_requested)(pi_t& pi);
  // TODO(hero): the hero's run speed for the crawl animation's
  // "DESIRED_SPEED"; 0 until the hero keeps one.
  float (*run_speed)(pi_t& pi);
  // TODO(hero): the jump-hold flag a turn clears before carrying its
  // velocity on; nothing keeps it yet.
  void (*set_jump_hold)(pi_t& pi, bool on);
  // The floor probe down the hero's own up axis: the distance to a floor
  // (a hit whose normal rises above 0.7), -1 when there is none.
  float (*floor_distance)(actor* hero);
  // TODO(hero): whether the hero is in water; never until the hero knows.
  bool (*in_water)(actor* hero);
  // The crawl-transition motion compensation's search for its target
  // surface around the hero (radius 2.5) at the end of a turn, and its found
  // flag.
  void (*find_transition_target)(actor* hero);
  bool (*has_transition_target)(actor* hero);
};
extern service_table<hero_crawl_services> hero_crawl;
