/*
 * Both frame hooks only pass their names to frame_trace, the first with its dt.
 */
#include "ai/civilians/mutation_bone_anims.h"

#include "core/base/stub_log.h"

bool mutation_frame_flag = false;

void mutation_bone_anims_frame_advance(float dt) { frame_trace("mutation_bone_anims_frame_advance", dt); }
void mutation_bone_anims_finish() { frame_trace("mutation_bone_anims_finish"); }
