#pragma once
// The global per-frame module lists: two pass sets (0 the frame pass, 1 the
// post-frame pass), each null until its first registration, then a vector
// of kind lists in order of first registration; a kind list holds modules
// of one kind in order of registration. The module-list lock guards both
// sets and is held for the whole of each module pass.
//
// A module pass runs module jobs on worker threads while the main thread
// holds the lock and waits for them. A module registered from another
// thread while a pass is open would spin on the lock that waiting thread
// holds, so it is queued instead and added when the pass closes.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"

class info_node;

struct module_kind_list {
  std::vector<info_node*> modules;  // never empty while the list exists
};
using module_pass_set = std::vector<module_kind_list*>;

inline constexpr uint32_t module_frame_pass = 0;
inline constexpr uint32_t module_post_frame_pass = 1;

extern recursive_lock module_list_lock;
// Null until the set's first registration and again once it is empty.
extern module_pass_set* module_pass_sets[2];

// Adds the module to set `pass` (0 or 1): its kind's list, or a new list at
// the end. A module already in the set stays where it is. A call from a
// thread other than the one holding an open pass is queued until the pass
// closes.
void module_pass_set_add(uint32_t pass, info_node* module);
// Takes the module out of both sets (and out of the queue); an emptied kind
// list is destroyed and an emptied set freed.
void module_pass_sets_remove(info_node* module);
// The same, unless a pass is open and walking (its callbacks running, or
// open on another thread): then nothing changes and the answer is false.
bool module_pass_sets_remove_outside_passes(info_node* module);
// True when the module is in set `pass` (taking the lock).
bool module_pass_set_contains(uint32_t pass, const info_node* module);

// A module pass: enters the module-list lock and marks the pass open for
// the calling thread; closing adds the queued registrations, then leaves.
void module_pass_open(uint32_t pass);
void module_pass_close(uint32_t pass);
struct module_pass_scope {
  explicit module_pass_scope(uint32_t p) : pass(p) { module_pass_open(p); }
  ~module_pass_scope() { module_pass_close(pass); }
  module_pass_scope(const module_pass_scope&) = delete;
  module_pass_scope& operator=(const module_pass_scope&) = delete;
  uint32_t pass;
};
// While the open pass runs its modules' callbacks (as jobs on any thread,
// the pass's own included, or in line), every registration is queued to the
// pass's close: the lists being walked never change under the walk.
void module_pass_callbacks_begin();
void module_pass_callbacks_end();
// Registrations waiting for the open pass to close.
uint32_t module_pass_queued_count();
// A count that moves on at every open and every close of a module pass, so
// it is odd exactly while one is open and no two passes share a value: what
// a module's determiner read in a pass can be known, in that pass's
// callback, to be this pass's. Safe to read from the pass's jobs.
uint32_t module_pass_serial();
