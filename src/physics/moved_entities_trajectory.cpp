#include "physics/moved_entities_trajectory.h"

#include "core/base/stub_log.h"

void moved_entities_trajectory_pass(float dt) { frame_trace("moved_entities_trajectory_pass", dt); }
