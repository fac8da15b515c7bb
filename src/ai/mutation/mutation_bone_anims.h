#pragma once
// The process-wide mark of the bone mutation pass, and the world frame's
// mutation steps.

#include <atomic>
#include <cstdint>

// Set by every actor's mutation pass (AI post-frame jobs, on any worker
// thread); cleared by the world frame on the main thread after the animation
// update and before the AI frame, while no AI job runs. While it is set the
// bone matrices carry the last pass's mutations, also through the next
// frame's script pass. The jobs only ever store 1 and nothing is published
// through it, so relaxed stores and loads are enough.
extern std::atomic<uint8_t> mutation_pass_ran;

inline void mutation_pass_mark() { mutation_pass_ran.store(1, std::memory_order_relaxed); }
inline void mutation_pass_clear() { mutation_pass_ran.store(0, std::memory_order_relaxed); }
inline bool mutation_pass_has_run() { return mutation_pass_ran.load(std::memory_order_relaxed) != 0; }

// The world frame's two mutation steps after the tentacle interfaces.
// TODO(ai): what these two steps do beyond the pass is not known; the pass
// itself runs in each actor's post-frame module job.
void mutation_bone_anims_frame_advance(float dt);
void mutation_bone_anims_finish();
