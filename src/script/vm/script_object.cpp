// TODO(script): placeholder bodies until object operations land.
#include "script/executable/script_executable_format.h"

// Null for every index, so a caller has to test the result before using it.
script_function* script_object::get_function(int32_t) const { return nullptr; }
// The answer for no match is -1 and not 0, because 0 is the index of an object's first function.
int32_t script_object::find_function_by_signature(uint32_t) { return -1; }
void script_object::make_global_instance(uint32_t) {}
// No argument is read, and the thread pointer that could be handed back is left as the caller set
// it.
script_instance* script_object::create_instance(const char*, const void*, vm_thread**, int32_t, uint32_t) {
  return nullptr;
}
script_instance* script_object::create_named_instance(const char*, int32_t) { return nullptr; }
void script_object::rebuild_instance(script_instance*, const void*, vm_thread**) {}
void script_object::destroy_instance(script_instance*, bool) {}
void script_object::end_all_threads(bool) {}
// A caller waiting for the object's threads to end gets its answer at once.
bool script_object::has_threads() const { return false; }
void script_object::run_pass(bool) {}
void script_object::destroy_all_instances() {}
script_instance* script_object::find_instance(uint32_t) const { return nullptr; }
void script_object::lock() {}
void script_object::unlock() {}
script_instance* script_executable::find_instance(uint32_t, uint32_t) const { return nullptr; }
script_instance* script_executable::find_instance_by_name(uint32_t) const { return nullptr; }
bool script_executable::has_threads() const { return false; }
void script_executable::shutdown(bool) {}
// The visitor isn't called at all.
void script_executable::visit(script_executable_visitor&) {}
