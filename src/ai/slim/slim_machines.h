#pragma once
// What the AI asks of the behaviour-scripting runtime: the loaded behaviour
// machines by name, the dictionary of cached senses, and the behaviour
// controllers of an actor.
//
// TODO(ai): the controller here runs nothing: it keeps its name, machine,
// kind flag and binding, and counts the resets and restarts asked of it so
// that callers can be checked.

#include <cstdint>
#include <string>

class info_node;
struct ai_core;

namespace slim {
struct slim_machine;
}
using slim_machine = slim::slim_machine;

// Adds an empty loaded machine of that name (a second of the same name is
// kept behind the first, which lookups find), for callers that need a
// machine to name before any behaviour text is built. The registry owns it.
slim_machine* slim_register_machine(const char* name);
// The first loaded machine of that name hash; null for 0 or none.
slim_machine* slim_find_machine_by_hash(uint32_t name_hash);
// By text: null for the empty text or none loaded.
slim_machine* slim_find_machine(const char* name);
// Registers a cached sense name; answers its index (an existing name keeps
// its index).
uint32_t slim_register_cached_sense(const char* name);
// How many cached senses are registered.
uint32_t slim_cached_sense_count();
// Forgets every loaded machine and sense (tests, shut-down), freeing the
// machines slim_register_machine made.
void slim_machines_reset();

// A behaviour controller: an actor's main one (empty name), "*STRATEGY*" or
// "*TACTICS*".
struct ai_behavior_controller {
  std::string name;
  ai_core* owner = nullptr;
  slim_machine* machine = nullptr;
  uint32_t kind_flags = 0;
  info_node* animation_module = nullptr;
  info_node* bound_module = nullptr;
  bool back_link = false;
  uint32_t state_word = 0;
  uint32_t exit_code = 0;
  uint32_t resets = 0;
  uint32_t last_reset_code = 0;
  uint32_t restarts[27] = {};

  ai_behavior_controller(const char* controller_name, ai_core* core) : name(controller_name), owner(core) {}

  // Setting a different machine restarts the controller.
  void set_machine(slim_machine* m);
  void set_machine_by_name(const char* machine_name) { set_machine(slim_find_machine(machine_name)); }
  void bind(info_node* module, bool with_back_link) {
    bound_module = module;
    back_link = with_back_link;
  }
  void reset(uint32_t code);
  // Restarts the machine of a behaviour-machine type; false when the
  // controller runs none of it. TODO(ai): child controllers.
  bool restart_machine_type(uint32_t type);
  void clear_machine() { machine = nullptr; }
};
