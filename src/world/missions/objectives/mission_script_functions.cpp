/*
 * Each script call is forwarded to the objective registry under the calling owner, with its float
 * arguments converted first. A missing registry makes the call answer 0.0, so a script cannot tell
 * that case from a refusal or, for the actual value, from a real zero. The last function works
 * apart from these: it goes by an object handle and asks neither for an owner nor for a numbered
 * record.
 */
#include "world/missions/objectives/mission_script_functions.h"

#include "world/missions/objectives/mission_objective_registry.h"
#include "world/missions/objectives/mission_objective_text.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "script/script_number.h"

namespace {

float boolean(bool b) { return b ? 1.0f : 0.0f; }
// Objective numbers and text ids as the records hold them: -1 stays -1.
uint32_t number(float value) { return static_cast<uint32_t>(script_number_to_int(value)); }

// May be null, so callers test the result before using it.
mission_objective_registry* registry() { return mission_objective_registry::instance(); }

}  // namespace

float mission_objective_is_registered(float id) {
  mission_objective_registry* r = registry();
  return boolean(r != nullptr && r->is_registered(mission_objective_call_owner(), number(id)));
}

float mission_objective_is_complete(float id) {
  mission_objective_registry* r = registry();
  return boolean(r != nullptr && r->is_complete(mission_objective_call_owner(), number(id)));
}

float mission_objective_actual(float id) {
  mission_objective_registry* r = registry();
  return r != nullptr ? r->get_actual(mission_objective_call_owner(), number(id)) : 0.0f;
}

float register_mission_objective(float id, float text_id) {
  mission_objective_registry* r = registry();
  return boolean(r != nullptr && r->register_objective(mission_objective_call_owner(), number(id),
                                                       script_number_to_int(text_id)));
}

float register_mission_objective(float id, float text_id, float target) {
  mission_objective_registry* r = registry();
  uint32_t owner = mission_objective_call_owner();
  // The target is written only after the registration succeeded: a refused one answers 0.0 and
  // never reaches set_target.
  if (r == nullptr || !r->register_objective(owner, number(id), script_number_to_int(text_id))) return 0.0f;
  r->set_target(owner, number(id), target);
  return 1.0f;
}

float unregister_mission_objective(float id) {
  mission_objective_registry* r = registry();
  return boolean(r != nullptr && r->unregister_objective(mission_objective_call_owner(), number(id)));
}

float set_mission_objective_actual(float id, float value) {
  mission_objective_registry* r = registry();
  return boolean(r != nullptr && r->set_actual(mission_objective_call_owner(), number(id), value));
}

float set_mission_objective_complete(float id, float flag) {
  mission_objective_registry* r = registry();
  // Any flag but zero counts as complete, so 0.5 and -1.0 both set it; 0.0 clears it.
  return boolean(r != nullptr && r->set_complete(mission_objective_call_owner(), number(id), flag != 0.0f));
}

float set_mission_objective_complete(float id) { return set_mission_objective_complete(id, 1.0f); }

void mission_objective_data_set_actual_score(uint32_t objective_handle, float value) {
  // The handle is resolved again at each call. The progression registry is asked for only when
  // that fails, and without one the call does nothing.
  if (mission_objective_data* o = mission_objective_data_from_handle(objective_handle)) {
    o->set_actual_score(value);
  } else if (mission_progression_registry* p = mission_progression_registry::instance()) {
    p->refresh_objective_display();  // the display is rebuilt even when the handle has gone
  }
}
