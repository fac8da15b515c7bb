#include "script/vm/interpreter/vm_thread.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "script/library/script_core_natives.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/vm_execute.h"
#include "script/vm/interpreter/vm_fault.h"

constinit service_table<vm_thread_end_services> vm_thread_end{answering_nothing<vm_thread_end_services>()};

namespace {

// Threads are made on the main thread and on job workers (game code starting
// scripts from jobs), so the counter moves atomically.
std::atomic<uint32_t> last_thread_id{0};

// Caller links cross instances (start_thread_on names the starter as caller
// of a thread on another instance), so the instance locks do not cover them:
// every change to a caller link or a callee ring is made under this lock.
recursive_lock caller_link_lock = {};

script_executable* executable_of(const script_instance* instance) {
  return instance->object != nullptr ? instance->object->executable : nullptr;
}

bool executable_suspended(const script_instance* instance) {
  const script_executable* executable = executable_of(instance);
  return executable != nullptr && executable->suspend_count > 0;
}

// The gates every runner passes before it runs a thread.
bool may_run(const script_instance* instance, bool force) {
  if (const script_executable* executable = executable_of(instance)) {
    if ((executable->flags & script_executable_link_deferred) != 0 || executable->suspend_count > 0) return false;
  }
  if (instance->pause_count > 0 && !force) return false;
  // A non-forced run from inside one of the instance's own threads (a
  // native running a callback on its own instance) would interleave two
  // threads' state: it is refused.
  if ((instance->flags & script_instance_executing) != 0 && !force) return false;
  return true;
}

bool in_list_of(const script_instance* instance, const vm_thread* thread) {
  // An unlinked thread has no owning list, and a pool element keeps its
  // links until it is taken again, so this is the list walk's answer.
  return thread != nullptr && thread->owning_list == &instance->threads;
}

// The object's lock record, then the instance lock; the instance lock can be
// left early when the instance is about to be destroyed under the object
// lock alone.
class instance_locks {
 public:
  explicit instance_locks(script_instance* instance) : instance_(instance), object_(instance->object) {
    if (object_ != nullptr) object_->lock();
    recursive_lock_enter(&instance_->lock);
  }
  ~instance_locks() {
    leave_instance();
    if (object_ != nullptr) object_->unlock();
  }
  instance_locks(const instance_locks&) = delete;
  instance_locks& operator=(const instance_locks&) = delete;

  void leave_instance() {
    if (instance_ == nullptr) return;
    recursive_lock_release(&instance_->lock);
    instance_ = nullptr;
  }
  script_object* object() const { return object_; }

 private:
  script_instance* instance_;
  script_object* object_;
};

// Marks the instance as executing for the length of a run. Only the
// outermost run clears the mark, and only it carries out a destruction that
// was asked for meanwhile (by the running thread itself, or by a native that
// unloads the executable), when no thread of the instance is inside a run.
class executing_scope {
 public:
  explicit executing_scope(script_instance* instance)
      : instance_(instance), outermost_((instance->flags & script_instance_executing) == 0) {
    instance->flags |= script_instance_executing;
  }
  // True when the caller must now destroy the instance.
  bool finish() {
    if (!outermost_) return false;
    instance_->flags &= ~script_instance_executing;
    if ((instance_->flags & script_instance_destroy_deferred) == 0) return false;
    instance_->flags &= ~script_instance_destroy_deferred;
    return true;
  }

 private:
  script_instance* instance_;
  bool outermost_;
};

// After the run: the outermost run destroys an instance whose destruction
// waited for it. The instance lock is left first, for the instance goes back
// to its pool; the object's lock record stays held until the locks go.
bool finish_run(executing_scope& scope, instance_locks& locks, script_instance* instance) {
  if (!scope.finish()) return false;
  locks.leave_instance();
  if (locks.object() != nullptr) locks.object()->destroy_instance(instance, true);
  return true;
}

struct run_outcome {
  bool ended;     // the thread is to be destroyed
  bool finished;  // it returned from its outermost function (its result is on its stack)
};

// One slice of the thread. A thread whose function returned, that faulted,
// or that a kill reached while it ran has ended; its runner destroys it.
//
// Runs nest on the OS thread's own stack: an instance made by code runs its
// constructor at once, a native may run script and wait for it. Code that
// nests without end (a constructor that makes an instance of its own object)
// would run the stack out; past a depth no script needs, the run faults.
constexpr uint32_t nested_runs_limit = 32;
thread_local uint32_t nested_runs = 0;

run_outcome execute_slice(vm_thread* thread) {
  if (thread->pc == nullptr) return {true, false};
  if (nested_runs >= nested_runs_limit) {
    vm_fault(thread, "a run inside %u nested runs: code that makes instances or runs script without end?",
             nested_runs);
    return {true, false};
  }
  thread->run_state |= vm_run_running;
  ++nested_runs;
  bool returned = vm_execute(thread);
  --nested_runs;
  thread->run_state &= static_cast<uint16_t>(~vm_run_running);
  bool cut_short = thread->faulted != 0 || (thread->run_state & vm_run_end_requested) != 0;
  return {returned || cut_short, returned && !cut_short};
}

void unlink_from_caller(vm_thread* thread) {
  vm_thread* caller = thread->caller;
  if (caller == nullptr) return;
  if (thread->sibling_next == thread) {
    caller->callees = nullptr;
  } else {
    thread->sibling_previous->sibling_next = thread->sibling_next;
    thread->sibling_next->sibling_previous = thread->sibling_previous;
    if (caller->callees == thread) caller->callees = thread->sibling_next;
  }
  thread->caller = nullptr;
  thread->sibling_previous = thread->sibling_next = nullptr;
}

// The thread goes away: it leaves its caller's ring and the threads it
// started, wherever they run, no longer name it.
void clear_caller_links(vm_thread* thread) {
  if (thread->caller == nullptr && thread->callees == nullptr) return;
  recursive_lock_guard guard(&caller_link_lock);
  unlink_from_caller(thread);
  while (thread->callees != nullptr) unlink_from_caller(thread->callees);
}

void release_tracked_items(vm_thread* thread) {
  vm_tracked_item_list& list = thread->tracked;
  while (vm_thread_local_ref_counted_element* node = list.first) {
    list.first = node->next;
    if (list.first != nullptr) list.first->previous = nullptr;
    else list.last = nullptr;
    --list.count;
    if ((node->flags & vm_tracked_holds_reference) != 0) {
      if ((node->flags & vm_tracked_string_array) != 0) script_ref_release_string_array(node->item);
      else if ((node->flags & vm_tracked_value_array) != 0) script_ref_release_value_array(node->item);
      else script_ref_release(node->item);
    }
    vm_thread_local_ref_counted_element_pool.give_back(node);
  }
  list.count = 0;
}

void unlink_from_list(vm_thread* thread) {
  vm_thread_list* list = thread->owning_list;
  if (list == nullptr) return;
  if (thread->previous != nullptr) thread->previous->next = thread->next;
  else list->first = thread->next;
  if (thread->next != nullptr) thread->next->previous = thread->previous;
  else list->last = thread->previous;
  --list->count;
  thread->owning_list = nullptr;
  thread->previous = thread->next = nullptr;
}

// Unlinks and destroys a thread whose instance's locks the caller holds.
vm_thread* destroy_held(script_instance* instance, vm_thread* thread) {
  vm_thread* next = thread->next;
  unlink_from_list(thread);
  vm_thread_teardown(instance, thread);
  return next;
}

// A kill that reaches a running thread (its runner is further up this OS
// thread's stack) leaves it to its runner; any other is destroyed now.
vm_thread* end_or_destroy(script_instance* instance, vm_thread* thread) {
  if ((thread->run_state & vm_run_running) != 0) {
    thread->run_state |= vm_run_end_requested;
    thread->faulted = 1;
    return thread->next;
  }
  return destroy_held(instance, thread);
}

bool same_kill_key(const vm_thread* thread, const script_function* function) {
  return thread->function != nullptr && thread->function->kill_key == function->kill_key;
}

// The threads that `parent` started within the instance and, before each,
// theirs (in creation order), but `except`, which is noted.
void collect_descendants(const script_instance* instance, const vm_thread* parent, const vm_thread* except,
                         bool* reached, std::vector<vm_thread*>* victims) {
  vm_thread* first = parent->callees;
  vm_thread* child = first;
  while (child != nullptr) {
    if (child->instance == instance) {
      collect_descendants(instance, child, except, reached, victims);
      if (child == except) *reached = true;
      else victims->push_back(child);
    }
    child = child->sibling_next == first ? nullptr : child->sibling_next;
  }
}

// The rings are walked under the caller-link lock (a thread of another
// instance that one of these started may go away on another OS thread
// meanwhile); the victims all belong to this instance, whose lock the caller
// holds, so they stay valid once the walk has let the lock go.
void kill_descendants(script_instance* instance, const vm_thread* parent, const vm_thread* except, bool* reached) {
  if (parent->callees == nullptr) return;
  std::vector<vm_thread*> victims;
  {
    recursive_lock_guard guard(&caller_link_lock);
    collect_descendants(instance, parent, except, reached, &victims);
  }
  for (vm_thread* victim : victims) end_or_destroy(instance, victim);
}

int32_t stack_size_for(const script_instance* instance, const script_function* function) {
  if ((instance->flags & script_instance_small_stacks) != 0) return script_stack_small;
  if ((instance->flags & script_instance_large_stacks) != 0) return script_stack_large;
  if ((function->flags & script_function_small_stack) != 0) return script_stack_small;
  if ((function->flags & script_function_large_stack) != 0) return script_stack_large;
  return script_stack_default;
}

}  // namespace

vm_thread* vm_thread_create(script_instance* instance, script_function* function) {
  if (instance == nullptr || function == nullptr) return nullptr;
  instance_locks locks(instance);
  auto* thread = static_cast<vm_thread*>(vm_thread_pool.take());
  if (thread == nullptr) return nullptr;
  std::memset(thread, 0, sizeof *thread);
  thread->instance = instance;
  thread->function = function;
  script_stack_init(&thread->stack, thread, stack_size_for(instance, function));
  thread->pc = function->code_address();
  thread->this_instance = instance;
  thread->inherited_float = 0.0f;
  thread->id = last_thread_id.fetch_add(1, std::memory_order_relaxed) + 1;

  vm_thread_list& list = instance->threads;
  thread->owning_list = &list;
  thread->previous = list.last;
  if (list.last != nullptr) list.last->next = thread;
  else list.first = thread;
  list.last = thread;
  ++list.count;

  if (script_object* object = instance->object) {
    object->flags |= script_object_may_have_threads;
    if (object->executable != nullptr) object->executable->flags |= script_executable_has_threads;
  }
  return thread;
}

vm_thread* vm_thread_create_with_args(script_instance* instance, script_function* function, const void* block,
                                      uint32_t bytes) {
  vm_thread* thread = vm_thread_create(instance, function);
  if (thread == nullptr) return nullptr;
  if (bytes > 0) script_stack_push(&thread->stack, block, bytes);
  // The tracking list is read over the function's argument bytes from the
  // stack base: a block shorter than those (or one that did not fit) would
  // have it read a stale stack block and take references to whatever items
  // it happens to name.
  if (script_stack_depth(&thread->stack) >= function->argument_bytes)
    track_script_refs(function, thread, true, true);
  return thread;
}

void vm_thread_set_caller(vm_thread* thread, vm_thread* caller) {
  if (thread == nullptr || thread->caller == caller) return;
  recursive_lock_guard guard(&caller_link_lock);
  unlink_from_caller(thread);
  if (caller == nullptr) return;
  thread->caller = caller;
  if (vm_thread* first = caller->callees) {
    vm_thread* last = first->sibling_previous;
    thread->sibling_previous = last;
    thread->sibling_next = first;
    last->sibling_next = thread;
    first->sibling_previous = thread;
  } else {
    caller->callees = thread;
    thread->sibling_previous = thread->sibling_next = thread;
  }
}

void vm_thread_run_all(script_instance* instance, bool force) {
  if (instance == nullptr) return;
  instance_locks locks(instance);
  if (!may_run(instance, force)) return;
  instance->flags |= script_instance_has_run;
  executing_scope scope(instance);
  vm_thread* thread = instance->threads.first;
  while (thread != nullptr) {
    // A forced run from inside one of this instance's threads passes over
    // the thread that is already running.
    if ((thread->run_state & vm_run_running) != 0) {
      thread = thread->next;
      continue;
    }
    // The next thread is read after the run: the thread may have killed it.
    if (execute_slice(thread).ended) thread = destroy_held(instance, thread);
    else thread = thread->next;
    if (executable_suspended(instance) || (instance->flags & script_instance_destroy_deferred) != 0) break;
  }
  finish_run(scope, locks, instance);
}

namespace {

struct run_one_result {
  bool finished = false;
  bool refused = false;            // a gate stopped it; nothing ran
  bool instance_destroyed = false;
};

run_one_result run_one(script_instance* instance, vm_thread* thread, bool force, void* result,
                       uint32_t result_bytes) {
  run_one_result out;
  if (instance == nullptr || thread == nullptr) {
    out.refused = true;
    return out;
  }
  instance_locks locks(instance);
  if (!may_run(instance, force) || !in_list_of(instance, thread) || (thread->run_state & vm_run_running) != 0) {
    out.refused = true;
    return out;
  }
  instance->flags |= script_instance_has_run;
  executing_scope scope(instance);
  run_outcome outcome = execute_slice(thread);
  if (outcome.ended) {
    if (outcome.finished && result != nullptr && result_bytes > 0) {
      if (script_stack_depth(&thread->stack) >= result_bytes)
        std::memcpy(result, thread->stack.top - result_bytes, result_bytes);
      else
        vm_fault(thread, "a result of %u bytes was asked of a thread that ended with %u", result_bytes,
                 script_stack_depth(&thread->stack));
    }
    if (in_list_of(instance, thread)) destroy_held(instance, thread);
  }
  out.finished = outcome.ended;
  out.instance_destroyed = finish_run(scope, locks, instance);
  return out;
}

}  // namespace

bool vm_thread_run_one(script_instance* instance, vm_thread* thread, bool force) {
  return run_one(instance, thread, force, nullptr, 0).finished;
}

bool vm_thread_run_one_with_result(script_instance* instance, vm_thread* thread, bool force, void* result,
                                   uint32_t result_bytes) {
  return run_one(instance, thread, force, result, result_bytes).finished;
}

bool vm_thread_run_to_end(script_instance* instance, vm_thread* thread, bool force) {
  for (uint32_t run = 0; run < vm_run_to_end_limit; ++run) {
    run_one_result out = run_one(instance, thread, force, nullptr, 0);
    if (out.finished) return true;
    // A thread whose instance went when its run returned went with it.
    if (out.refused || out.instance_destroyed) return false;
  }
  // A thread that waits for something only a later frame brings would keep
  // the caller here for good.
  instance_locks locks(instance);
  if (in_list_of(instance, thread)) {
    vm_fault(thread, "thread %u did not finish in %u runs and is ended", thread->id, vm_run_to_end_limit);
    vm_thread_kill(instance, thread);
  }
  return false;
}

vm_thread* vm_thread_destroy(script_instance* instance, vm_thread* thread) {
  if (thread == nullptr) return nullptr;
  if (instance == nullptr) return destroy_held(nullptr, thread);
  instance_locks locks(instance);
  return destroy_held(instance, thread);
}

void vm_thread_teardown(script_instance* instance, vm_thread* thread) {
  if (thread == nullptr) return;
  clear_caller_links(thread);
  vm_thread_end().thread_ending(thread);
  script_wait_natives_thread_ending(thread);
  if (instance != nullptr) instance->run_callbacks(1, reinterpret_cast<uintptr_t>(thread));
  release_tracked_items(thread);
  while (vm_thread_flow_stack_element* frame = thread->frames) {
    thread->frames = frame->next;
    vm_thread_flow_stack_element_pool.give_back(frame);
  }
  script_stack_release(&thread->stack);
  // A stale pointer to the record must not pass for a live thread.
  thread->owning_list = nullptr;
  thread->id = 0;
  thread->run_state = 0;
  vm_thread_pool.give_back(thread);
}

void vm_thread_kill(script_instance* instance, vm_thread* thread) {
  if (instance == nullptr || thread == nullptr) return;
  instance_locks locks(instance);
  if (in_list_of(instance, thread)) end_or_destroy(instance, thread);
}

void vm_thread_kill_function(script_instance* instance, const script_function* function, const vm_thread* except) {
  if (instance == nullptr || function == nullptr) return;
  instance_locks locks(instance);
  vm_thread* thread = instance->threads.first;
  while (thread != nullptr) {
    if (thread != except && same_kill_key(thread, function)) thread = end_or_destroy(instance, thread);
    else thread = thread->next;
  }
}

bool vm_thread_kill_matching(script_instance* instance, const script_function* function, const vm_thread* except) {
  if (instance == nullptr) return false;
  instance_locks locks(instance);
  bool reached = false;
  vm_thread* thread = instance->threads.first;
  if (function == nullptr) {
    while (thread != nullptr) {
      if (thread == except) {
        reached = true;
        thread = thread->next;
      } else {
        thread = end_or_destroy(instance, thread);
      }
    }
    return reached;
  }
  while (thread != nullptr) {
    if (thread != except && same_kill_key(thread, function)) {
      kill_descendants(instance, thread, except, &reached);
      // Read after the descendants went: some of them may have followed it.
      vm_thread* next = thread->next;
      end_or_destroy(instance, thread);
      thread = next;
    } else {
      thread = thread->next;
    }
  }
  return reached;
}

bool vm_thread_kill_tree(script_instance* instance, vm_thread* thread, const vm_thread* except) {
  if (instance == nullptr || thread == nullptr) return false;
  instance_locks locks(instance);
  if (!in_list_of(instance, thread)) return false;
  bool reached = false;
  kill_descendants(instance, thread, except, &reached);
  if (thread != except) end_or_destroy(instance, thread);
  return reached;
}

bool vm_thread_is_alive(const script_instance* instance, uint32_t id) { return vm_thread_find(instance, id) != nullptr; }

vm_thread* vm_thread_find(const script_instance* instance, uint32_t id) {
  if (instance == nullptr || id == 0) return nullptr;
  // Game code asks from job workers too: the list is read under the locks
  // that guard its changes.
  instance_locks locks(const_cast<script_instance*>(instance));
  for (vm_thread* thread = instance->threads.first; thread != nullptr; thread = thread->next)
    if (thread->id == id) return thread;
  return nullptr;
}

void vm_thread_skip_prologue(vm_thread* thread, const script_object* object) {
  if (thread == nullptr || thread->pc == nullptr || object == nullptr) return;
  auto bytes = static_cast<int32_t>(object->prologue_skip & ~1u);
  thread->pc = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(thread->pc) + bytes);
}

script_instance* vm_thread_get_this(const vm_thread* thread, int32_t depth) {
  if (thread == nullptr) return nullptr;
  if (depth == 0) return thread->this_instance;
  if (depth < 0) {
    if (thread->this_instance != nullptr) return thread->this_instance;
    for (const vm_thread_flow_stack_element* frame = thread->frames; frame != nullptr; frame = frame->next)
      if (frame->saved_this != nullptr) return frame->saved_this;
    return nullptr;
  }
  const vm_thread_flow_stack_element* frame = thread->frames;
  for (int32_t n = 1; frame != nullptr && n < depth; ++n) frame = frame->next;
  return frame != nullptr ? frame->saved_this : nullptr;
}

void vm_thread_track_item(vm_thread* thread, script_ref_item* item, uint32_t release_flags) {
  if (thread == nullptr || item == nullptr) return;
  auto* node = static_cast<vm_thread_local_ref_counted_element*>(vm_thread_local_ref_counted_element_pool.take());
  if (node == nullptr) return;
  vm_tracked_item_list& list = thread->tracked;
  node->item = item;
  node->flags = release_flags | vm_tracked_holds_reference;
  node->list = &list;
  node->previous = list.last;
  node->next = nullptr;
  if (list.last != nullptr) list.last->next = node;
  else list.first = node;
  list.last = node;
  ++list.count;
}

void vm_thread_untrack_item(vm_thread* thread, script_ref_item* item) {
  if (thread == nullptr) return;
  vm_tracked_item_list& list = thread->tracked;
  vm_thread_local_ref_counted_element* node = list.first;
  while (node != nullptr) {
    vm_thread_local_ref_counted_element* next = node->next;
    if ((node->flags & vm_tracked_holds_reference) != 0 && node->item == item) {
      if (node->previous != nullptr) node->previous->next = node->next;
      else list.first = node->next;
      if (node->next != nullptr) node->next->previous = node->previous;
      else list.last = node->previous;
      --list.count;
      vm_thread_local_ref_counted_element_pool.give_back(node);
    }
    node = next;
  }
}

uint32_t vm_thread_last_id() { return last_thread_id.load(std::memory_order_relaxed); }
