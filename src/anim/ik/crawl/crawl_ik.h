// The crawl IK: keeps a crawler's body, hands and feet on the surface it
// crawls on. A motion compensator drives it: it begins a crawl when it is
// initialised, prepares and moves the crawler over the surface each update,
// and ends the crawl when it is deactivated. The move leaves a request; the
// animation frame runs the IK pass on it after the frame's animation jobs
// (crawl_ik_run_pending), and the world frame copies the pass's bones into
// the crawler later in the same frame (crawl_ik_apply_results).
//
// It serves one crawler at a time; every step takes crawl_ik_lock itself.
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;

namespace als {
class animation_logic_system;
class state_machine;
}  // namespace als

// Begins a crawl for the owner (which must have a physical interface: the
// owner is not simulated while it crawls); the logic system and layer id are
// not used. The crawl starts on the nearest wall or ceiling within 2.5, 0.4
// off it; without one (or on geometry that cannot be crawled on, or for a
// crawler of more bones than the crawl's buffer holds) the crawl has no
// surface and its frames do nothing.
void crawl_ik_begin(entity_base* owner, als::animation_logic_system* system, uint32_t layer_id);
// Ends the crawl: drops its frame, its query and any request or results not
// yet applied, and gives the owner back the physics switch it had at the
// beginning (a null owner leaves the switch alone).
void crawl_ik_end(entity_base* owner);
// Finds the starting point of a crawl (the state's start point, normal and
// forward). Called with crawl_ik_lock held.
bool crawl_ik_detect_surface(entity_base* owner);

// True when the crawler is on a surface and may be moved this frame.
bool crawl_ik_prepare_frame(entity_base* owner, als::state_machine* layer);
// Carries the crawler's surface frame by the frame's motion, places the
// crawler on it and requests the IK pass. `delta` is overwritten; dt is not
// used.
void crawl_ik_move(entity_base* owner, float dt, const vector3d& old_position, matrix4x4& delta,
                   const matrix4x4& new_world);

// The animation frame's hook, after every animation job of the batch has
// run: the IK pass on this thread when a move requested it; without a
// request it does nothing and takes no lock.
void crawl_ik_run_pending();
// The world frame's hook, after the frame's animation work: the pass's bones
// into the crawler (and the trim of the surface distance cache) when a pass
// ran; the frame's collision query is freed either way.
void crawl_ik_apply_results();
