// The behaviour-script vocabulary the system declares before any text is
// read, as plain tables in registration order: class signatures (state
// classes, value constructors, senses, commands), argument types, named
// constants and native function names. The parser's registration walks them
// into its symbol table; the builder's conversions are keyed by the
// argument kinds named here.
#pragma once

#include <cstddef>
#include <cstdint>

enum slim_signature_group : uint8_t {
  slim_group_state = 0,
  slim_group_value_constructor = 1,
  slim_group_sense = 2,
  slim_group_command = 3,
};

struct slim_signature_row {
  const char* public_name;    // the word texts write
  const char* internal_name;  // differs only for later overloads of a value constructor
  uint8_t group;              // slim_signature_group
  uint8_t param_count;        // N
  uint8_t default_count;      // D: the last D parameters have defaults
  const char* const* defaults;   // D default texts, in parameter order (nullptr when D is 0)
  const char* const* arg_kinds;  // N argument-kind names ("ARG_..."), value constructors only, else nullptr
};

struct slim_type_row {
  const char* type_name;  // as texts write it in declarations
  int32_t literal_kind;   // slim_literal_kind
  const char* kind_name;  // the argument kind ("ARG_...")
};

struct slim_constant_row {
  const char* name;  // qualified ("ai_target::TARGET_LOS") or "::NAME" for the root
  int32_t value;
};

struct slim_function_row {
  const char* name;  // qualified, in scope "slim::slim_commands" or "slim::slim_senses"
  uint8_t is_sense;
  void* address;     // the runtime's function
};

template <class T>
struct slim_table {
  const T* rows;
  size_t count;
};

slim_table<slim_signature_row> slim_signature_table();
slim_table<slim_type_row> slim_type_table();
slim_table<slim_constant_row> slim_constant_table();
slim_table<slim_function_row> slim_function_table();
