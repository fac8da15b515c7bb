#include "interfaces/base/interfaces_game.h"

#include "audio/game_sound.h"
#include "core/base/stub_log.h"
#include "core/math/vector3d.h"
#include "entity/kinds/vehicle.h"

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
  return s;
}();

}  // namespace

constinit service_table<interfaces_game_services> interfaces_game{defaults};
