#pragma once
// The AI frame: suspends or resumes each actor's AI by whether it stands in a
// loaded region, then runs its passes with their jobs ("pre_ai_core",
// "ai_core", "ai_inode_determiner", "ai_inode", "post_ai_inode").
//
// TODO(ai): the passes and their jobs.
void ai_frame_advance(float dt);
