#include "ai/slim/slim_option_vars.h"

#include "ai/slim/ai_flag_dictionary.h"

namespace slim {

flag_option_var::flag_option_var(const char* name) : variable(name), is_variable(1) {
  flag_index = ai_flag_dictionary::instance()->find(variable.hash.value);
}

}  // namespace slim
