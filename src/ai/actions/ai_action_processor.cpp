// The action nuggets' base and the action processor's queue.

#include "ai/actions/ai_action_processor.h"

#include <atomic>
#include <cstdio>

#include "ai/framework/actor_core/ai_core.h"
#include "core/debug/debug.h"

// ---- the nuggets --------------------------------------------------------------------------------

namespace {

// The queue pointer is read without the lock by wants_frame, so it is
// written whole: only ever a queue holding actions, or null.
void publish_queue(ai_action_processor_inode::action_queue*& word, ai_action_processor_inode::action_queue* q) {
  std::atomic_ref<ai_action_processor_inode::action_queue*>(word).store(q, std::memory_order_release);
}

// The automatic ids' counter and the count of live nuggets, both
// process-wide.
recursive_lock auto_id_lock{};
uint32_t auto_id_counter = 0;
std::atomic<uint32_t> live_nuggets{0};

string_hash next_auto_id() {
  recursive_lock_guard hold(&auto_id_lock);
  ++auto_id_counter;
  char text[32];
  std::snprintf(text, sizeof text, "AUTO_ACTION_ID_%u", static_cast<unsigned>(auto_id_counter));
  return string_hash(text);
}

}  // namespace

ai_action_nugget::ai_action_nugget(ai_core* owner, string_hash id)
    : id(id == string_hash() ? next_auto_id() : id), owner(owner) {
  live_nuggets.fetch_add(1, std::memory_order_relaxed);
}

ai_action_nugget::~ai_action_nugget() {
  active = 0;
  live_nuggets.fetch_sub(1, std::memory_order_relaxed);
}

actor* ai_action_nugget::get_actor() const { return owner != nullptr ? owner->get_actor() : nullptr; }

uint32_t ai_action_nugget::live_count() { return live_nuggets.load(std::memory_order_relaxed); }

// ---- the action processor -----------------------------------------------------------------------

ai_action_processor_inode::~ai_action_processor_inode() {
  remove_owner_actions(get_owner(), true);
  // Whatever another core left here is taken off too: nothing may point
  // into a module that is gone.
  recursive_lock_guard hold(&queue_lock);
  while (queue != nullptr) remove_action(queue->count - 1, true);
}

void ai_action_processor_inode::post_unmash() {
  info_node::post_unmash();
  queue_lock = recursive_lock{};
  publish_queue(queue, nullptr);
}

void ai_action_processor_inode::release_members() {
  remove_owner_actions(get_owner(), true);
  info_node::release_members();
}

bool ai_action_processor_inode::is_busy() {
  recursive_lock_guard hold(&queue_lock);
  return queue != nullptr && queue->count != 0;
}

bool ai_action_processor_inode::has_action(string_hash id) {
  recursive_lock_guard hold(&queue_lock);
  if (queue == nullptr) return false;
  for (const ai_action_nugget* a : *queue)
    if (a->id == id) return true;
  return false;
}

bool ai_action_processor_inode::holds(const ai_action_nugget* action) {
  recursive_lock_guard hold(&queue_lock);
  if (queue == nullptr) return false;
  for (const ai_action_nugget* a : *queue)
    if (a == action) return true;
  return false;
}

std::vector<ai_action_nugget*> ai_action_processor_inode::queued() {
  recursive_lock_guard hold(&queue_lock);
  if (queue == nullptr) return {};
  return std::vector<ai_action_nugget*>(queue->begin(), queue->end());
}

void ai_action_processor_inode::add_action(string_hash* out_id, ai_action_nugget* action) {
  if (action == nullptr) {
    debug_printf("ai_action_processor_inode::add_action: no action given\n");
    return;
  }
  {
    recursive_lock_guard hold(&queue_lock);
    if (holds(action)) {
      // Queued twice it would be stopped, and perhaps deleted, twice.
      debug_printf("ai_action_processor_inode::add_action: the action is already queued\n");
      if (out_id != nullptr) *out_id = action->id;
      return;
    }
    // A new queue is published only once it holds the action.
    action_queue* q = queue != nullptr ? queue : new action_queue{};
    if (q->push_back(action) == nullptr) {
      debug_printf("ai_action_processor_inode::add_action: the queue could not grow; the action is dropped\n");
      if (q != queue) delete q;
      if (action->owned != 0) delete action;
      return;
    }
    if (q != queue) publish_queue(queue, q);
  }
  // Started before it is resumed: until then the frame walk passes it over.
  // Once resumed, a frame on another thread may finish and delete it, so its
  // id is read before.
  action->start();
  if (out_id != nullptr) *out_id = action->id;
  action->resume();
}

uint32_t ai_action_processor_inode::remove_action(uint32_t position, bool interrupted) {
  ai_action_nugget* a = nullptr;
  {
    recursive_lock_guard hold(&queue_lock);
    if (queue == nullptr || position >= queue->count) return position;
    a = (*queue)[position];
    for (uint32_t i = position + 1; i < queue->count; ++i) (*queue)[i - 1] = (*queue)[i];
    --queue->count;
    if (queue->count == 0) {
      action_queue* emptied = queue;
      publish_queue(queue, nullptr);
      delete emptied;  // frees its storage too
    }
  }
  a->stop(interrupted);
  if (a->owned != 0) delete a;
  return position;
}

bool ai_action_processor_inode::cancel_action(const string_hash* id, bool interrupted) {
  if (id == nullptr) return false;
  recursive_lock_guard hold(&queue_lock);
  if (queue == nullptr) return false;
  for (uint32_t i = 0; i < queue->count; ++i) {
    if ((*queue)[i]->id == *id) {
      remove_action(i, interrupted);
      return true;
    }
  }
  return false;
}

void ai_action_processor_inode::remove_owner_actions(const ai_core* core, bool interrupted) {
  recursive_lock_guard hold(&queue_lock);
  for (uint32_t i = 0; queue != nullptr && i < queue->count;) {
    if ((*queue)[i]->owner == core)
      i = remove_action(i, interrupted);
    else
      ++i;
  }
}

bool ai_action_processor_inode::wants_frame(uint32_t pass) const {
  if (pass != 0) return false;
  // Asked of every module every frame: the queue's presence alone answers,
  // without the lock, as a queue exists exactly while it holds actions.
  return std::atomic_ref<action_queue*>(const_cast<action_queue*&>(queue)).load(std::memory_order_acquire) != nullptr;
}

void ai_action_processor_inode::frame_advance(float dt) {
  recursive_lock_guard hold(&queue_lock);
  for (uint32_t i = 0; queue != nullptr && i < queue->count;) {
    ai_action_nugget* a = (*queue)[i];
    if (a->suspended != 0 || a->update(dt) != 1) {
      ++i;
      continue;
    }
    // An update may itself have changed the queue: find this one again
    // before removing it.
    uint32_t at = 0;
    while (queue != nullptr && at < queue->count && (*queue)[at] != a) ++at;
    if (queue == nullptr || at == queue->count) continue;
    i = remove_action(at, false);
  }
}

void bind_action_processor_mash_classes() { mash_bind_class<ai_action_processor_inode>(); }
