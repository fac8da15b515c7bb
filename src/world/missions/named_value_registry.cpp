#include "world/missions/named_value_registry.h"

// A read creates what it misses: scripts ask for a value with the default
// they want it to start from, so the first read of a name is its
// initialisation, and a read with reset is how they write it.
void named_value_registry::get_num(uint32_t scope, uint32_t name, float def, float* out, bool reset) {
  auto found = scopes.find(scope);
  if (found == scopes.end()) found = scopes.emplace(scope, scope_entry{}).first;
  // A reset stores the default over the value in place: the same as erasing
  // the name and creating it again, without freeing and making its node.
  const auto [value, made] = found->second.numbers.try_emplace(name, def);
  if (reset && !made) value->second = def;
  if (out != nullptr) *out = value->second;
}

void named_value_registry::get_vector(uint32_t scope, uint32_t name, const vector3d& def, vector3d* out,
                                      bool reset) {
  auto found = scopes.find(scope);
  if (found == scopes.end()) found = scopes.emplace(scope, scope_entry{}).first;
  // A reset stores the default over the value in place: the same as erasing
  // the name and creating it again, without freeing and making its node.
  const auto [value, made] = found->second.vectors.try_emplace(name, def);
  if (reset && !made) value->second = def;
  if (out != nullptr) *out = value->second;
}

bool named_value_registry::has_vector(uint32_t scope, uint32_t name) const {
  auto found = scopes.find(scope);
  return found != scopes.end() && found->second.vectors.count(name) != 0;
}

void named_value_registry::clear() { scopes.clear(); }

// The checkpoint snapshot and its restore: a registry assigned to itself
// must keep its values, not clear them before copying. The result is a
// clear and a copy; the scopes both registries hold are copied map onto
// map, so a snapshot taken again over the last one (every checkpoint of a
// mission) reuses the value nodes it already has instead of freeing and
// allocating each of them.
void named_value_registry::assign(const named_value_registry& other) {
  if (&other == this) return;
  auto mine = scopes.begin();
  for (auto theirs = other.scopes.begin(); theirs != other.scopes.end(); ++theirs) {
    while (mine != scopes.end() && mine->first < theirs->first) mine = scopes.erase(mine);
    if (mine != scopes.end() && mine->first == theirs->first) {
      mine->second.numbers = theirs->second.numbers;
      mine->second.vectors = theirs->second.vectors;
      ++mine;
    } else {
      scopes.emplace_hint(mine, theirs->first, theirs->second);
    }
  }
  scopes.erase(mine, scopes.end());
}
