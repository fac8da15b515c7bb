#include "app/entity_links/actor_answers_link.h"

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/services/ai_script_services.h"
#include "ai/teams/ai_team_relations.h"
#include "app/city_links/vehicle_link.h"
#include "app/entity_links/variant_link.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/scene_entity_container.h"
#include "entity/events/entity_event_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/runtime/entity_interface_link.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/tentacle_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_executable_format.h"
#include "physics/sweep/motion_support.h"
#include "world/missions/mission_manager.h"

namespace {

// ---- the AI ----

// A slim actor's behaviour node keeps the flag; any other actor's car module
// its in-car byte.
// ---- impact sounds ----

sound_interface* sound_of(entity_base* e) {
  return e != nullptr ? dynamic_cast<sound_interface*>(entity_get_interface(e, interface_type_sound)) : nullptr;
}

// The index of the member's part in the sound interface's part table, by
// the member's type hash; -1 without one.
int32_t sound_member_index(entity_base* e, uint32_t type_hash) {
  const sound_interface* s = sound_of(e);
  if (s == nullptr || s->part_table == nullptr || s->part_table->part_names == nullptr) return -1;
  const uint32_t parts = s->part_table->part_count < 10 ? s->part_table->part_count : 10;
  for (uint32_t i = 0; i < parts; ++i)
    if (s->part_table->part_names[i] == type_hash) return static_cast<int32_t>(i);
  return -1;
}

// The impact parameters are kept in the order (second field, first field,
// threshold, -, maximum); a member's are the same arrays of its part.
bool sound_tuning(entity_base* e, int32_t member, sound_impact_tuning* out) {
  const sound_interface* s = sound_of(e);
  if (s == nullptr || out == nullptr) return false;
  auto value = [&](int32_t i) { return member < 0 ? s->impact_params[i] : s->get_part_param(i, member); };
  out->second_field = value(0);
  out->first_field = value(1);
  out->threshold = value(2);
  out->maximum = value(4);
  return true;
}

// The last impact's strength is the fifth of the interface's tuning words.
void sound_set_last_impact(entity_base* e, int32_t, float speed) {
  if (sound_interface* s = sound_of(e)) s->tuning[4] = speed;
}

void create_sound(entity_base* e) {
  if (e != nullptr) create_sound_interface_on_demand(e);
}

// The physical interface's impact value with its hold time and half-life
// (fields 0 and 1); a member's are its limb arrays.
float impact_level(entity_base* e, int32_t member) {
  const physical_interface* pi = find_physical_interface(e);
  if (pi == nullptr) return 0.0f;
  return member < 0 ? pi->impact_value : pi->get_limb_value(static_cast<uint32_t>(member));
}

void set_impact_level(entity_base* e, int32_t member, float level) {
  physical_interface* pi = find_physical_interface(e);
  if (pi == nullptr) return;
  if (member < 0)
    pi->impact_value = level;
  else
    pi->set_limb_value(0, static_cast<uint32_t>(member), level);
}

void set_impact_field(entity_base* e, int32_t member, uint32_t which, float value) {
  physical_interface* pi = find_physical_interface(e);
  if (pi == nullptr || which > 1) return;
  if (member >= 0)
    pi->set_limb_value(which + 1, static_cast<uint32_t>(member), value);
  else if (which == 0)
    pi->impact_hold_time = value;
  else
    pi->impact_half_life = value;
}

// ---- floors and vehicles ----

entity_base* standing_floor(const entity_base* e) {
  standing_interface* si = find_standing_interface(e);
  return si != nullptr ? si->get_standing_parent() : nullptr;
}

void remove_vehicle_physics(entity_base* e) {
  if (e != nullptr && e->is_vehicle()) vehicle_on_deactivated(static_cast<vehicle*>(e));
}
void restore_vehicle_physics(entity_base* e) {
  if (e != nullptr && e->is_vehicle()) vehicle_on_activated(static_cast<vehicle*>(e));
}


// "PARTICLE_EVENT": the running mission's function of that name, spawned for
// the entity on the mission script's global instance and run at once. False
// between missions, for a mission not yet started, or without the function.
bool run_mission_function_for(entity_base* e, uint32_t function_name) {
  script_executable* exe = g_mission_manager != nullptr ? g_mission_manager->get_running_executable() : nullptr;
  script_object* mission = exe != nullptr ? exe->globals_object_address() : nullptr;
  if (e == nullptr || mission == nullptr || mission->global_instance == nullptr) return false;
  const int32_t index = mission->find_function_by_signature(function_name);
  if (index < 0) return false;
  vm_thread* thread = script_thread_spawn_for_entity(index, mission->global_instance, e);
  if (thread == nullptr) return false;
  script_thread_run_now_if(thread, true);
  return true;
}

}  // namespace

void mission_answers(scene_entity_world_services& mission) {
  // "PARTICLE_EVENT" runs its script function only while a mission plays.
  mission.mission_manager_state = []() -> uint32_t {
    return g_mission_manager != nullptr ? static_cast<uint32_t>(g_mission_manager->get_state()) : 0u;
  };
  mission.run_mission_function_for = run_mission_function_for;
}

void install_actor_answers() {
  entity_interface_services in{};
  // What one interface answers alone is the interfaces' link's.
  entity_interface_answers(in);
  in.remove_vehicle_physics = remove_vehicle_physics;
  in.restore_vehicle_physics = restore_vehicle_physics;
  in.standing_floor = standing_floor;
  in.sound_member_index = sound_member_index;
  in.sound_tuning = sound_tuning;
  in.sound_set_last_impact = sound_set_last_impact;
  in.create_sound = create_sound;
  in.impact_level = impact_level;
  in.set_impact_level = set_impact_level;
  in.set_impact_field = set_impact_field;
  variant_actor_answers(in);
  vehicle_actor_answers(in);
  // The entity layer's tentacle events write the records.
  in.tentacle_span = tentacle_interface_span;
  in.tentacle_write = tentacle_interface_write;
  // A shown or hidden owner's manipulable object is sorted again.
  in.visibility_changed = manip_owner_hidden;
  entity_interfaces.install(in);
}

void remove_actor_answers() {
  entity_interfaces.reset();
}
