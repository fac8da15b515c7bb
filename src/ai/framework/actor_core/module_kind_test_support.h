#pragma once
// A module that answers to a kind's class name, standing in for a class a
// test does not need (or that has no class of its own yet).

#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "core/strings/string_hash.h"

namespace ai_test {

class kind_module : public info_node {
 public:
  explicit kind_module(uint32_t kind) : hash(compute_string_hash(module_kind_class_name(kind))) {}
  uint32_t get_class_hash() const override { return hash; }
  uint32_t hash;
};

}  // namespace ai_test
