#pragma once
// The script machine's one fault path. A fault that the machine cannot mend
// in place (a stack that would pass its largest size, a pop below the base,
// a bad index) is reported through debug_printf as "script fault: <what>"
// and marks the faulting thread. The thread's runner ends a marked thread
// cleanly at the next instruction boundary; nothing else of the instance or
// its other threads is touched. Only a thread's first fault is reported, so
// a thread that faults in a loop before it is ended does not flood the log.

struct vm_thread;

// A null thread (a stack made without an owner) is reported and nothing is
// marked.
void vm_fault(vm_thread* thread, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True once the thread has faulted.
bool vm_thread_faulted(const vm_thread* thread);
