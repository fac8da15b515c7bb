#include "hero/interface/hero_world.h"

#include <string>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/puppet/puppet_states.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_game_services.h"
#include "hero/cameras/camera_switch.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "hero/interface/hero_defence.h"
#include "hero/interface/hero_shared_utilities.h"
#include "hero/interface/moves/hero_crawl_search.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/progression/meter_manager.h"
#include "hero/states/hero_state_support.h"
#include "hero/traversal/anchor_queries.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "hwospc/input/input_mgr.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/queries/line_info.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/render_unproject.h"
#include "render/city/view/world_view.h"
#include "resources/mash/mash_info.h"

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

constexpr uint32_t ai_car_module_kind = 7;

entity_handle vehicle_rider(entity_base* vehicle) {
  const occupant_interface* seats = vehicle != nullptr ? occupant_interface_of(vehicle) : nullptr;
  return seats != nullptr ? seats->car_combat_target : 0;
}

// The AI's car module (kind 7) of the core while it holds a car and sits
// in it; 0 otherwise.
entity_handle car_module_vehicle(ai_core* core) {
  auto* car = core != nullptr ? static_cast<ai_car_inode*>(core->get_inode(ai_car_module_kind)) : nullptr;
  return car != nullptr && car->inside != 0 ? car->car : 0;
}

// ---- the cameras' defaults ----

void report_message(game*, const char* text, float, uint32_t) { debug_printf("%s\n", text); }

// The world's camera blend controller takes the request and blends over the
// time; a tavik camera not yet made is switched at once.
void switch_tavik_at_once(game* the_game, bool enable, float time) {
  camera_game_view v;
  if (!hero_world().view(the_game, &v) || v.tavik_enabled == nullptr || v.tavik_camera == nullptr) return;
  camera* found = *v.tavik_camera;
  if (found == nullptr || !found->is_tavik_camera()) {
    *v.tavik_enabled = enable;
    return;
  }
  camera_blend_record record{static_cast<tavik_camera*>(found), 0, v.tavik_enabled};
  camera_blend_request(record, enable, time);
}

float input_value(input_mgr* input, int slot) {
  return input != nullptr ? input->get_control_value(slot, input_mgr::any_device, false, false) : 0.0f;
}
float input_delta(input_mgr* input, int slot) {
  return input != nullptr ? input->get_control_change(slot, input_mgr::any_device, false, false) : 0.0f;
}

// The hero camera's own safety test.
bool camera_safety_test(quellan_camera* camera, vector3d* point) {
  return camera != nullptr && point != nullptr && camera->safety_test(*point);
}

float disabled_floor_map(const vector3d&, float) { return 0.0f; }

void renderer_unproject(float x, float y, float depth, vector3d* out) { render_unproject(out, x, y, depth); }

void renderer_view(matrix4x4* out) { *out = render_view_matrix(); }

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

  // Without an allowed-volume set every point is inside; the reflexes and
  // the senses are the hero's own.
  s.glass_house_test = [](const vector3d&) { return true; };
  s.advance_reflexes = [](player_interface* pi, float clock_dt) { player_reflexes(*pi).update(clock_dt); };
  s.advance_senses = [](player_interface* pi, float clock_dt) { player_senses(*pi).update(clock_dt); };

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

  // The requests are the hero interface's own records; the sprint's probe is
  // the states' shared line probe.
  s.has_strength_test_request = [](quellan_dvx_player_interface& pi) { return pi.is_strength_test_active(); };
  s.strength_test_request_is_named = [](quellan_dvx_player_interface& pi) { return pi.is_strength_test_named(); };
  s.is_dodge_requested = [](quellan_dvx_player_interface& pi, float dt) { return pi.wants_dodge(dt); };
  s.sprint_probe = [](const vector3d& from, const vector3d& to, line_info& out) {
    return hero_state::probe(from, to, &out);
  };

  s.vehicle_rider = vehicle_rider;
  s.car_module_vehicle = car_module_vehicle;

  // A vehicle's throwable mark is the one entity_set_throwable sets, the
  // throwable bit of its manipulable-object interface's flag word.
  s.vehicle_throwable = [](const entity_base* vehicle) {
    const auto* manip = static_cast<const manip_obj_interface*>(entity_get_interface(vehicle, interface_type_manip_obj));
    return manip != nullptr && (manip->manip_flags & manip_obj_interface::flag_throwable) != 0;
  };

  s.combat_target_test = [](entity_base* target, entity_base* hero) {
    frame_trace("combat_target_test");
    return ::combat_target_test(target, hero);
  };
  // The puppet module is the AI's own: the owner is in an active facing
  // state when the current state of one of its core's machines is one.
  s.puppet_facing = [](ai_core* core) {
    frame_trace("is_in_puppet_facing_state");
    return ai_core_in_puppet_facing_state(core);
  };

  // A shot shows nothing of its own on either side: its strand is the web
  // line's, and what the shot presents is its sound.
  s.show_side = [](actor*, int32_t, const vector3d&) {};

  s.find_nearest_registered_entity = [](const vector3d&, float) -> entity_base* {
    frame_trace("find_nearest_registered_entity");
    return nullptr;
  };
  s.find_best_registered_entity = [](entity_base*, const float*, uint32_t, const vector3d&) -> entity_handle {
    frame_trace("find_best_registered_entity");
    return 0;
  };
  // The pole search is the hero's own: the midpoint of a live pole's two
  // end points.
  s.find_pole_midpoint = [](entity_base* hero, const vector3d& point, float radius, vector3d* midpoint) {
    frame_trace("find_pole_midpoint");
    pole_record pole;
    find_pole_near_point(pole, hero, point, radius);
    entity_base* found = pole.pole != 0 ? entity_base_from_handle(pole.pole) : nullptr;
    if (found == nullptr || !found->is_alive()) return false;
    const vector3d a = pole_get_point_a(pole);
    const vector3d b = pole_get_point_b(pole);
    *midpoint = vector3d{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    return true;
  };

  // The anchor searches' line check and sight blockers are the collision
  // system's own queries.
  s.line_check = anchor_default_line_check;
  // Without a world no play area is set (selection -1): every point is
  // inside. The game installs the glass house's walls as the play area.
  s.play_area_contains = [](const vector3d&) { return true; };
  s.play_area_selection = []() -> int32_t { return -1; };
  s.play_area_list_empty = []() { return true; };
  s.visit_entities = anchor_default_visit_entities;
  // Without a world no region's static tree is loaded: no geometry offers
  // points. The game installs the static query over the loaded districts.
  s.geometry_points = [](const anchor_geometry_query&, void (*)(void*, const vector3d&, const vector3d&), void*) {};
  s.gather_blockers = anchor_default_gather_blockers;
  s.blocker_hits = anchor_default_blocker_hits;

  // Without the AI's search nothing is found.
  s.find_damageable = [](entity_base*, const vector3d&, const vector3d&, const vector3d&,
                         const damageable_search_limits&) -> entity_base* { return nullptr; };

  // Without the world's state conditions no tree holds, and a message with
  // a tree is refused.
  s.condition_holds = [](const void*) {
    frame_trace("script_condition_chain::holds");
    return false;
  };
  s.read_condition = [](mash_info& info, void*, uint32_t, void** out) {
    *out = nullptr;
    return !info.read_presence();
  };
  s.show_message = report_message;
  s.start_tavik_blend = switch_tavik_at_once;
  s.control_value = input_value;
  s.control_delta = input_delta;
  s.camera_line_blocked = hero_camera_line_check;
  s.safety_test_moves = camera_safety_test;
  s.floor_height_below = disabled_floor_map;
  s.render_unproject = renderer_unproject;
  s.render_view_matrix = renderer_view;
  s.set_main_view = [](const vector3d& eye, const vector3d& look, const vector3d& up) {
    world_view_setup(eye, look, up);
  };
  s.aspect = [] { return g_world_view.aspect > 0.0f ? g_world_view.aspect : 0.75f; };
  return s;
}();

}  // namespace

constinit service_table<hero_world_services> hero_world{defaults};

// The debug text, the tavik blend and the control slots are the debug
// reporter's, the camera blend records' and the input manager's own, all
// reached from here: what the defaults do is what the game does.
const service_default_declared camera_game_message_declared{hero_world, "show_message",
                                                            "the game's debug text is the debug reporter's"};
const service_default_declared camera_game_tavik_declared{hero_world, "start_tavik_blend",
                                                          "the camera blend records blend the tavik camera"};
const service_default_declared camera_game_value_declared{hero_world, "control_value",
                                                          "the input manager's own control values"};
const service_default_declared camera_game_delta_declared{hero_world, "control_delta",
                                                          "the input manager's own control changes"};

// The line check, the safety test and the renderer's view are the
// collision system's, the hero camera's and the renderer's own, all below
// the cameras: what the defaults call is what the game does.
const service_default_declared camera_line_declared{hero_world, "camera_line_blocked",
                                                    "the collision system's camera line check"};
const service_default_declared camera_safety_declared{hero_world, "safety_test_moves",
                                                      "the hero camera's own safety test"};
const service_default_declared camera_unproject_declared{hero_world, "render_unproject",
                                                         "the renderer's own unprojection"};
const service_default_declared camera_view_matrix_declared{hero_world, "render_view_matrix",
                                                           "the renderer's own view matrix"};

const service_default_declared camera_main_view_declared{hero_world, "set_main_view",
                                                         "the renderer's own world view set-up"};
const service_default_declared camera_aspect_declared{hero_world, "aspect", "the renderer's own aspect"};
// The scene analyser is a development camera; the renderer draws one view
// and keeps no second one for it to take.
const service_default_declared camera_second_view_declared{hero_world, "set_second_view",
                                                           "the renderer keeps no second view"};

const service_default_declared block_crawl_along_declared{hero_world, "attach_crawl_along",
                                                          "the hero interface's own crawl attach"};
const service_default_declared webs_meter_behaviours_declared{hero_world, "apply_meter_behaviours",
                                                              "the hero's own meter manager"};

// The requests are the hero interface's own records.
const service_default_declared ground_strength_test_declared{hero_world, "has_strength_test_request",
                                                             "the hero interface's own strength-test record"};
const service_default_declared ground_strength_test_named_declared{hero_world, "strength_test_request_is_named",
                                                                   "the hero interface's own strength-test record"};
const service_default_declared ground_dodge_declared{hero_world, "is_dodge_requested",
                                                     "the hero interface's own dodge request"};
// The AI core holds no buffer of pending input or messages (its pending
// words are the base-machine switch and the sound, which a landing leaves
// alone), so there is nothing to empty.
const service_default_declared ground_pending_buffer_declared{hero_world, "clear_pending_buffer",
                                                              "what the AI core's pending buffer holds is not known"};
const service_default_declared wall_sprint_probe_declared{hero_world, "sprint_probe",
                                                          "the hero states' own line probe"};
