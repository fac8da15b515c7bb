// What building a declaration gives: the object and the code of what it is.
// Converters of arguments that name a declaration ask a builder for it.
#pragma once

#include <cstdint>

enum slim_built_type : int32_t {
  SLIM_BUILT_STATE = 1,  // a state or a metastate
  SLIM_BUILT_COMMAND = 2,
  SLIM_BUILT_RULE = 3,
  SLIM_BUILT_SENSE = 4,
  SLIM_BUILT_FLOAT_OPTION_VAR = 5,
  SLIM_BUILT_LOCATION_OPTION_VAR = 6,
  SLIM_BUILT_VECTOR3D_OPTION_VAR = 7,
  SLIM_BUILT_FLAG_OPTION_VAR = 8,
  SLIM_BUILT_STRING_HASH_OPTION_VAR = 9,
  SLIM_BUILT_MACHINE = 10,
  SLIM_BUILT_NONE = 11,  // nothing built; also the code of every array
  SLIM_BUILT_STRING_HASH = 12,
};

struct slim_build_result {
  void* object = nullptr;
  int32_t type = SLIM_BUILT_NONE;
};

// Builds (once) the declaration a symbol value names and hands back the same
// object every time it is asked again.
class slim_symbol_builder {
 public:
  virtual ~slim_symbol_builder() = default;
  virtual slim_build_result build_symbol(void* symbol) = 0;
};
