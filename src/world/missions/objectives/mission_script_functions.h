#pragma once
// Bodies of the script functions of numbered mission objectives and of the
// objective data's actual score. Numbers arrive as floats; booleans answer
// 1.0 or 0.0. The owner of each call is mission_objective_call_owner().
// The natives of those names call them (natives/missions/progress/mission_objective_natives.h).

#include <cstdint>

float mission_objective_is_registered(float id);
float mission_objective_is_complete(float id);
// 0.0 when the record is missing.
float mission_objective_actual(float id);
float register_mission_objective(float id, float text_id);
// As above; when added, the target is set to `target` too.
float register_mission_objective(float id, float text_id, float target);
float unregister_mission_objective(float id);
float set_mission_objective_actual(float id, float value);
float set_mission_objective_complete(float id, float flag);
float set_mission_objective_complete(float id);
// On the objective data of the handle (nothing for a handle that no longer
// resolves to one); the objective display is refreshed either way.
void mission_objective_data_set_actual_score(uint32_t objective_handle, float value);
