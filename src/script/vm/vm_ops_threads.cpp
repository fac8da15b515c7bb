// TODO(script): placeholder bodies until the thread instructions land.
#include "script/vm/vm_ops.h"

// No thread is created and the running one goes on with its next instruction.
vm_step vm_op_start_thread(vm_thread*) { return vm_step::next; }
vm_step vm_op_start_thread_on(vm_thread*) { return vm_step::next; }
vm_step vm_op_kill_threads(vm_thread*) { return vm_step::next; }
vm_step vm_op_kill_function_threads_of(vm_thread*) { return vm_step::next; }
vm_step vm_op_kill_threads_tree(vm_thread*) { return vm_step::next; }
vm_step vm_op_kill_function_threads_tree_of(vm_thread*) { return vm_step::next; }
// Pushes no answer, so the top of the stack is still the value that was there before.
vm_step vm_op_push_is_alive(vm_thread*) { return vm_step::next; }
