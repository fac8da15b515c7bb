#include "world/missions/named_value_registry.h"

// TODO(world): the registry's operations.
void named_value_registry::get_num(uint32_t scope, uint32_t name, float def, float* out, bool reset) {
  (void)scope, (void)name, (void)reset;
  if (out != nullptr) *out = def;
}
void named_value_registry::get_vector(uint32_t scope, uint32_t name, const vector3d& def, vector3d* out, bool reset) {
  (void)scope, (void)name, (void)reset;
  if (out != nullptr) *out = def;
}
bool named_value_registry::has_vector(uint32_t scope, uint32_t name) const {
  (void)scope, (void)name;
  return false;
}
void named_value_registry::clear() { scopes.clear(); }
void named_value_registry::assign(const named_value_registry& other) { (void)other; }
