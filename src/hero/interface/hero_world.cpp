#include "hero/interface/hero_world.h"

#include <string>

#include "core/base/stub_log.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/progression/meter_manager.h"
#include "physics/collision/queries/line_info.h"

namespace {

bool attach_crawl_along(quellan_dvx_player_interface& pi, const line_info& line) {
  return pi.try_attach_crawl(0, &line, true, false, false);
}

// A guard catches a grenade seldom: each call is recorded.
void start_countdown(entity_base*, int32_t reason, int32_t count) {
  stub_call("grenade::start_countdown", std::to_string(reason) + " " + std::to_string(count));
}
bool has_return_flag(entity_base*) {
  stub_call("grenade::has_return_flag");
  return false;
}
bool launcher_flags(entity_base*, uint32_t*) { return false; }
void throw_toward_point(entity_base*, const vector3d& p, entity_base*) {
  stub_call("grenade::throw_toward_point", stub_arg(p.x) + " " + stub_arg(p.y) + " " + stub_arg(p.z));
}
void throw_at_entity(entity_base*, entity_handle target, entity_base*) {
  stub_call("grenade::throw_at_entity", std::to_string(target));
}
// Without the world there is no world time to slow.
void start_world_dilation(float scale, float duration) {
  stub_call("time_interface::start_dilation", stub_arg(scale) + " " + stub_arg(duration));
}

// Without the app no quest manager hears of a combat's end or a pole (their
// defaults answer nothing); the app's hero block link installs the ones that
// tell it.
constexpr hero_world_services defaults = [] {
  hero_world_services s = answering_nothing<hero_world_services>();
  s.attach_crawl_along = attach_crawl_along;
  s.start_countdown = start_countdown;
  s.has_return_flag = has_return_flag;
  s.launcher_flags = launcher_flags;
  s.throw_toward_point = throw_toward_point;
  s.throw_at_entity = throw_at_entity;
  s.start_world_dilation = start_world_dilation;
  // The meters are the hero's own: the suit's set goes straight to them.
  s.apply_meter_behaviours = [](string_hash set) {
    if (g_meter_manager != nullptr) g_meter_manager->apply_behaviors(set.value);
  };
  s.on_suit_changed = [](bool) { stub_call("quest_manager::on_suit_changed"); };
  s.polytube_web_set_up = [](tentacle_state*, entity_base*, float) { stub_call("polytube_web_set_up"); };
  return s;
}();

}  // namespace

constinit service_table<hero_world_services> hero_world{defaults};

const service_default_declared block_crawl_along_declared{hero_world, "attach_crawl_along",
                                                          "the hero interface's own crawl attach"};
const service_default_declared webs_meter_behaviours_declared{hero_world, "apply_meter_behaviours",
                                                              "the hero's own meter manager"};
