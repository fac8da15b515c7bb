// The behaviour runtime's process-wide services: finding a loaded machine by
// name, preparing every machine once after the main package load, the
// delayed-command queue and the watch slots of the behaviour debugger.
#pragma once

#include <cstdint>
#include <deque>

#include "core/locks/recursive_lock.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"

namespace slim {

class slim_command;
class slim_generic_controller;
struct slim_machine;

// Delayed-entry options.
enum slim_delayed_option : uint32_t {
  SLIM_DELAYED_RUN_ON_CANCEL = 1,
  SLIM_DELAYED_REPEAT = 2,
};

struct slim_delayed_entry {
  const slim_command* command = nullptr;
  slim_generic_controller* owner = nullptr;
  float remaining = 0.0f;  // seconds
  float period = 0.0f;     // seconds, for a repeating entry
  uint32_t options = 0;    // slim_delayed_option bits
};

enum slim_watch_mode : uint32_t {
  SLIM_WATCH_FALSE = 0,
  SLIM_WATCH_TRUE = 1,
  SLIM_WATCH_ARMED = 2,
  SLIM_WATCH_IDLE = 3,
};

struct slim_watch_slot {
  mString first_name;
  string_hash first_hash;
  mString second_name;
  string_hash second_hash;
  float timer = 0.0f;
  uint32_t word = 0;
  uint32_t mode = SLIM_WATCH_IDLE;
};

class slim_manager {
 public:
  static constexpr int watch_slot_count = 10;

  // Once the main package has loaded: prepares every loaded machine (once
  // each) and arms the watch slots the development settings name. Nothing
  // when the manager exists.
  static void create();
  static void destroy();
  // The manager, or null outside create..destroy.
  static slim_manager* instance();

  // Appends an entry; safe from any thread, also during a tick.
  void schedule_delayed_command(const slim_delayed_entry& entry);
  // Counts down every entry by dt and runs those that ran out (phase
  // SLIM_PHASE_DELAYED) in list order, outside the lock; repeating entries
  // take their period again, the others go.
  void tick_delayed_commands(float dt);
  // Removes the owner's entries, running those marked to run on cancel with
  // dt 0.0 first.
  void cancel_delayed_commands(const slim_generic_controller* owner);
  // How many entries are queued (tombstones of a running tick excluded).
  uint32_t delayed_count() const;

  void watch_reset();
  void watch_arm();
  void watch_record(uint32_t hash_a, uint32_t hash_b, uint32_t result);
  // The development settings that arm a slot (tests; empty by default).
  void set_watch_names(int slot, const char* first, const char* second);
  const slim_watch_slot& watch_slot(int slot) const { return watch_[slot]; }

 private:
  struct queued {
    slim_delayed_entry entry;
    bool removed = false;  // a tombstone the walk skips and sweeps
  };

  slim_manager();
  ~slim_manager();

  std::deque<queued> list_;
  uint32_t live_count_ = 0;
  bool ticking_ = false;
  slim_watch_slot watch_[watch_slot_count];
  mutable recursive_lock lock_{};
};

// The loaded-machine list: machines the builder made, in build order.
void register_machine(slim_machine* machine);
// The first loaded machine whose name hash is the text's; null for an empty
// text (without hashing) or none.
slim_machine* find_machine_by_name(const char* name);
slim_machine* find_machine_by_hash(uint32_t name_hash);
slim_machine* first_loaded_machine();
// Empties the list (tests); the machines themselves belong to whoever made
// them.
void forget_loaded_machines();
// Prepares one machine once: member links, compiled rules, sense init.
void prepare_machine(slim_machine* machine);
// Every loaded machine in list order.
void prepare_all_machines();

// Queue access for the runtime's users; both do nothing without a manager.
void schedule_delayed_command(const slim_delayed_entry& entry);
void cancel_delayed_commands(const slim_generic_controller* owner);

}  // namespace slim
