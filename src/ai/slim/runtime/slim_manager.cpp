#include "ai/slim/runtime/slim_manager.h"

#include <algorithm>
#include <vector>

#include "ai/slim/runtime/rule_code.h"
#include "ai/slim/runtime/slim_machine.h"

namespace slim {

namespace {

slim_manager* g_manager = nullptr;

struct machine_list {
  slim_machine* first = nullptr;
  slim_machine* last = nullptr;
};
machine_list& loaded() {
  static machine_list list;
  return list;
}

// Holds the manager's lock for a scope, and lets the scope step out of it
// around a command's run.
class section {
 public:
  explicit section(recursive_lock* lock) : lock_(lock) { recursive_lock_enter(lock_); }
  ~section() { recursive_lock_release(lock_); }
  void leave() { recursive_lock_release(lock_); }
  void enter() { recursive_lock_enter(lock_); }
  section(const section&) = delete;
  section& operator=(const section&) = delete;

 private:
  recursive_lock* lock_;
};

}  // namespace

void register_machine(slim_machine* machine) {
  if (machine == nullptr) return;
  machine->next = nullptr;
  machine_list& list = loaded();
  if (list.last == nullptr)
    list.first = machine;
  else
    list.last->next = machine;
  list.last = machine;
}

void forget_loaded_machines() { loaded() = machine_list{}; }

slim_machine* first_loaded_machine() { return loaded().first; }

slim_machine* find_machine_by_hash(uint32_t name_hash) {
  if (name_hash == 0) return nullptr;
  for (slim_machine* m = loaded().first; m != nullptr; m = m->next)
    if (m->name_hash.value == name_hash) return m;
  return nullptr;
}

slim_machine* find_machine_by_name(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  return find_machine_by_hash(compute_string_hash(name));
}

void prepare_machine(slim_machine* machine) {
  if (machine == nullptr || machine->prepared) return;
  machine->prepared = true;
  index_machine_members(*machine);
  index_machine_rules(*machine);
  if (machine->members == nullptr) return;
  for (slim_base** m = machine->members; *m != nullptr; ++m)
    if ((*m)->kind_code == SLIM_KIND_SENSE) static_cast<slim_sense*>(*m)->init();
}

void prepare_all_machines() {
  for (slim_machine* m = loaded().first; m != nullptr; m = m->next) prepare_machine(m);
}

slim_manager::slim_manager() = default;
slim_manager::~slim_manager() = default;

void slim_manager::create() {
  if (g_manager != nullptr) return;
  g_manager = new slim_manager();
  prepare_all_machines();
  // TODO(ai): the development settings that name the ten watch-slot pairs
  // are not known, so every slot starts idle.
  g_manager->watch_arm();
}

void slim_manager::destroy() {
  delete g_manager;
  g_manager = nullptr;
}

slim_manager* slim_manager::instance() { return g_manager; }

void slim_manager::schedule_delayed_command(const slim_delayed_entry& entry) {
  if (entry.command == nullptr) return;
  section s(&lock_);
  list_.push_back(queued{entry, false});
  ++live_count_;
}

uint32_t slim_manager::delayed_count() const {
  section s(&lock_);
  return live_count_;
}

void slim_manager::tick_delayed_commands(float dt) {
  section s(&lock_);
  if (ticking_) return;  // a command that ticks the queue again finds it busy
  ticking_ = true;
  // Entries appended while this pass runs are run in it too, up to a bound,
  // so a command that keeps rescheduling itself with no delay cannot hold
  // the frame forever; the rest wait for the next tick.
  const size_t limit = list_.size() + 4 * static_cast<size_t>(live_count_) + 256;
  for (size_t i = 0; i < list_.size() && i < limit; ++i) {
    queued& q = list_[i];
    if (q.removed) continue;
    if (q.entry.remaining > 0.0f) q.entry.remaining -= dt;
    if (q.entry.remaining > 0.0f) continue;
    const slim_delayed_entry due = q.entry;
    if (due.options & SLIM_DELAYED_REPEAT) {
      q.entry.remaining = due.period;
    } else {
      q.removed = true;
      --live_count_;
    }
    // Run outside the lock: the command may schedule or cancel entries, and
    // jobs scheduling meanwhile must not wait for it.
    s.leave();
    due.command->execute(due.owner, dt, SLIM_PHASE_DELAYED);
    s.enter();
  }
  list_.erase(std::remove_if(list_.begin(), list_.end(), [](const queued& q) { return q.removed; }), list_.end());
  ticking_ = false;
}

void slim_manager::cancel_delayed_commands(const slim_generic_controller* owner) {
  std::vector<slim_delayed_entry> to_run;
  {
    section s(&lock_);
    for (queued& q : list_) {
      if (q.removed || q.entry.owner != owner) continue;
      if (q.entry.options & SLIM_DELAYED_RUN_ON_CANCEL) to_run.push_back(q.entry);
      q.removed = true;
      --live_count_;
    }
    // A tick in progress sweeps its own tombstones.
    if (!ticking_)
      list_.erase(std::remove_if(list_.begin(), list_.end(), [](const queued& q) { return q.removed; }), list_.end());
  }
  for (const slim_delayed_entry& e : to_run) e.command->execute(e.owner, 0.0f, SLIM_PHASE_DELAYED);
}

void slim_manager::watch_reset() {
  for (slim_watch_slot& w : watch_) {
    w.timer = 0.0f;
    w.word = 0;
    w.mode = SLIM_WATCH_IDLE;
  }
}

void slim_manager::watch_arm() {
  for (slim_watch_slot& w : watch_)
    if (w.first_name.length() > 0 && w.second_name.length() > 0) w.mode = SLIM_WATCH_ARMED;
}

void slim_manager::watch_record(uint32_t hash_a, uint32_t hash_b, uint32_t result) {
  for (slim_watch_slot& w : watch_) {
    if (w.mode == SLIM_WATCH_IDLE || w.second_hash.value != hash_a || w.first_hash.value != hash_b) continue;
    w.timer = 0.0f;
    w.word = 0;
    w.mode = result != 0 ? SLIM_WATCH_TRUE : SLIM_WATCH_FALSE;
  }
}

void slim_manager::set_watch_names(int slot, const char* first, const char* second) {
  if (slot < 0 || slot >= watch_slot_count) return;
  slim_watch_slot& w = watch_[slot];
  w.first_name = first;
  w.first_hash = string_hash(first);
  w.second_name = second;
  w.second_hash = string_hash(second);
}

void schedule_delayed_command(const slim_delayed_entry& entry) {
  if (slim_manager* m = slim_manager::instance()) m->schedule_delayed_command(entry);
}

void cancel_delayed_commands(const slim_generic_controller* owner) {
  if (slim_manager* m = slim_manager::instance()) m->cancel_delayed_commands(owner);
}

}  // namespace slim
