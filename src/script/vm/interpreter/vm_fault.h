#pragma once
// The script machine's one fault path. A fault that the machine cannot mend
// in place (a stack that would pass its largest size, a pop below the base,
// a bad index, a word used as a reference that names nothing of its kind)
// is reported through debug_printf as "script fault: <what>" followed by
// where the thread stood: its executable, the function and the code offset
// of the instruction that faulted. The faulting thread is marked, and its
// runner ends it cleanly at the next instruction boundary; nothing else of
// the instance or its other threads is touched. Only a thread's first fault
// is reported, so a thread that faults in a loop before it is ended does not
// flood the log.
//
// The place comes from the thread's pc, which the interpreter keeps at the
// end of the instruction it is carrying out whenever that instruction can
// fault.

#include <cstddef>
#include <cstdint>

struct vm_thread;
struct script_executable;

// A null thread (a stack made without an owner) is reported and nothing is
// marked.
void vm_fault(vm_thread* thread, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True once the thread has faulted.
bool vm_thread_faulted(const vm_thread* thread);

// The executable whose code holds `pc` among those the thread's own records
// name (its instance, its "this", its function's owner, the saved "this" of
// its frames), or null. Takes no lock.
const script_executable* vm_thread_code_executable(const vm_thread* thread, const uint16_t* pc);

// Writes where the thread stands, as the fault report gives it: "executable
// 'NAME', function 0xSIGNATURE of object 0xHASH, offset 0xOFFSET" (the
// offset of the instruction that ends at pc, in the executable's code).
void vm_thread_describe_place(const vm_thread* thread, char* out, size_t size);
