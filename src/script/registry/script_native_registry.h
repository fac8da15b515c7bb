#pragma once
// The native library's registry: every session's set-up makes the 32
// library classes and then the 1,934 native function objects, in the fixed
// order compiled scripts are bound to (script_native_table.h). A native
// whose body is not built yet is a placeholder that reports once by name and
// ends the thread that calls it. Higher areas put real bodies in place at
// start-up through the install calls: the registry reaches no area above the
// script machine, it only makes whatever object each slot was given.

#include <cstdint>

class script_library_class;
class script_library_function;

// Makes the classes (class 0 first) and then their functions, each appended
// to its class's list in order. The library class list must be empty: a
// list that already holds classes (a second registration without the
// teardown in between) is reported and left as it is, since every index
// would be off. destroy_script_library takes everything down again; the next
// registration starts from index 0.
void register_script_library();

// Makes the body of one native for a class: the object must be made with
// the script_library_function constructor that takes the class, passing
// `owner` on (which appends it to that class's list; a null owner makes an
// object of no list, for a replacement in place).
using script_native_factory = script_library_function* (*)(script_library_class* owner);

template <class native>
script_library_function* script_native_make(script_library_class* owner) {
  return new native(owner);
}

// Gives the slot (class index, function index), or the native of that full
// name ("slf__sqrt__num__t"), the body that the factory makes; a null
// factory puts the placeholder back. Every later registration makes the
// slot's object with it, and a library registered now has the slot's object
// replaced at once (the old one deleted), so a body installed before
// executables link is the one they call. Linked code holds the object's
// address: never install while linked executables may run. False, changing
// nothing, for a slot or name the library does not have.
bool script_native_install(uint32_t class_index, uint32_t function_index, script_native_factory factory);
bool script_native_install(const char* name, script_native_factory factory);

// The factory installed for the native of that full name; null for one that
// stands as the placeholder, and for a name the library lacks.
script_native_factory script_native_installed(const char* name);

// The full name of the native in that slot; null past the end.
const char* script_native_name(uint32_t class_index, uint32_t function_index);
// The slot of the native of that full name; false when there is none.
bool script_native_find(const char* name, uint32_t* class_index, uint32_t* function_index);
