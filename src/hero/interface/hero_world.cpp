#include "hero/interface/hero_world.h"

#include <string>

#include "core/base/stub_log.h"
#include "hero/interface/hero_defence.h"
#include "hero/interface/moves/hero_crawl_search.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/player/player_interface.h"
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
void quest_event(int32_t number, const char* name) {
  stub_call("quest_manager::on_quest_event", std::to_string(number) + " \"" + (name != nullptr ? name : "") + "\"");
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
  s.quest_event = quest_event;
  // The meters are the hero's own: the suit's set goes straight to them.
  s.apply_meter_behaviours = [](string_hash set) {
    if (g_meter_manager != nullptr) g_meter_manager->apply_behaviors(set.value);
  };
  s.on_suit_changed = [](bool) { stub_call("quest_manager::on_suit_changed"); };
  s.polytube_web_set_up = [](tentacle_state*, entity_base*, float) { stub_call("polytube_web_set_up"); };

  // Without the game the hero stays where he is; the meters are asked of
  // the process's meter manager.
  s.teleport_hero = [](const vector3d&, bool, bool) { stub_call("game::teleport_hero"); };
  s.is_meter_full = [](int32_t type) {
    frame_trace("meter_manager::is_meter_full");
    return g_meter_manager != nullptr && g_meter_manager->is_meter_full(static_cast<uint32_t>(type));
  };
  s.is_meter_empty = [](int32_t type) {
    frame_trace("meter_manager::is_meter_empty");
    return g_meter_manager != nullptr && g_meter_manager->is_meter_empty(static_cast<uint32_t>(type));
  };

  // The variant a car was made as is its variant interface's; the game
  // installs the lookup. Without it no car names one.
  s.vehicle_record_name = [](entity_base*) -> uint32_t { return 0; };

  s.running_time = [] {
    frame_trace("game_running_time");
    return 0.0f;
  };

  s.set_game_time_scale = [](float scale) { stub_call("game_clock::set_time_scale", std::to_string(scale)); };
  s.summon_manager_exists = [] {
    frame_trace("summon_manager::exists");
    return false;
  };

  // Without the world's upgrade manager the store is empty.
  s.upgrade_count = [] {
    stub_call("upgrade_manager::get_upgrade_count");
    return int32_t(0);
  };
  s.get_upgrade_id = [](uint32_t) {
    stub_call("upgrade_manager::get_upgrade_id");
    return int32_t(-1);
  };
  s.get_upgrade_cost = [](int32_t) {
    stub_call("upgrade_manager::get_upgrade_cost");
    return -1.0f;
  };
  s.set_upgrade_state = [](int32_t, int32_t) {
    stub_call("upgrade_manager::set_upgrade_state");
    return false;
  };
  s.progress_fraction = [] {
    stub_call("upgrade_manager::get_progress_fraction");
    return 0.0f;
  };
  s.is_upgrade_purchased = [](int32_t) {
    stub_call("upgrade_manager::is_upgrade_purchased");
    return false;
  };

  // The web's anchor and the running answers are the hero's own: the web
  // line's pendulum and the player interface's speed input.
  s.web_anchor = [](void* web, vector3d* out) {
    if (web == nullptr) return false;
    *out = static_cast<web_line*>(web)->anchor.get_anchor_position();
    return true;
  };
  s.is_running = [](const player_interface* pi) { return pi != nullptr && pi->is_running(); };
  s.is_sprinting = [](const player_interface* pi) { return pi != nullptr && pi->is_sprinting(); };

  // The move records, the crawl layer and the crawl line check are the
  // hero's and the AI's own.
  s.move_damage_from_param = hero_move_damage_from_param;
  s.move_damage = hero_move_record_damage;
  s.weapon_variance_sample = [](const weapon_record*) { return 1.0f; };
  s.classify_source = hero_source_by_interfaces;
  s.probe_ground = hero_crawl_line_check;
  s.tell_crawl_layer = hero_tell_crawl_layer;
  return s;
}();

}  // namespace

constinit service_table<hero_world_services> hero_world{defaults};

const service_default_declared block_crawl_along_declared{hero_world, "attach_crawl_along",
                                                          "the hero interface's own crawl attach"};
const service_default_declared webs_meter_behaviours_declared{hero_world, "apply_meter_behaviours",
                                                              "the hero's own meter manager"};
