// What a controller needs to run a behaviour machine: the current state,
// the time in it, the sense cache and the per-frame update (step and
// frame_update). slim_generic_controller derives from it and adds the owner
// context; it passes itself to the constructor so the senses and commands
// the runner calls receive the controller.
#pragma once

#include <cstdint>

#include "ai/slim/runtime/slim_machine.h"

namespace slim {

class slim_machine_runner {
 public:
  // Step transitions past this many in one step are cut.
  static constexpr uint32_t max_hub_transitions = 100;

  explicit slim_machine_runner(slim_generic_controller* self);
  virtual ~slim_machine_runner();
  slim_machine_runner(const slim_machine_runner&) = delete;
  slim_machine_runner& operator=(const slim_machine_runner&) = delete;

  // The controller senses and commands receive.
  slim_generic_controller* controller() const { return self_; }

  // The per-tick step: enters pending states, runs enter commands, steps
  // the child and chains through hub states (at most 100 transitions).
  void step(float dt, uint32_t count);
  // The per-frame update: one rule search in a non-hub state, else update
  // commands, time in state and the child's update.
  virtual void frame_update(float dt);
  void enter_state(const slim_state* state);
  // The first rule of the current state that fires with a next state; rules
  // without one that fire on the way run their commands.
  const slim_rule* find_transition(float dt);
  void take_transition(const slim_rule* rule, float dt);

  // Controller hooks (the generic controller answers ready and does nothing).
  virtual bool is_ready() const;
  virtual void on_state_enter(const slim_state* state);
  virtual void on_state_exit(const slim_state* state);
  // Refreshes the debug selection; stamps the frame.
  virtual void update_debug_flags(bool force);

  // New sense-cache tables for n senses (none for 0), every entry marked
  // never evaluated; generation 0, previous 0xFF.
  void rebuild_sense_cache(uint32_t n);
  void free_sense_cache();
  // Starts the next cache generation now.
  void change_cache_generation();
  // The compiled rules of the current state in the running machine.
  const slim_state_rules& current_rules() const;

  uint32_t depth = 0;
  float time_in_state = 0.0f;
  const slim_state* current_state = nullptr;
  const slim_state* previous_state = nullptr;
  const slim_state* pending_state = nullptr;
  const slim_rule* last_rule = nullptr;
  const slim_machine* machine = nullptr;
  slim_machine_runner* child_controller = nullptr;
  uint32_t step_flags = 0;  // bit 0: enter commands of the current state pending
  uint32_t debug_stamp = 0;
  // Sense cache: two bytes per sense number (result, generation).
  uint8_t* cache_current = nullptr;
  uint8_t* cache_previous = nullptr;
  uint8_t cache_generation = 0;
  uint8_t cache_previous_generation = 0xFF;
  uint32_t cache_count = 0;
  uint32_t cache_frame = 0;  // 0: change generation at the next rule search
  uint32_t skip_rules = 0;

 private:
  slim_generic_controller* self_;
};

// The game frame number the sense cache and debug stamps compare with.
uint32_t slim_frame_number();

}  // namespace slim
