// TODO(script): placeholder bodies until the object instructions land.
#include "script/vm/vm_ops.h"

// Every handler here answers next without reading its thread, so the stack and the instance stay
// as they were.
vm_step vm_op_push_instance(vm_thread*) { return vm_step::next; }
vm_step vm_op_pop_store_instance(vm_thread*) { return vm_step::next; }
vm_step vm_op_destroy_when_idle(vm_thread*) { return vm_step::next; }
vm_step vm_op_add_callback(vm_thread*) { return vm_step::next; }
vm_step vm_op_remove_callbacks(vm_thread*) { return vm_step::next; }
vm_step vm_op_raise_event(vm_thread*) { return vm_step::next; }
// Nothing is pushed for the new array, so the stack is as deep afterwards as before.
vm_step vm_op_new_array(vm_thread*) { return vm_step::next; }
vm_step vm_op_release_array(vm_thread*) { return vm_step::next; }
vm_step vm_op_array_append(vm_thread*) { return vm_step::next; }
vm_step vm_op_array_pop(vm_thread*) { return vm_step::next; }
// Likewise no size is pushed.
vm_step vm_op_array_size(vm_thread*) { return vm_step::next; }
vm_step vm_op_array_clear(vm_thread*) { return vm_step::next; }
vm_step vm_op_references(vm_thread*) { return vm_step::next; }
