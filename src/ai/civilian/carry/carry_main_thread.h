#pragma once
// The carry code runs in the AI frame's module and core jobs, but heads-up
// glyphs and the web line's entity are made and removed on the main thread:
// a call made on a job thread is queued, with the object it serves, and run
// after the AI frame in the order made. On the main thread it runs at once.
// The attack hit effects (ai/combat/hits/attack_hit_effects.h) start their
// effects through the same queue.

#include <cstdint>
#include <functional>

// The caller is the main thread and not a job worker.
bool carry_on_main_thread();
// Runs the call now on the main thread, else queues it for `owner`.
void carry_main_thread_call(const void* owner, std::function<void()> call);
// Queues the call for `owner` even on the main thread, for work that may not
// run where the caller stands (under a lock it must not be taken under).
void carry_main_thread_queue(const void* owner, std::function<void()> call);
// The owner's queued calls are dropped (the owner is going away).
void carry_forget_queued(const void* owner);
// Runs the queued calls in the order made (main thread, after the AI frame).
void carry_run_queued();
uint32_t carry_queued_count();
