#pragma once
// What the hero's evades (ground, air and wall) ask of the hero's player
// interface beyond the operations it already has.
//
// Each default is the interface's own operation where it exists; where the
// operation or its record is not built yet the default does nothing (or
// answers as a hero without it would) and names the area that completes it,
// so the evades already ask in the right place with the right arguments.
// Tests install answers of their own (service_table's scoped_install).

#include <cstdint>

#include "core/base/service_table.h"

class quellan_dvx_player_interface;
struct line_info;

struct hero_evade_services {
  using pi_t = quellan_dvx_player_interface;

  // The evading state the interface keeps for the other systems, and the
  // byte the renderer reads while an evade runs (1) or not (0).
  void (*set_evading)(pi_t& pi, bool on);
  void (*set_evade_render_flag)(pi_t& pi, uint8_t value);
  // Whether the hero has a focus target to evade about.
  bool (*has_focus)(pi_t& pi);
  // The attack at index starts with an empty target record and tag -1.
  void (*begin_attack)(pi_t& pi, int32_t index);
  // The wall evade's web: the first hand selected and its web shot onto
  // the hero's web target line, and both hands' webs let go.
  void (*shoot_hand_web)(pi_t& pi);
  void (*release_hand_webs)(pi_t& pi);
  // The crawl attach along the given line (forced, no sphere search, the
  // normal range).
  bool (*wants_crawl_attach)(pi_t& pi, float dt, const line_info& line);
  // The line check with the two world wall-probe filters; true on a hit,
  // the record in *line (taken off the pending list).
  bool (*wall_probe)(line_info& line);
  // A hit the wall sprint may not attach to.
  bool (*line_hit_is_unsuitable)(const line_info& line);
};
extern service_table<hero_evade_services> hero_evade;
