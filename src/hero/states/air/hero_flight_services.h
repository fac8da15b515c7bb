#pragma once
// What the hero's jump flight (and the falling and wall grind states, which
// run its frame) asks of the hero's player interface, AI core and
// neighbours beyond what the ground states already ask (hero_ground_services.h
// holds the requests the two share: wall sprint, ranged switch hit,
// dodge, attack, zip, pick-ups and put-downs).
//
// Each default is the operation itself where it exists; where the operation
// or its record is not built yet the default answers false (or nothing) and
// names the area that completes it, so the flight already asks in the right
// place with the right arguments. Tests install answers of their own
// (service_table's scoped_install) to drive the flight's exit order.

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class actor;
class entity_base;
class player_jump_info;
class quellan_dvx_player_interface;
struct ai_core;
struct line_info;

struct hero_flight_services {
  using pi_t = quellan_dvx_player_interface;

  // ---- the jump layer ----
  // The running jump's description, kept by the jump layer module (the
  // launch sets it, the double jump replaces it, the end of a flight clears
  // it with null); null without the module.
  player_jump_info* (*jump_info)(ai_core* core);
  void (*set_jump_info)(ai_core* core, player_jump_info* info);

  // ---- checks of the moves that end a flight ----
  // The evade in the air (AIR_EVADE with the stick pushed).
  bool (*wants_air_evade)(pi_t& pi);
  // The crawl attach from the air: along the probe line when one is given
  // (null: the interface's own probes).
  bool (*try_attach_crawl)(pi_t& pi, const line_info* probe);
  // The swing start check (an anchor found for a web).
  bool (*try_start_swing)(pi_t& pi);
  // The pole swing start (force skips the button and the search).
  bool (*try_pole_swing)(pi_t& pi, bool force);
  // The wall plant check (it stores the wall found), and the flag the wall
  // plant state reads (TODO(hero): kept by the wall plant state; nothing
  // keeps it until then).
  bool (*can_wallplant)(pi_t& pi);
  void (*set_wallplant_flag)(pi_t& pi, bool on);
  // Whether a yoyo may start: a ceiling to hang from lies above.
  bool (*can_yoyo)(pi_t& pi);
  // The hand-over of a pick-up to the action processor.
  void (*queue_pick_up_ai)(pi_t& pi, ai_core* core);
  void (*queue_pick_up_obj)(pi_t& pi, ai_core* core);

  // ---- flags handed on ----
  // The flag that makes the crawl and wall states fall: the interface's
  // surface-lost flag.
  void (*set_fall_request)(pi_t& pi, bool on);
  // The surface-launch flag the zip start reads.
  void (*set_surface_launch)(pi_t& pi, bool on);
  // TODO(hero): the air-turn help of the next flight (a boost of 0.75 when
  // on, 0 when off, and the direction it turns toward). The launch turns it
  // on for the zips and zip moves, the end of every flight turns it off;
  // nothing keeps it until the air control steers with it.
  void (*set_air_turn_boost)(pi_t& pi, bool on);
  void (*set_air_turn_direction)(pi_t& pi, const vector3d& d);

  // ---- neighbours ----
  // TODO(ai): the nearest live registered entity closer than radius (none:
  // null).
  entity_base* (*find_nearest_registered_entity)(const vector3d& position, float radius);
  // The sphere probe around the hero (the hero himself excluded): true on
  // a contact, its point in *point.
  bool (*sphere_touches)(actor* hero, const vector3d& centre, float radius, vector3d* point);
  // TODO(weapons): the damage interface's impact damage (speed, signed
  // approach angle in degrees); true when it hurt the hero. The default
  // records the call and hurts nobody.
  bool (*apply_impact_damage)(actor* hero, float speed, float angle);
};
extern service_table<hero_flight_services> hero_flight;
