#pragma once
// Move scripts: a combat move may name a script executable ("script_exe")
// and an object of it ("script_obj"). combat_state::bind_move_script keeps
// one instance of that object per fighter, named "0x<fighter id>_<object>",
// runs its constructor with the fighter and looks up the 32 callbacks below
// by signature; the state's operations start them at fixed points of a move
// to let the script replace a value the engine computed, play effects or
// hear of the move's progress. An absent callback (-1) is skipped and the
// engine's value stands.
//
// Starting a callback, for any caller:
//
//   float damage = engine_damage;
//   move_script_call(state, combat_callback::get_damage)
//       .number(engine_damage).entity(target).targets().values()
//       .run_for_number(&damage);
//
// The call spawns nothing when no instance is bound or the callback is
// absent; every push and run is then a no-op and the preset result stands.
// A callback that waits instead of finishing goes on in the script manager
// and its result is not read.

#include <cstdint>

#include "ai/framework/combat/combat_state.h"

class entity_base;
class script_instance;
struct combat_array_holder;
struct vector3d;
struct vm_thread;

// The signature text of each callback, in the order bind_move_script looks
// them up (the order of combat_callback::index).
extern const char* const move_script_signatures[combat_callback::count];

// The bound instance of the state's move script, or null when none is bound
// or the script machine has ended it.
script_instance* move_script_instance_of(const combat_state* state);

// Names a callback by its function index in the script object (the value
// of one of combat_state::callbacks) instead of by its place in the table.
struct move_script_function_t {};
inline constexpr move_script_function_t move_script_function{};

// One start of a callback of the state's bound move script: arguments are
// pushed in signature order, then the thread runs at once.
class move_script_call {
 public:
  move_script_call(combat_state* state, combat_callback::index callback);
  // -1 (an absent callback) starts nothing.
  move_script_call(combat_state* state, int32_t function_index, move_script_function_t);
  move_script_call(const move_script_call&) = delete;
  move_script_call& operator=(const move_script_call&) = delete;

  // Whether a thread was started (instance bound and callback present).
  explicit operator bool() const { return thread_ != nullptr; }

  move_script_call& number(float value);
  // A script array (entity[] or num[]); a null holder pushes a null array.
  move_script_call& array(const combat_array_holder* holder);
  // An entity by its handle; null pushes 0.
  move_script_call& entity(const entity_base* e);
  move_script_call& vector(const vector3d& v);
  // The state's target_list and move_values arrays.
  move_script_call& targets();
  move_script_call& values();

  // Runs the thread at once; false when nothing was started.
  bool run();
  // Runs it and, when it finishes within the run, reads its number (or
  // vector) result into *result; otherwise *result keeps the caller's
  // preset. False when nothing was started.
  bool run_for_number(float* result);
  bool run_for_vector(vector3d* result);

 private:
  vm_thread* thread_;
  combat_state* state_;
};
