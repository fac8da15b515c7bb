// Callbacks kept by the event registry: a code callback calls a function of
// the program, a script callback starts a script function on the script
// machine. Each has a process-wide id (never 0) and may be a once-callback,
// deleted right after its first delivery.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"

class event;
class script_instance;
struct script_function;

// (event, recipient handle, the data given at registration)
using event_callback_function = void (*)(event* e, uint32_t recipient, uint32_t data);

class event_callback {
 public:
  explicit event_callback(uint32_t data_word, bool once);
  virtual ~event_callback() = default;
  virtual void run(event* e, uint32_t recipient) = 0;
  virtual bool is_code_callback() const { return false; }
  virtual bool is_script_callback() const { return false; }

  uint32_t data;         // code: user data; script: its own copy of the argument block, or 0
  uint32_t callback_id;  // from the process-wide counter, never 0
  uint8_t once;
  // Removed while a delivery was walking its list: skipped from now on and
  // deleted when the outermost walk of that list ends.
  uint8_t removed = 0;
};

class code_event_callback : public event_callback {
 public:
  code_event_callback(event_callback_function fn, uint32_t data_word, bool once)
      : event_callback(data_word, once), function(fn) {}
  void run(event* e, uint32_t recipient) override;
  bool is_code_callback() const override { return true; }

  event_callback_function function;
};

// Adds 1 to the u32 that data points to.
void event_count_callback(event* e, uint32_t recipient, uint32_t data);

// What a script callback needs of the script machine (argument blocks,
// death notices, the thread a delivery starts) is asked of actor_script
// (entity/actor/actor_services.h), which the script machine installs.

class script_event_callback : public event_callback {
 public:
  script_event_callback(script_instance* inst, script_function* fn, const void* argument_block, bool once);
  ~script_event_callback() override;
  void run(event* e, uint32_t recipient) override;
  bool is_script_callback() const override { return true; }

  // The instance's death notification (reason 0): releases the argument
  // references and forgets the instance.
  void on_instance_died(uint32_t reason);

  script_instance* instance;  // null once the instance has gone
  script_function* function;
};

// The process-wide callback id counter (the first callback of a run gets 1).
uint32_t event_callback_next_id();
