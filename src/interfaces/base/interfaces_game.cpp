#include "interfaces/base/interfaces_game.h"

#include "audio/game_sound.h"
#include "audio/sounds/vehicle_sound.h"
#include "core/base/stub_log.h"
#include "core/math/vector3d.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "interfaces/vehicle/vehicle_traffic.h"

namespace {

// Each default answers as a process without the area behind it; most record
// their call in the call log ("engine" channel), under the name of the code
// that asks.
constexpr interfaces_game_services defaults = [] {
  interfaces_game_services s = answering_nothing<interfaces_game_services>();
  // The damage interfaces' frame.
  s.ai_clear_flag = [](entity_base*, uint32_t) { stub_call("damage_interface::ai_clear_flag"); };
  s.stop_body_physics = [](entity_base*) { stub_call("damage_interface::stop_body_physics"); };
  s.wake_resting_on = [](entity_base*, float, float) { stub_call("damage_interface::wake_resting_on"); };
  s.remove_physics_record = [](entity_base*) { stub_call("damage_interface::remove_physics_record"); };
  s.post_sound_event = [](entity_base*, uint32_t) { stub_call("damage_interface::post_sound_event"); };
  s.life_bar_update = [](void*, float) { stub_call("life_bar_widget::update"); };
  s.life_bar_free = [](void*) { stub_call("life_bar_widget::free"); };
  // The road of a hit into its victim.
  s.summon_add_meter = [](bool, float) { stub_call("damage_receive::summon_add_meter"); };
  s.ai_notify_damaged = [](entity_base*, const damage_info&) { stub_call("damage_receive::ai_notify_damaged"); };
  s.ai_set_flag = [](entity_base*, uint32_t) { stub_call("damage_receive::ai_set_flag"); };
  s.partial_body_hit = [](entity_base*, const vector3d&) { stub_call("damage_receive::partial_body_hit"); };
  s.apply_hit_reaction = [](entity_base*, entity_base*, const vector3d&, const vector3d&, const quat3_record&) {
    stub_call("damage_receive::apply_hit_reaction");
  };
  s.quest_damage_dealt = [](uint32_t, entity_base*, int32_t, bool, bool) {
    stub_call("damage_receive::quest_damage_dealt");
  };
  s.quest_experience_pools = [](entity_base*, int32_t* pools) {
    pools[0] = 23;
    pools[1] = 17;
  };
  s.vehicle_damage_parts = [](entity_base* v, const vector3d& p, float amount) {
    static_cast<vehicle*>(v)->damage_parts_in_sphere(amount, p.x, p.y, p.z);
  };
  s.vehicle_set_last_attacker = [](entity_base*, uint32_t) { stub_call("damage_receive::vehicle_set_last_attacker"); };
  // The sound interface: the sound layer's own listener.
  s.listener_position = sound_listener_position;
  // A variant being applied: every mesh drawable and released at once.
  s.render_data_released = [](const nglMesh*) { return true; };
  s.mesh_palette_usable = [](const nglMesh*) { return true; };
  // The damage interface at death and revival.
  s.special_death_takes_over = [](entity_base*, const damage_info&) {
    stub_call("damage_interface::special_death_takes_over");
    return false;
  };
  s.destroy_entity = [](uint32_t) { stub_call("damage_interface::destroy_entity"); };
  s.population_mark_active = [](uint32_t) { stub_call("damage_interface::population_mark_active"); };
  // The manipulable objects: the sets' own search and the hero's own
  // interface's state query.
  s.search = manip_sets_search;
  s.hero_may_grab = manip_hero_state_query;
  // The combo and rpg interfaces' rewards.
  s.award_achievement = [](int32_t) { stub_call("achievement_tracker::award"); };
  s.find_global_text_index = [](uint32_t) { return int32_t(-1); };
  s.play_screen_point_effect = [](uint32_t, float, float, float) { stub_call("play_screen_point_effect"); };
  s.spawn_reward_orb = [](entity_base*, float, int32_t, const vector3d&, uint32_t) {
    stub_call("spawn_reward_orb");
    return false;
  };
  // The vehicles, their seats and bodies: no traffic record, no claim, no
  // conversion, mode 0, no AI for an occupant.
  s.table_contains = [](uint32_t) {
    stub_call("traffic_vehicle_table::contains");
    return false;
  };
  s.table_set_claimed = [](uint32_t, bool) { stub_call("traffic_vehicle_table::set_claimed"); };
  s.claim = [](entity_base*) -> entity_base* {
    stub_call("traffic_vehicle_claim");
    return nullptr;
  };
  s.convert_parked = [](entity_base* e) {
    stub_call("traffic_vehicle_convert_parked");
    return e;
  };
  s.mode = [](entity_base*) { return uint32_t(0); };
  s.brain_frame = [](vehicle*, float) {};
  s.set_ai_flag = [](entity_base*, uint32_t, bool) { stub_call("occupant::set_ai_flag"); };
  s.set_target_location = [](entity_base*, uint32_t, const vector3d*) { stub_call("occupant::set_target_location"); };
  s.ai_team = [](entity_base*) { return occupant_interface::no_team; };
  s.has_ai = [](entity_base*) { return false; };
  s.team_likes = [](int32_t, int32_t) { return false; };
  s.team_hates = [](int32_t, int32_t) { return false; };
  s.behaviour_accepts_door = [](entity_base*) { return false; };
  s.leave_vehicle = [](entity_base*, entity_base*) { stub_call("occupant::leave_vehicle"); };
  s.remove_collision_ignorance = [](entity_base*, entity_base*) { stub_call("actor::remove_collision_ignorance"); };
  s.sync_align = [](entity_base*, entity_base*) { stub_call("occupant::sync_align"); };
  s.play_vehicle_animation = request_clown_door_state;
  s.vehicle_control_doors = [](entity_base*, bool) { return int32_t{-1}; };
  s.orient_to = [](entity_base*, const vector3d&, const vector3d&, bool) { stub_call("entity_orient_to"); };
  s.hand_to_controls = [](vehicle*, void*, void*, void*) { stub_call("vehicle::hand_to_controls"); };
  s.sound_stop = [](vehicle* v) { vehicle_sound_stop(vehicle_sound_of(v)); };
  return s;
}();

}  // namespace

constinit service_table<interfaces_game_services> interfaces_game{defaults};
