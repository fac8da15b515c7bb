#include "ai/civilians/mutation_bone_anims.h"

#include "core/base/stub_log.h"

bool mutation_frame_flag = false;

void mutation_bone_anims_frame_advance(float dt) { stub_call("mutation_bone_anims_frame_advance", dt); }
void mutation_bone_anims_finish() { stub_call("mutation_bone_anims_finish"); }
