#pragma once
// Binding and linking of a loaded script executable. Binding resolves the
// records once per load (parents, owners, code addresses, the globals
// object, "__global" instances); linking makes one pass over the code and
// writes, over each index operand, the address or value it names, high half
// first. Before anything is written the executable is checked: its records
// against each other and every operand against the executable's tables, the
// native library's classes and the master variable files; one that fails is
// reported and refused whole, so nothing of it ever runs.

#include <cstdint>

class mString;
struct script_executable;
struct script_var_container;

// Executable flag: the link checks refused it. It stays deferred (0x100) and
// is never linked, started or run.
inline constexpr uint32_t script_executable_link_refused = 0x4000;

// The VM hook that resolves a pair of texts to a 32-bit value (operand kind
// 30); without one the value is 0.
using script_resolve_pair_hook = uint32_t (*)(const char* first, const char* second);
void set_script_resolve_pair_hook(script_resolve_pair_hook hook);
script_resolve_pair_hook installed_script_resolve_pair_hook();

// The three further link hooks the game hands over beside the pair
// resolution: the id of an event name, the library signature and an empty
// name text. The machine keeps them and calls none of them.
struct script_link_kept_hooks {
  uint32_t (*event_id)(const char* text, uint32_t* out_id);
  uint32_t (*library_signature)();
  mString (*name_text)();
};
void set_script_link_kept_hooks(const script_link_kept_hooks& hooks);
script_link_kept_hooks installed_script_link_kept_hooks();

// The checks that can run before binding: the records (the reader's checks)
// and every operand against the executable's own tables and the library's
// classes; the variable operands too when both files are given. True when
// all hold; false with a report naming the executable.
bool script_link_check(const script_executable& exe, const script_var_container* game_vars,
                       const script_var_container* shared_vars);

// The code pass. Does nothing (true) when the executable is linked already
// or its linking is deferred. Checks the variable operands against the two
// files first: when one fails, nothing is written, the executable is marked
// refused (and stays deferred) and the answer is false.
bool link_script_executable(script_executable* exe, const script_var_container* game_vars,
                            const script_var_container* shared_vars);
