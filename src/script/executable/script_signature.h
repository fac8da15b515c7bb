#pragma once
// Signature texts name script functions from code: the name, then the
// argument types in parentheses, comma-separated, such as
// "on_damage(entity,entity,num,vector3d,vector3d)". The type code of a
// signature holds each argument's type code in four bits, the first argument
// lowest, so it describes at most eight arguments.

#include <cstdint>

// Type codes of the argument type table; 0 is no argument.
enum script_argument_type : uint32_t {
  script_argument_none = 0,
  script_argument_num = 1,
  script_argument_vector3d = 2,
  script_argument_entity = 3,
  script_argument_str = 4,
  script_argument_uint = 5,
  script_argument_string_hash = 6,
  script_argument_array = 7,  // any array: "num[]", "vector3d[]", ...
  script_argument_cpu_combat_movement = 8,
};

// Stack bytes of a value by type code (0 to 8).
uint32_t script_argument_stack_size(uint32_t type_code);

// The type code of a signature text into *result, also returned; 0 (and
// *result untouched) for a null result or an empty text. A type word the
// table does not know leaves its four bits 0; arguments past the eighth have
// no bits left and are ignored.
uint32_t script_signature_type_code(const char* text, uint32_t* result);
