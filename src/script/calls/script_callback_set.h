#pragma once
// A game object's own script instance with a table of its functions that
// game code calls by signature hash (grenades and the hero's player
// interface keep one each). `start` binds an executable, makes or reuses a
// named instance of a class and runs its first thread with the arguments;
// add_by_signature registers the functions to call later; `call` runs one
// at once. The set belongs to its owner and is never reached by scripts.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "resources/resource_key.h"
#include "script/calls/script_callback_ref.h"
#include "script/calls/script_thread_spawn.h"

class entity_base;

class script_callback_set {
 public:
  script_callback_set() = default;
  ~script_callback_set();
  script_callback_set(const script_callback_set&) = delete;
  script_callback_set& operator=(const script_callback_set&) = delete;

  // Ends the instance (killed when idle) and releases the executable when
  // the set holds them; then every field goes back to empty.
  void clear();
  // Clears, then binds the executable (owner word, else the owner entity's
  // pack slot), finds the class named by the signature before its '(',
  // makes its instance under `instance_name` (when empty, "0x%08x_%s" of the
  // owner entity's id, or of a process-wide counter's next value without an
  // entity, and the class name) or reuses the one of that name (a fresh first
  // thread only with `rerun`), and runs the first thread at once with the
  // arguments the signature lists. False, leaving the set clear, when a name
  // is empty or the executable or the class is not found.
  bool start(const char* executable_name, const char* class_signature, uint32_t owner_word, const entity_base* owner,
             const char* instance_name, bool rerun, const script_argument_record* records);
  // The same with the records packed as given, up to the first of kind 0.
  bool start_with_arguments(const char* executable_name, const char* class_signature, uint32_t owner_word,
                            const entity_base* owner, const char* instance_name, bool rerun,
                            std::initializer_list<script_argument_record> records = {});
  // The entry of that signature hash (the last one found answers at once),
  // or -1, which is also remembered.
  int32_t find(uint32_t signature_hash);
  // Runs the entry's function at once on the set's instance with the
  // arguments; false for an unknown hash or a gone instance.
  bool call(uint32_t signature_hash, std::initializer_list<script_argument_record> records = {});
  // Inserts a copy of the reference before `position`; its position.
  int32_t insert(int32_t position, const script_callback_ref& ref);
  // Binds the function of that signature on the set's instance and inserts
  // it in hash order; false (nothing inserted) when it is not found.
  bool add_by_signature(const char* signature);
  // Clears the set (the owner's teardown).
  void destroy() { clear(); }

  uint32_t instance_handle() const { return table_.shadow_handle; }
  uint32_t owner_word() const { return table_.owner_word; }
  const std::vector<script_callback_ref>& entries() const { return table_.refs; }

 private:
  // The entries sorted by signature hash, the instance's shadow handle and
  // the owner word, under the table's lock, which every operation holds.
  script_callback_table table_;
  int32_t current_ = -1;
  resource_key binding_{};
};
