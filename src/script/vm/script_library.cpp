// TODO(script): placeholder bodies until native classes land.
#include "script/vm/script_library.h"

script_library_function::script_library_function(script_library_class*) {}
script_library_function::script_library_function() {}
script_library_class::script_library_class(int32_t size, const char*, int32_t)
    : argument_size(size), functions(nullptr), name(nullptr) {}
script_library_class::~script_library_class() {}
uint32_t script_library_class::resolve_constant(const mString&) { return 0; }
script_library_class* script_library_class_by_index(uint32_t) { return nullptr; }
script_library_function* script_library_function_by_index(script_library_class*, uint32_t) { return nullptr; }
uint32_t script_library_class_count() { return 0; }
uint32_t script_library_function_count(const script_library_class*) { return 0; }
void destroy_script_library() {}
script_library_function* script_missing_native() { return nullptr; }
char* vm_thread_make_string(vm_thread*, const char*) { return nullptr; }
