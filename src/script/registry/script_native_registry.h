#pragma once
// The native library's registry: every session's set-up makes the 32
// library classes and then, class by class, a function object at every
// place the areas' tables name, in the order compiled scripts are bound to
// (a class index, and a function index counted from the class's first). The
// tables are the one list of natives: the registry learns each native's
// name and place from the rows handed to it and knows no other. A place
// whose body is not installed is a placeholder that reports once by name
// and ends the thread that calls it. Higher areas hand their tables over at
// start-up: the registry reaches no area above the script machine, it only
// makes whatever object each place was given.

#include <cstdint>
#include <span>

class script_library_class;
class script_library_function;

// Makes the classes (class 0 first) and then their functions, each appended
// to its class's list in order: as many as the class's highest named place
// and one. A place below it that no table names (a library only partly
// handed over) still gets an object, one that reports the place and ends
// the calling thread. The library class list must be empty: a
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

// A native's place in the binding order and its full name.
struct script_native_slot {
  uint16_t class_index;
  uint16_t function_index;
  const char* name;
};

// One row of an area's table of natives: the native's place in the
// library's binding order, its full name and the factory of its body.
// Compiled scripts name a native by its place (a class index, and a function
// index counted from the class's first), so the place is written with the
// name, "{6, 12, \"slf__entity__x__t\"}", and never changes.
struct script_core_native {
  constexpr script_core_native(script_native_slot at, script_native_factory body)
      : name(at.name), make(body), class_index(at.class_index), function_index(at.function_index) {}
  const char* name;  // the full name, "slf__sqrt__num__t"
  script_native_factory make;
  uint16_t class_index;
  uint16_t function_index;
};

// Hands an area's table to the registry: each row names its place and its
// body is installed there (as script_native_install does). A row of no class
// (an index past 31) or of no name, one whose place another table names
// otherwise, and one whose name another place holds, is reported and
// skipped; the others go in all the same. The registry keeps each table
// whose rows all stand at their places (once, however often it is handed),
// for the check that the areas' tables fill each place exactly once. The
// names are held, not copied: a table must outlive the registry (the areas'
// tables are static). False when any row was skipped.
bool script_native_install_table(std::span<const script_core_native> table);
// Names the places of a table's rows as script_native_install_table does,
// with the same reports, and installs no body and keeps no table: for a
// tool or a test that works with the whole library's places while the
// bodies stay as they are.
bool script_native_name_table(std::span<const script_core_native> table);
// The distinct tables handed so far, in the order they were first handed.
std::span<const std::span<const script_core_native>> script_native_tables();

// Gives the slot (class index, function index), or the native of that full
// name ("slf__sqrt__num__t"), the body that the factory makes; a null
// factory puts the placeholder back. Every later registration makes the
// slot's object with it, and a library registered now has the slot's object
// replaced at once (the old one deleted), so a body installed before
// executables link is the one they call. Linked code holds the object's
// address: never install while linked executables may run. False, changing
// nothing, for a slot or name no table has named.
bool script_native_install(uint32_t class_index, uint32_t function_index, script_native_factory factory);
bool script_native_install(const char* name, script_native_factory factory);

// The factory installed for the native of that full name; null for one that
// stands as the placeholder, and for a name the library lacks.
script_native_factory script_native_installed(const char* name);

// The number of places of a class: its highest named place and one; 0 for
// a class no row names and for an index past 31.
uint32_t script_native_count(uint32_t class_index);
// The full name of the native in that slot; null for a place no table names
// and past the end.
const char* script_native_name(uint32_t class_index, uint32_t function_index);
// The slot of the native of that full name; false when there is none.
bool script_native_find(const char* name, uint32_t* class_index, uint32_t* function_index);
