#pragma once
// Strings joined at run time and dynamic arrays of scripts live in one
// process-wide table of reference-counted items, made at the start of each
// game session and destroyed at its end. A string value is the address of
// its text (its item's first element); an array value is its item object.
// Item objects stay with their table entry for good, so their addresses stay
// valid as values while the element storage comes and goes. One recursive
// lock guards the whole table.
//
// An item made for an owner (a script instance) stands in the owner's list of
// owned kind 6 until it is released or the owner releases its whole list;
// the items a thread tracks are registered with the thread
// (vm_thread_track_item) and released when it ends. Lock order: the table
// lock, then an owner's owned-object lock, except when an owner releases its
// whole list (the other way round); no two OS threads work on one owner at
// once.

#include <cstddef>
#include <cstdint>


struct script_function;
struct vm_thread;
class script_instance;
struct script_owned_list;

// One element: room for a vector3d; a number, an unsigned value, an entity
// handle or a text address takes the first 4 bytes.
struct script_ref_element {
  uint8_t bytes[12];
};
static_assert(sizeof(script_ref_element) == 12);

// A growable array of elements.
struct script_ref_item {
  script_ref_element* elements;  // null when the item holds no storage
  uint32_t count;
  uint32_t capacity;
};

inline constexpr uint32_t script_string_elements = 22;
inline constexpr uint32_t script_string_max_bytes = script_string_elements * sizeof(script_ref_element);
static_assert(script_string_max_bytes == 264);
inline constexpr uint32_t script_ref_table_initial_entries = 512;
inline constexpr uint32_t script_ref_table_growth_entries = 32;

void create_script_ref_table();
void destroy_script_ref_table();

// Entries the table holds now (free or live) and live ones.
uint32_t script_ref_table_entries();
uint32_t script_ref_table_live();
// The entry index of an item, or -1 when no live entry holds it.
int32_t script_ref_entry_of(const script_ref_item* item);
// What a live entry holds: a string (its text is the item's first element)
// or an array; none for an item no live entry holds. A string's item is
// never an array value, however its storage looks.
enum class script_ref_kind : uint8_t { none, array, string };
script_ref_kind script_ref_kind_of(const script_ref_item* item);
// The reference count of an item's live entry, or 0.
int32_t script_ref_count(const script_ref_item* item);
// The string item whose text is at that address, or null.
script_ref_item* script_ref_item_of_text(const char* text);

script_ref_item* create_script_array(script_instance* owner);
char* create_script_string(script_instance* owner);
char* concat_script_strings(script_instance* owner, const char* a, const char* b);
// Appends other to the string at text; a text that would not fit is refused
// with a report and the string keeps its old text.
char* script_string_append(char* text, const char* other);

void script_ref_add_by_item(script_ref_item* item);
void script_ref_add_by_text(const char* text);
void script_ref_release(script_ref_item* item);
void script_ref_release_by_text(const char* text);
void script_ref_release_string_array(script_ref_item* item);
void script_ref_release_value_array(script_ref_item* item);

// The release hook of owned kind 6: releases each item of an owner's list
// (one reference each) without editing the list, which its owner frees.
void release_owned_script_items(script_instance* owner, script_owned_list* list);

// Walks the function's tracking list over the thread's argument block (its
// stack from the base, argument_bytes long): a reference added and the item
// registered with the thread (release mode 0 plain, 4 string array, 8 value
// array), as asked.
void track_script_refs(const script_function* function, vm_thread* thread, bool add_references,
                       bool register_with_thread);
// Walks it over an argument block that is dropped.
void untrack_script_refs(const script_function* function, const uint8_t* block, uint32_t size);

// Array elements, bounds-checked: a read past the end gives zeros, a write
// past the end is dropped; both are reported as a fault of the thread.
void script_array_resize(script_ref_item* item, uint32_t count);
script_ref_element script_array_read(vm_thread* thread, const script_ref_item* item, uint32_t index);
void script_array_write(vm_thread* thread, script_ref_item* item, uint32_t index, const script_ref_element& value);
// One more element at the array's end, holding `size` bytes of `bytes`.
void script_array_append(vm_thread* thread, script_ref_item* item, const void* bytes, uint32_t size);
