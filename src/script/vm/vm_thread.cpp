// TODO(script): placeholder bodies until the thread runners land.
#include "script/vm/vm_thread.h"

// Null means no thread was made; callers must test for it before they use the result.
vm_thread* vm_thread_create(script_instance*, script_function*) { return nullptr; }
vm_thread* vm_thread_create_with_args(script_instance*, script_function*, const void*, uint32_t) { return nullptr; }
void vm_thread_run_all(script_instance*, bool) {}
bool vm_thread_run_one(script_instance*, vm_thread*, bool) { return false; }
// The result buffer isn't written, so it keeps what the caller put there.
bool vm_thread_run_one_with_result(script_instance*, vm_thread*, bool, void*, uint32_t) { return false; }
bool vm_thread_run_to_end(script_instance*, vm_thread*, bool) { return false; }
// Neither the instance nor the thread is touched, and null is returned for any pair.
vm_thread* vm_thread_destroy(script_instance*, vm_thread*) { return nullptr; }
void vm_thread_teardown(script_instance*, vm_thread*) {}
void vm_thread_kill(script_instance*, vm_thread*) {}
void vm_thread_kill_function(script_instance*, const script_function*, const vm_thread*) {}
bool vm_thread_kill_matching(script_instance*, const script_function*, const vm_thread*) { return false; }
bool vm_thread_kill_tree(script_instance*, vm_thread*, const vm_thread*) { return false; }
// No id counts as alive, 0 included.
bool vm_thread_is_alive(const script_instance*, uint32_t) { return false; }
void vm_thread_skip_prologue(vm_thread*, const script_object*) {}
// Null whatever the index, so the result can't be followed without a test.
script_instance* vm_thread_get_this(const vm_thread*, int32_t) { return nullptr; }
void vm_thread_track_item(vm_thread*, script_ref_item*, uint32_t) {}
void vm_thread_untrack_item(vm_thread*, script_ref_item*) {}
// Each call gives 0, so the value can't tell two threads apart.
uint32_t vm_thread_last_id() { return 0; }
