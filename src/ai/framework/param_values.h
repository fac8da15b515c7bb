// Named parameter values of the AI's parameter lists, loaded as mashed
// objects: a kind, a name and a value.
//
// TODO(ai): the other value kinds, the lists that hold them and their
// lookups, and binding the classes to the class registry.
#pragma once

#include <cstdint>

#include "resources/classes/mash_class_glue.h"

class param_base : public mash_virtual_base {
  MASH_CLASS(param_base, "param_base", mash_virtual_base)

 public:
  static constexpr uint32_t kind_float = 0;
  static constexpr uint32_t kind_int = 1;

  param_base() : kind(0), name(0) {}

  uint32_t kind;
  uint32_t name;  // string_hash of the parameter's name
};

class param_int : public param_base {
  MASH_CLASS(param_int, "param_int", param_base)

 public:
  param_int() : value(0) { kind = kind_int; }

  virtual int32_t get_value() const;

  int32_t value;
};
