#include "world/missions/named_value_registry.h"

#include <algorithm>

namespace {

// The value of the name, made with the default when missing; a reset
// stores the default over a value found.
template <typename T>
T& value_of(named_value_registry::sorted_values<T>& values, uint32_t name, const T& def, bool reset) {
  auto at = std::lower_bound(values.begin(), values.end(), name,
                             [](const std::pair<uint32_t, T>& entry, uint32_t n) { return entry.first < n; });
  if (at == values.end() || at->first != name) return values.insert(at, {name, def})->second;
  if (reset) at->second = def;
  return at->second;
}

// The first entry whose key is not below the key.
template <typename Entries>
auto first_not_below(Entries& entries, uint32_t key) {
  return std::lower_bound(entries.begin(), entries.end(), key,
                          [](const auto& entry, uint32_t k) { return entry.first < k; });
}

}  // namespace

named_value_registry::scope_entry& named_value_registry::scope_of(uint32_t scope) {
  auto at = first_not_below(scopes, scope);
  if (at == scopes.end() || at->first != scope) at = scopes.insert(at, {scope, scope_entry{}});
  return at->second;
}

const named_value_registry::scope_entry* named_value_registry::find(uint32_t scope) const {
  auto at = first_not_below(scopes, scope);
  return at != scopes.end() && at->first == scope ? &at->second : nullptr;
}

// A read creates what it misses: scripts ask for a value with the default
// they want it to start from, so the first read of a name is its
// initialisation, and a read with reset is how they write it.
void named_value_registry::get_num(uint32_t scope, uint32_t name, float def, float* out, bool reset) {
  // A reset stores the default over the value in place: the same as erasing
  // the name and creating it again.
  const float value = value_of(scope_of(scope).numbers, name, def, reset);
  if (out != nullptr) *out = value;
}

void named_value_registry::get_vector(uint32_t scope, uint32_t name, const vector3d& def, vector3d* out,
                                      bool reset) {
  const vector3d value = value_of(scope_of(scope).vectors, name, def, reset);
  if (out != nullptr) *out = value;
}

bool named_value_registry::has_vector(uint32_t scope, uint32_t name) const {
  const scope_entry* found = find(scope);
  if (found == nullptr) return false;
  auto at = first_not_below(found->vectors, name);
  return at != found->vectors.end() && at->first == name;
}

void named_value_registry::clear() { scopes.clear(); }

// The checkpoint snapshot and its restore: a registry assigned to itself
// must keep its values, not clear them before copying. The result is a
// clear and a copy; the scopes both registries hold are copied block onto
// block, so a snapshot taken again over the last one (every checkpoint of a
// mission) reuses the memory it already has.
void named_value_registry::assign(const named_value_registry& other) {
  if (&other == this) return;
  // Both lists are sorted by scope: a scope both hold is copied block onto
  // block, the others are dropped or copied anew.
  std::vector<std::pair<uint32_t, scope_entry>> merged;
  merged.reserve(other.scopes.size());
  auto mine = scopes.begin();
  for (const auto& theirs : other.scopes) {
    while (mine != scopes.end() && mine->first < theirs.first) ++mine;
    if (mine != scopes.end() && mine->first == theirs.first) {
      mine->second.numbers = theirs.second.numbers;
      mine->second.vectors = theirs.second.vectors;
      merged.push_back(std::move(*mine));
      ++mine;
    } else {
      merged.push_back(theirs);
    }
  }
  scopes = std::move(merged);
}
