// The global lists of cores, the global AI lock with the AI frame's queue of
// requests made while it is open on another thread, the disable-all
// operations and the control pairs.

#include <algorithm>
#include <mutex>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/ai_core_internal.h"
#include "interfaces/damage/damage_queries.h"

ai_core_list ai_active_list;
ai_core_list ai_light_list;

void ai_core_list::push_back(ai_core_link* l) {
  l->next = nullptr;
  l->prev = tail;
  if (tail != nullptr)
    tail->next = l;
  else
    head = l;
  tail = l;
  l->list = this;
  ++count;
}

void ai_core_list::remove(ai_core_link* l) {
  if (l->list != this) return;
  if (l->prev != nullptr)
    l->prev->next = l->next;
  else
    head = l->next;
  if (l->next != nullptr)
    l->next->prev = l->prev;
  else
    tail = l->prev;
  l->next = l->prev = nullptr;
  l->list = nullptr;
  --count;
}

void ai_core::link_into_active_list() {
  if (link != nullptr && link->list == nullptr) ai_active_list.push_back(link);
}

// ---- the global AI lock and the frame queue ---------------------------------------------------

namespace {

enum class queued_kind { join, disable_all, enable_all };
struct queued_request {
  queued_kind kind;
  ai_core* core;
};

// The frame's owner thread and depth change only under queue_mutex, so a
// request either sees the frame open and is queued before the frame drains
// its queue, or sees it closed and takes the lock.
std::mutex queue_mutex;
uint32_t frame_owner = 0;  // thread id of the open frame; 0 when closed
uint32_t frame_depth = 0;
std::vector<queued_request> queued;

// True (and the request queued) when the frame is open on another thread.
bool queue_if_frame_open(queued_kind kind, ai_core* core) {
  std::lock_guard<std::mutex> hold(queue_mutex);
  if (frame_owner == 0 || frame_owner == recursive_lock_thread_id()) return false;
  queued.push_back(queued_request{kind, core});
  return true;
}

void for_every_core(void (ai_core::*op)()) {
  for (ai_core_list* list : {&ai_active_list, &ai_light_list}) {
    ai_core_link* l = list->head;
    while (l != nullptr) {
      ai_core_link* next = l->next;
      (l->core->*op)();
      l = next;
    }
  }
}

void apply(const queued_request& r) {
  switch (r.kind) {
    case queued_kind::join:
      r.core->link_into_active_list();
      break;
    case queued_kind::disable_all:
      for_every_core(&ai_core::push_ai_disable);
      break;
    case queued_kind::enable_all:
      for_every_core(&ai_core::pop_ai_disable);
      break;
  }
}

}  // namespace

recursive_lock* ai_global_lock() { return &global_recursive_locks[1]; }

bool ai_frame_open_elsewhere() {
  std::lock_guard<std::mutex> hold(queue_mutex);
  return frame_owner != 0 && frame_owner != recursive_lock_thread_id();
}

ai_global_scope::ai_global_scope(ai_core* joining) {
  if (queue_if_frame_open(queued_kind::join, joining)) return;
  recursive_lock_enter(ai_global_lock());
  entered = true;
}

ai_global_scope::~ai_global_scope() {
  if (entered) recursive_lock_release(ai_global_lock());
}

void ai_unlink(ai_core* core) {
  {
    std::lock_guard<std::mutex> hold(queue_mutex);
    queued.erase(std::remove_if(queued.begin(), queued.end(),
                                [core](const queued_request& r) { return r.core == core; }),
                 queued.end());
  }
  if (core->link != nullptr && core->link->list != nullptr) core->link->list->remove(core->link);
}

void ai_frame_open() {
  recursive_lock_enter(ai_global_lock());
  damage_lock_order_lend_frame_hold();
  std::lock_guard<std::mutex> hold(queue_mutex);
  frame_owner = recursive_lock_thread_id();
  ++frame_depth;
}

void ai_frame_close() {
  std::vector<queued_request> ready;
  {
    std::lock_guard<std::mutex> hold(queue_mutex);
    if (frame_depth > 0 && --frame_depth == 0) {
      frame_owner = 0;
      ready.swap(queued);
    }
  }
  // Still under the global AI lock: what waited is applied before anyone
  // else can take it.
  for (const queued_request& r : ready) apply(r);
  damage_lock_order_end_frame_hold();
  recursive_lock_release(ai_global_lock());
}

uint32_t ai_frame_queued_count() {
  std::lock_guard<std::mutex> hold(queue_mutex);
  return static_cast<uint32_t>(queued.size());
}

void ai_push_ai_disable_all() {
  if (queue_if_frame_open(queued_kind::disable_all, nullptr)) return;
  recursive_lock_guard hold(ai_global_lock());
  for_every_core(&ai_core::push_ai_disable);
}

void ai_pop_ai_disable_all() {
  if (queue_if_frame_open(queued_kind::enable_all, nullptr)) return;
  recursive_lock_guard hold(ai_global_lock());
  for_every_core(&ai_core::pop_ai_disable);
}

// ---- control pairs ------------------------------------------------------------------------------

namespace {

struct control_pair {
  ai_core* controller;
  ai_core* target;
};
recursive_lock pair_lock{};
std::vector<control_pair> pairs;

}  // namespace

// The target's machine lock is taken and given back outside the pair list's
// lock: a thread inside the target's frame (holding its machine lock) may be
// asking for the pair list itself, and waiting for it there would hold both.
bool ai_core::take_control(ai_core* a, ai_core* b, uint32_t* reason) {
  if (a == nullptr || b == nullptr) return false;
  {
    recursive_lock_guard hold(&pair_lock);
    uint32_t why = 1;
    for (const control_pair& p : pairs) {
      if (p.controller == a && p.target == b) continue;
      if (p.target == a) {
        why = p.controller == b ? 3 : 2;
      } else if (p.controller == b) {
        why = 4;
      } else if (p.target == b && p.controller != a) {
        why = 5;
      } else if (p.controller == a && p.target != b) {
        why = 0;
      } else {
        continue;
      }
      if (reason != nullptr) *reason = why;
      return false;
    }
    pairs.push_back(control_pair{a, b});
  }
  recursive_lock_enter(b->machine_lock);
  ++b->control_count;
  b->controlling = a;
  if (reason != nullptr) *reason = 1;
  return true;
}

void ai_core::release_control(ai_core* a, ai_core* b) {
  if (a == nullptr || b == nullptr) return;
  {
    recursive_lock_guard hold(&pair_lock);
    auto it = std::find_if(pairs.begin(), pairs.end(),
                           [a, b](const control_pair& p) { return p.controller == a && p.target == b; });
    // Only after a successful take of the same pair: anything else would
    // release a machine lock level nobody took.
    if (it == pairs.end()) return;
    pairs.erase(it);
  }
  if (b->control_count > 0 && --b->control_count == 0) b->controlling = nullptr;
  recursive_lock_release(b->machine_lock);
}
