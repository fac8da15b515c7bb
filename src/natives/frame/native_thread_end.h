#pragma once
// The natives' one listener on a script thread's end. Several natives hold
// something for a thread (a locomotion suspension, the TOA chain it
// drives); each adds its release here once, and the single listener calls
// them all. Chaining each release onto the one installed before it made a
// circle as soon as the natives were installed a second time.

struct vm_thread;

using native_thread_ending = void (*)(const vm_thread* thread);

// Adds the release (a second add of the same one changes nothing) and makes
// sure the listener is the machine's thread-end service.
void native_thread_end_add(native_thread_ending release);
