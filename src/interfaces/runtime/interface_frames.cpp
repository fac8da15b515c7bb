#include "interfaces/runtime/interface_frames.h"

#include <algorithm>

#include "core/base/stub_log.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/combo_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/physical/physical_interface_frame.h"
#include "interfaces/time_interface.h"

void time_interfaces_frame_advance(float dt) {
  frame_trace("time_interfaces_frame_advance", dt);
  time_interface_frame_advance_all(dt);
}
void ise_interfaces_frame_advance(float dt) {
  frame_trace("ise_interfaces_frame_advance", dt);
  ise_interfaces_frame_update();
}
void physical_interfaces_frame_advance(float dt) {
  frame_trace("physical_interfaces_frame_advance", dt);
  physical_interface_frame_update(dt);
}
void standing_interfaces_frame_advance(float dt) {
  frame_trace("standing_interfaces_frame_advance", dt);
  standing_interface_frame_update(dt);
}
// The sound interfaces' own frame (placement, obstruction, slides, terrain)
// is the sound job's, over the entities that moved; the world frame only
// moves the modulators on.
void sound_emitters_frame_advance(float dt) {
  frame_trace("sound_emitters_frame_advance", dt);
  sound_interface_update_all_modulators(dt);
}
void sound_requests_frame_advance(float dt) { frame_trace("sound_requests_frame_advance", dt); }

float time_interface_get_frame_delta(generic_interface* time) {
  if (time == nullptr) return time_interface_world_factor(false);
  // Only a time_interface has a factor to give; anything else of its type id
  // runs the owner at the rate it is given.
  if (!time->is_a(time_interface::mash_class_hash)) return 1.0f;
  return static_cast<time_interface*>(time)->get_frame_delta();
}

float entity_frame_time_factor(const entity_base* e) {
  if (e != nullptr && interface_table_has(e, interface_type_time))
    return time_interface_get_frame_delta(entity_get_interface(e, interface_type_time));
  // The world's product already comes floored at 0.01; floored again here
  // so that the rule holds whatever the clock hands out.
  return std::max(time_interface_world_factor(false), 0.01f);
}

void combo_interface_frame_advance(generic_interface* combo, float dt) {
  frame_trace("combo_interface_frame_advance", dt);
  if (combo != nullptr && combo->is_a(combo_interface::mash_class_hash))
    static_cast<combo_interface*>(combo)->frame_advance(dt);
}
