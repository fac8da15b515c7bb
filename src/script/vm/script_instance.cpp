// TODO(script): placeholder bodies until instances land.
#include "script/vm/script_instance.h"

void script_instance::construct(uint32_t, int32_t, uint32_t) {}
void script_instance::add_callback(script_instance_callback, uint32_t) {}
void script_instance::run_callbacks(uint32_t, uintptr_t) {}
void script_instance::remove_callback(uint32_t) {}
void script_instance::pause() {}
void script_instance::unpause() {}
void script_instance::request_destroy() {}
void script_instance::set_stack_mode(int32_t) {}
void script_instance::add_owned(uint32_t, uint32_t) {}
void script_instance::remove_owned(uint32_t, uint32_t) {}
void script_instance::remove_all_owned(uint32_t) {}
void script_instance::release_owned() {}
void script_instance::release_string_members() {}
void script_instance::teardown() {}
// Null whatever number is passed, and the setter below drops its argument, so a hook that was set
// is not handed back here. A caller has to test the result before calling through it.
script_owned_release_hook script_owned_release_hook_of(uint32_t) { return nullptr; }
void set_script_owned_release_hook(uint32_t, script_owned_release_hook) {}
void set_script_instance_hooks(script_instance_hook, script_instance_hook) {}
script_instance_hook script_instance_created_hook() { return nullptr; }
script_instance_hook script_instance_destroyed_hook() { return nullptr; }
// No address counts as a living instance, null included, and the pointer is not read. Code that
// guards its work with this test takes the not-alive branch.
bool script_instance_is_alive(const void*) { return false; }
