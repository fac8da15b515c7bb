/*
 * Holds the one-byte, lock-free mark of the mutation pass, and two frame steps that do nothing but
 * call frame_trace.
 */
#include "ai/mutation/mutation_bone_anims.h"

#include "core/base/stub_log.h"

std::atomic<uint8_t> mutation_pass_ran{0};
static_assert(sizeof(mutation_pass_ran) == 1, "the mark is one byte");
static_assert(std::atomic<uint8_t>::is_always_lock_free);

void mutation_bone_anims_frame_advance(float dt) { frame_trace("mutation_bone_anims_frame_advance", dt); }
void mutation_bone_anims_finish() { frame_trace("mutation_bone_anims_finish"); }
