/*
 * Each function here only reports its own name through stub_call; the five frame advances pass
 * their time step along, while the session start has nothing to add.
 */
#include "world/weapons/weapon_frames.h"

#include "core/base/stub_log.h"

void timed_entries_frame_advance(float dt) { stub_call("timed_entries_frame_advance", dt); }
void damage_interfaces_frame_advance(float dt) { stub_call("damage_interfaces_frame_advance", dt); }
void grenades_frame_advance(float dt) { stub_call("grenades_frame_advance", dt); }
void tentacle_interfaces_frame_advance(float dt) { stub_call("tentacle_interfaces_frame_advance", dt); }
void thrown_weapons_frame_advance(float dt) { stub_call("thrown_weapons_frame_advance", dt); }
void grenade_session_start() { stub_call("grenade_session_start"); }
