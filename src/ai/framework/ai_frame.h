#pragma once
// The AI frame: suspends or resumes each actor's AI by whether it stands in a
// loaded region, then runs its passes with their jobs ("pre_ai_core",
// "ai_core", "ai_inode_determiner", "ai_inode", "post_ai_inode").
//
// TODO(ai): the passes other than the module passes, and the jobs.

#include <cstdint>

void ai_frame_advance(float dt);

// A module pass (0 the frame pass, 1 the post-frame pass) under the
// module-list lock: each kind list's modules that want the pass (all of them
// when its first says all do), skipping suspended owners, each advanced by
// its own time step. Nothing before the set's first registration.
void ai_module_pass(float dt, uint32_t pass);
