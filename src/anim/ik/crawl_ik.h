// The crawl IK: keeps a crawler's body, hands and feet on the surface it
// crawls on. A motion compensator drives it: it begins a crawl when it is
// initialised, prepares and moves the crawler over the surface each update,
// and ends the crawl when it is deactivated. The IK pass itself runs after
// the frame's animation jobs on the request that the move leaves.
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;

namespace als {
class animation_logic_system;
class state_machine;
}  // namespace als

// Begins a crawl for the owner (which must have a physical interface); the
// logic system and layer id are not used.
void crawl_ik_begin(entity_base* owner, als::animation_logic_system* system, uint32_t layer_id);
// Ends the crawl; a null owner still drops the crawl's frame state.
void crawl_ik_end(entity_base* owner);
// True when the crawler is on a surface and may be moved this frame.
bool crawl_ik_prepare_frame(entity_base* owner, als::state_machine* layer);
// Carries the crawler's surface frame by the frame's motion, places the
// crawler on it and requests the IK pass. `delta` is overwritten; dt is not
// used.
void crawl_ik_move(entity_base* owner, float dt, const vector3d& old_position, matrix4x4& delta,
                   const matrix4x4& new_world);
