#include "world/weapons/frame/weapon_frames.h"

#include "core/base/stub_log.h"
#include "render/ngl/frame/ngl_record.h"
#include "world/weapons/frame/collision_pairs.h"
#include "world/weapons/frame/damage_job.h"
#include "world/weapons/grenades/grenade.h"

void timed_entries_frame_advance(float dt) {
  frame_trace("timed_entries_frame_advance", dt);
  collision_pair_list_frame_advance(dt);
}
void damage_interfaces_frame_advance(float dt) {
  frame_trace("damage_interfaces_frame_advance", dt);
  damage_frame_advance(dt);
}
void grenades_frame_advance(float dt) { frame_trace("grenades_frame_advance", dt); }
void thrown_weapons_frame_advance(float dt) { frame_trace("thrown_weapons_frame_advance", dt); }
// A new world starts with nothing in flight: the previous world's grenades
// went with its entities, so the live array would only hold stale pointers.
void grenade_session_start() {
  recursive_lock_guard guard(&thrown_weapon_lock());
  live_grenades().clear();
}

void switch_objects_render() { ngl_record_call("switch_objects_render"); }
