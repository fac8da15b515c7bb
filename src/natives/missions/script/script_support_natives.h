#pragma once
// The natives beside the script core whose bodies reach the game's services:
// clearing the traffic, the alignment awards by deed type, the automatic
// pick-up and put-down permissions of a manipulable object, a path graph
// node's neighbour across an edge, and the scripts'
// generic event callbacks, which their script instance owns (kind 7) and
// frees when it ends.

#include <cstdint>
#include <span>

#include "script/library/script_core_natives.h"

#include "core/math/vector3d.h"
#include "script/library/script_native_frame.h"

class actor;
class script_instance;
struct script_owned_list;


std::span<const script_core_native> script_support_natives();

// Whether the segment passes within `radius` of the actor's body: it must
// come within the actor's collision radius of its collision centre, then
// either strike its geometry or strike it on the way from the segment's
// nearest point to the centre no farther than `radius` from that point.
bool segment_reaches_actor(actor* a, const vector3d& start, const vector3d& end, float radius);

// The release of owned kind 7: each callback's event registration is
// detached, then the callback is freed.
void release_script_generic_event_callbacks(script_instance* owner, script_owned_list* list);
void install_script_support_release_hooks();
void remove_script_support_release_hooks();
