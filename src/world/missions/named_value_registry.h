#pragma once
// Named numbers and vectors grouped by scope, keyed by the string hashes of
// the scope and value names. Scripts keep mission state here that outlives
// a thread; the mission manager keeps the hero's restart point here and
// snapshots the whole registry at each checkpoint.

#include <cstdint>
#include <map>

#include "core/math/vector3d.h"

class named_value_registry {
 public:
  struct scope_entry {
    std::map<uint32_t, float> numbers;
    std::map<uint32_t, vector3d> vectors;
  };

  named_value_registry() = default;
  named_value_registry(const named_value_registry&) = delete;
  named_value_registry& operator=(const named_value_registry&) = delete;

  // Reads the number; a missing one is created with the default (the scope
  // too). With reset the name is erased first, so the call sets the default.
  void get_num(uint32_t scope, uint32_t name, float def, float* out, bool reset);
  void get_vector(uint32_t scope, uint32_t name, const vector3d& def, vector3d* out, bool reset);
  bool has_vector(uint32_t scope, uint32_t name) const;
  void clear();
  // Becomes a copy of other (nothing when other is this registry).
  void assign(const named_value_registry& other);

  bool empty() const { return scopes.empty(); }
  const std::map<uint32_t, scope_entry>& all() const { return scopes; }

 private:
  std::map<uint32_t, scope_entry> scopes;
};
