#include "physics/game/physics_world.h"

#include "core/base/stub_log.h"

void rigid_body_entities_frame_advance(float dt) { frame_trace("rigid_body_entities_frame_advance", dt); }
void physics_world_step(float dt) { frame_trace("physics_world_step", dt); }
