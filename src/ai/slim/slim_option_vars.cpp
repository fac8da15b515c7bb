#include "ai/slim/slim_option_vars.h"

#include "ai/modules/ai_root_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controllers.h"

namespace slim {

flag_option_var::flag_option_var(const char* name) : variable(name), is_variable(1) {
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

bool flag_option_var::get(const slim_generic_controller* controller) const {
  if (!is_variable) return value != 0;
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  return node != nullptr && flag_index >= 0 && node->get_flag(flag_index);
}

}  // namespace slim
