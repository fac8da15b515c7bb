#pragma once
// Named numbers and vectors grouped by scope, keyed by the string hashes of
// the scope and value names. Scripts keep mission state here that outlives
// a thread; the mission manager keeps the hero's restart point here and
// snapshots the whole registry at each checkpoint.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/math/vector3d.h"

class named_value_registry {
 public:
  // A scope's values sorted by name: a scope holds a few dozen names at
  // most, which a binary search over one block finds faster than a tree's
  // nodes, still in name order.
  template <typename T>
  using sorted_values = std::vector<std::pair<uint32_t, T>>;
  struct scope_entry {
    sorted_values<float> numbers;
    sorted_values<vector3d> vectors;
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
  // The scopes in unsigned order of their hashes.
  const std::vector<std::pair<uint32_t, scope_entry>>& all() const { return scopes; }
  // The scope's values; null when it holds none.
  const scope_entry* find(uint32_t scope) const;

 private:
  scope_entry& scope_of(uint32_t scope);
  // Sorted by scope, as each scope's values are by name.
  std::vector<std::pair<uint32_t, scope_entry>> scopes;
};
