/*
 * Keeps the per-frame module lists and lets registrations arrive while a pass is walking them. An
 * addition goes straight in under the module-list lock when no pass is open, or when the pass's
 * own thread adds outside the callbacks; otherwise it waits in a queue that the pass's close
 * drains in order of arrival. Opening takes the module-list lock and closing releases it, so the
 * two must pair on one thread. Where both locks are held, the module-list lock comes first and the
 * queue mutex second.
 */
#include "ai/framework/actor_core/module_passes.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "ai/framework/actor_core/info_node.h"

recursive_lock module_list_lock;
module_pass_set* module_pass_sets[2] = {nullptr, nullptr};

namespace {

// Guards the open-pass mark and the queue (never held while waiting for
// the module-list lock).
std::mutex queue_mutex;
bool pass_open = false;
// Meaningful only while pass_open is true; a close leaves the old value in place.
std::thread::id pass_thread;
uint32_t callbacks_running = 0;
std::vector<std::pair<uint32_t, info_node*>> queued;
std::atomic<uint32_t> pass_serial{0};

// The caller holds the module-list lock.
void add_locked(uint32_t pass, info_node* module) {
  module_pass_set*& set = module_pass_sets[pass];
  if (set == nullptr) set = new module_pass_set();
  for (module_kind_list* list : *set) {
    // A list's kind is read off its first module; front() is valid because remove_locked deletes a
    // list as soon as it empties.
    if (list->modules.front()->kind != module->kind) continue;
    if (std::find(list->modules.begin(), list->modules.end(), module) == list->modules.end())
      list->modules.push_back(module);
    return;
  }
  auto* list = new module_kind_list();
  list->modules.push_back(module);
  set->push_back(list);
}

void remove_locked(uint32_t pass, info_node* module) {
  module_pass_set*& set = module_pass_sets[pass];
  if (set == nullptr) return;
  for (auto it = set->begin(); it != set->end(); ++it) {
    module_kind_list* list = *it;
    if (list->modules.front()->kind != module->kind) continue;
    auto at = std::find(list->modules.begin(), list->modules.end(), module);
    if (at == list->modules.end()) continue;
    list->modules.erase(at);
    if (list->modules.empty()) {
      delete list;
      // The erase invalidates the iterator, so the break below must leave the loop before it is
      // used again.
      set->erase(it);
    }
    break;
  }
  if (set->empty()) {
    delete set;
    set = nullptr;
  }
}

// True when a pass is open on another thread; the registration is then queued.
bool queue_if_pass_open(uint32_t pass, info_node* module) {
  std::lock_guard<std::mutex> hold(queue_mutex);
  // The pass's own thread may add directly before its callbacks begin, since it already holds the
  // recursive lock. Once they run, even its own additions wait, because a push_back could move the
  // vector being walked.
  if (!pass_open || (pass_thread == std::this_thread::get_id() && callbacks_running == 0)) return false;
  for (const auto& q : queued)
    if (q.first == pass && q.second == module) return true;
  queued.emplace_back(pass, module);
  return true;
}

}  // namespace

void module_pass_set_add(uint32_t pass, info_node* module) {
  if (pass > 1 || module == nullptr) return;
  if (queue_if_pass_open(pass, module)) return;
  recursive_lock_enter(&module_list_lock);
  add_locked(pass, module);
  recursive_lock_release(&module_list_lock);
}

void module_pass_sets_remove(info_node* module) {
  {
    std::lock_guard<std::mutex> hold(queue_mutex);
    // Left in the queue, the module would be put back into a set by the pass's close.
    queued.erase(std::remove_if(queued.begin(), queued.end(), [&](const auto& q) { return q.second == module; }),
                 queued.end());
  }
  recursive_lock_enter(&module_list_lock);
  remove_locked(module_frame_pass, module);
  remove_locked(module_post_frame_pass, module);
  recursive_lock_release(&module_list_lock);
}

bool module_pass_sets_remove_outside_passes(info_node* module) {
  {
    std::lock_guard<std::mutex> hold(queue_mutex);
    // Inside an open pass the walker holds the module-list lock: waiting for
    // it from one of the pass's jobs would never end.
    if (pass_open && (pass_thread != std::this_thread::get_id() || callbacks_running != 0)) return false;
  }
  module_pass_sets_remove(module);
  return true;
}

bool module_pass_set_contains(uint32_t pass, const info_node* module) {
  if (pass > 1) return false;
  recursive_lock_enter(&module_list_lock);
  bool found = false;
  if (module_pass_sets[pass] != nullptr)
    for (module_kind_list* list : *module_pass_sets[pass])
      if (std::find(list->modules.begin(), list->modules.end(), module) != list->modules.end()) found = true;
  recursive_lock_release(&module_list_lock);
  return found;
}

void module_pass_open(uint32_t pass) {
  recursive_lock_enter(&module_list_lock);
  std::lock_guard<std::mutex> hold(queue_mutex);
  pass_open = true;
  pass_thread = std::this_thread::get_id();
  pass_serial.fetch_add(1, std::memory_order_relaxed);
}

void module_pass_close(uint32_t pass) {
  {
    std::lock_guard<std::mutex> hold(queue_mutex);
    // add_locked may run here because this thread still holds the module-list lock from the open.
    for (const auto& q : queued) add_locked(q.first, q.second);
    queued.clear();
    pass_open = false;
    pass_serial.fetch_add(1, std::memory_order_relaxed);
  }
  recursive_lock_release(&module_list_lock);
}

uint32_t module_pass_serial() { return pass_serial.load(std::memory_order_relaxed); }

void module_pass_callbacks_begin() {
  std::lock_guard<std::mutex> hold(queue_mutex);
  ++callbacks_running;
}

void module_pass_callbacks_end() {
  std::lock_guard<std::mutex> hold(queue_mutex);
  // An end without a begin leaves 0; wrapping round would make the callbacks look as if they were
  // still running.
  if (callbacks_running > 0) --callbacks_running;
}

uint32_t module_pass_queued_count() {
  std::lock_guard<std::mutex> hold(queue_mutex);
  return static_cast<uint32_t>(queued.size());
}
