/*
 * Takes one motion compensator through its life in a slot the caller holds. Building and releasing
 * both go through destroy_motion_compensator first, so the buffer holds at most one live object.
 * The slot must have been allocated before a state's class hash can become an instance; a hash
 * that builds nothing leaves the slot empty and is remembered in a process-wide set. Each frame
 * the instance is either queued for the job or run directly.
 */
#include "anim/mocomp/mocomp_slot.h"

#include <mutex>
#include <unordered_set>

#include "anim/als/als_definition.h"
#include "anim/jobs/animation_jobs.h"
#include "core/debug/debug.h"
#include "core/memory/heap.h"

namespace als {

namespace {

std::mutex& report_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<uint32_t>& reported_hashes() {
  static std::unordered_set<uint32_t> s;
  return s;
}

const char* listed_name(uint32_t hash) {
  for (const char* name : motion_compensator_class_names)
    if (mash_name_hash(name) == hash) return name;
  return nullptr;
}

// A state whose hash builds nothing plays without a mocomp; say so once per
// hash, not every time such a state is entered. A state naming no class
// (hash 0) is not reported.
void report_unbuilt(uint32_t hash) {
  if (hash == 0) return;
  {
    std::lock_guard<std::mutex> hold(report_mutex());
    // insert reports false for a hash already in the set. The lock ends with this block, so the
    // name search and the printing run without it.
    if (!reported_hashes().insert(hash).second) return;
  }
  if (const char* name = listed_name(hash))
    debug_printf("Motion compensator %s is missing: its states play without one\n", name);
  else
    debug_printf("Motion compensator class 0x%08X is unknown: its states play without one\n", hash);
}

}  // namespace

void mocomp_reset_unknown_reports() {
  std::lock_guard<std::mutex> hold(report_mutex());
  reported_hashes().clear();
}

bool mocomp_slot_allocate(mocomp_slot& slot) {
  // A second call keeps the existing buffer, along with whatever instance lives in it.
  if (!slot.buffer) slot.buffer = heap_alloc(motion_compensator_buffer_size);
  return slot.buffer != nullptr;
}

void destroy_motion_compensator(mocomp_slot& slot) {
  if (!slot.current) return;
  motion_compensator* old = slot.current;
  // Cleared before deactivate runs, so anything that looks at the slot from there finds no
  // instance.
  slot.current = nullptr;
  old->deactivate();
  old->~motion_compensator();
}

void mocomp_slot_release(mocomp_slot& slot) {
  destroy_motion_compensator(slot);
  if (slot.buffer) heap_free(slot.buffer);
  slot.buffer = nullptr;
}

motion_compensator* create_motion_compensator(mocomp_slot& slot, animation_logic_system* system,
                                              const state* next, uint32_t layer_id) {
  // Must come before the construction, which reuses the same memory.
  destroy_motion_compensator(slot);
  const uint32_t hash = next ? next->get_mocomp_class_hash() : 0;
  motion_compensator* made = construct_motion_compensator(hash, slot.buffer, motion_compensator_buffer_size);
  if (!made) {
    // Without a buffer nothing can be built whatever the hash, so the failure says nothing about
    // the class.
    if (slot.buffer) report_unbuilt(hash);
    return nullptr;
  }
  slot.current = made;
  made->initialize(system, layer_id);
  made->activate();
  return made;
}

mocomp_choice mocomp_keep_or_replace(mocomp_slot& slot, animation_logic_system* system, const state* next,
                                     uint32_t layer_id) {
  motion_compensator* current = slot.current;
  if (current && next && !current->needs_fresh_instance() &&
      current->get_class_hash() == next->get_mocomp_class_hash() && (next->flags & FORCE_MO_COMP_INIT) == 0) {
    // initialize is not run again, so the instance keeps the bindings it got when it was created.
    current->activate();
    return mocomp_choice::kept;
  }
  return create_motion_compensator(slot, system, next, layer_id) ? mocomp_choice::created : mocomp_choice::none;
}

bool mocomp_frame_queue(mocomp_slot& slot, float dt) {
  if (!slot.current) return false;
  slot.current->pre_update(dt);
  // The queue is given a pointer into the slot's buffer, so the instance has to stay alive until
  // the job has run.
  animation_manager_add_mocomp(slot.current, dt);
  return true;
}

void mocomp_run_direct(mocomp_slot& slot, float dt) {
  if (!slot.current) return;
  slot.current->pre_update(dt);
  slot.current->update(dt);
}

}  // namespace als
