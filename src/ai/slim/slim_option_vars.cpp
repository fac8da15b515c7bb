/*
 * Reads option variables: a literal comes straight from the object, a named one from the owner
 * node at each call. Controller overloads reduce to the node and tolerate a null one, giving zero
 * or false. Flags differ in resolving their name to an index once, at construction, so later reads
 * skip the dictionary.
 */
#include "ai/slim/slim_option_vars.h"

#include "ai/modules/ai_root_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controllers.h"

namespace slim {

flag_option_var::flag_option_var(const char* name) : variable(name), is_variable(1) {
  // The hash comes from the lower-cased name, so lookup ignores case.
  flag_index = ai_flag_dictionary::instance()->find(variable.hash.value);
}

float float_option_var::get(const slim_generic_controller* controller) const {
  if (!is_variable) return value;
  return get_from_node(controller != nullptr ? controller->owner_node : nullptr);
}

float float_option_var::get_from_node(ai_root_inode* node) const {
  if (!is_variable) return value;
  return node != nullptr ? node->get_float_param(variable.hash.value) : 0.0f;
}

mString float_option_var::to_string() const {
  return is_variable ? mString(variable.c_str()) : mString(value);
}

bool flag_option_var::get(const slim_generic_controller* controller) const {
  if (!is_variable) return value != 0;
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  // An unknown name leaves the index at -1, which must not reach get_flag.
  return node != nullptr && flag_index >= 0 && node->get_flag(flag_index);
}

vector3d vector3d_option_var::get(const slim_generic_controller* controller) const {
  return get_from_node(controller != nullptr ? controller->owner_node : nullptr);
}

vector3d vector3d_option_var::get_from_node(ai_root_inode* node) const {
  if (!is_variable) return value;
  return node != nullptr ? node->get_vector3d_param(variable.hash.value) : vector3d{0.0f, 0.0f, 0.0f};
}

void vector3d_option_var::set(const slim_generic_controller* controller, const vector3d& v) {
  if (!is_variable) {
    value = v;
    return;
  }
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  if (node != nullptr) node->set_vector3d_param(variable.hash.value, v);
}

string_hash string_hash_option_var::get(ai_root_inode* node) const {
  if (!is_variable) return value;
  if (node == nullptr) return string_hash();
  bool found = false;
  uint32_t out = 0;
  // found separates an absent variable from one stored as 0, so a stored 0 is returned and not
  // replaced by the actor defaults.
  node->active_params().get_hash(&out, variable.hash.value, 0, &found);
  if (found) return string_hash(out);
  // An absent variable reads the actor defaults' value of the same name.
  const param_list* defaults = node->get_actor_defaults();
  // Without defaults, or without the name in them, the result is hash 0.
  if (defaults != nullptr) defaults->get_hash(&out, variable.hash.value, 0, nullptr);
  return string_hash(out);
}

}  // namespace slim
