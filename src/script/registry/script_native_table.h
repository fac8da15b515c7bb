#pragma once
// The native library's order as data: the 32 library classes and the names
// of the 1,934 native functions, in the order the registry makes them. A
// class's entry gives its first native's position in the name table; a
// native's function index is its position counted from there. The table is
// generated (script_native_table.cpp, by gen_script_native_table.py from the
// rows of the areas' tables, where each native is written with its place);
// nothing there is edited by hand. The machine and the tools that write
// compiled scripts read it without linking the areas; at registration the
// areas hand their tables over and every row is held to it.

#include <cstdint>

inline constexpr uint32_t script_native_class_total = 32;
inline constexpr uint32_t script_native_total = 1934;

struct script_native_class_entry {
  const char* name;        // the class's type name, "slc_entity_t"
  int32_t argument_size;   // stack bytes of one value: 0 global, 12 vector3d, else 4
  uint16_t first;          // position of its function 0 in script_native_names
  uint16_t count;          // its number of functions
};

extern const script_native_class_entry script_native_classes[script_native_class_total];
// Each native's class name (slf__…__t): the global functions first, then each
// class's members in class order.
extern const char* const script_native_names[script_native_total];
// The positions of script_native_names in byte order of their names, for
// lookup by name.
extern const uint16_t script_native_names_sorted[script_native_total];
