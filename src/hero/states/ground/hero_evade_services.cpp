#include "hero/states/ground/hero_evade_services.h"

#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attack_roster.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/manip/manip_search.h"
#include "physics/collision/queries/line_info.h"

namespace {

using pi_t = quellan_dvx_player_interface;

// TODO(hero): the interface keeps no evading byte and no renderer byte yet.
void set_evading(pi_t&, bool) {}
void set_evade_render_flag(pi_t&, uint8_t) {}
bool has_focus(pi_t& pi) { return pi.get_focus_target() != 0; }
void begin_attack(pi_t& pi, int32_t index) {
  const target_hit_info none(0u);
  player_interface_force_attack_with_target(pi, index, &none, 0xFFFFFFFFu);
}
// TODO(hero): the web target line record the wall evade's web is shot onto;
// until the interface keeps it only the hand is chosen.
void shoot_hand_web(pi_t& pi) { pi.select_swing_hand(0); }
void release_hand_webs(pi_t& pi) { pi.break_web(0, true); }
bool crawl_attach(pi_t& pi, float, const line_info& line) {
  return pi.try_attach_crawl(0, &line, true, false, false);
}
bool wall_probe(line_info& line) {
  const vector3d from = line.start, to = line.end;
  return hero_state::probe(from, to, &line);
}
// TODO(physics): the surface suitability test of a line hit; every hit
// counts as suitable until it exists.
bool unsuitable(const line_info&) { return false; }

constexpr hero_evade_services defaults = [] {
  hero_evade_services s = answering_nothing<hero_evade_services>();
  s.set_evading = set_evading;
  s.set_evade_render_flag = set_evade_render_flag;
  s.has_focus = has_focus;
  s.begin_attack = begin_attack;
  s.shoot_hand_web = shoot_hand_web;
  s.release_hand_webs = release_hand_webs;
  s.wants_crawl_attach = crawl_attach;
  s.wall_probe = wall_probe;
  s.line_hit_is_unsuitable = unsuitable;
  return s;
}();

}  // namespace

constinit service_table<hero_evade_services> hero_evade{defaults};
