// TODO(script): placeholder until the interpreter lands.
#include "script/vm/vm_execute.h"

recursive_lock vm_global_variable_lock = {};
recursive_lock vm_callback_lock = {};

namespace {
vm_event_hooks installed_hooks = {};
}

bool vm_execute(vm_thread*) { return true; }
// Copies the whole set, so the caller's struct may go away; a reference from
// vm_installed_event_hooks shows the new hooks.
void vm_set_event_hooks(const vm_event_hooks& hooks) { installed_hooks = hooks; }
const vm_event_hooks& vm_installed_event_hooks() { return installed_hooks; }
