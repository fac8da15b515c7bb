// TODO(script): placeholder bodies until variable files land.
#include "script/vm/script_var_container.h"

// Null stands for a name that isn't found, here and in the two lookups below, whatever is asked
// for.
script_var_record* script_var_container::find(const char*) const { return nullptr; }
uint8_t* script_var_container::find_address(const char*) const { return nullptr; }
uint8_t* script_var_container::at(uint32_t, uint32_t) const { return nullptr; }
script_var_container* script_var_container_load_image(uint8_t*, uint32_t) { return nullptr; }
