#pragma once
// Class-name hash -> class table of every mashable class, filled once at
// start-up (register_mash_classes, then the effect library's own classes) and
// only read afterwards, without a lock, by whatever thread fixes data up.

#include <cstdint>

class mash_virtual_base;
struct mash_class_info;

struct mash_class_entry {
  uint32_t hash;
  // The class table, or null for a class that is listed but not built yet:
  // data naming it cannot be loaded.
  const void* vtable;
  // Its row of the class list; null for a class registered only by its table.
  const mash_class_info* info;
  // What the fix-up asks of every object, answered once by the registered
  // object: its get_size(), and whether is_a(hash) holds (the object's own
  // class). 0 and false while the class has no table.
  uint32_t size;
  bool is_own_class;
  // The alignment its objects need where they lie: 4 (the streams') unless
  // the class's binding noted more. A reader that asks for a base class
  // does not know it; the class that is made does.
  uint32_t alignment = 4;
};

class mash_class_registry {
 public:
  // Enters hash -> the table in object's first word. A hash that already has
  // a table keeps it. True when the entry is new, was listed without a table,
  // or already holds this table.
  static bool register_class(const uint32_t* hash, mash_virtual_base* object);
  // Enters a listed class that has no table yet (so that loads can tell "not
  // built" from "unknown"); nothing when the hash is already entered.
  static void register_unbuilt(const mash_class_info* info);
  // The entry of a hash, or null. An open-addressed table beside the map
  // answers it: the fix-up asks once per object.
  static const mash_class_entry* find(uint32_t hash);
  // The entry whose class table this is, or null. Bytes fixed up once and
  // copied for a second instance already hold tables where hashes were.
  static const mash_class_entry* find_by_table(const void* vtable);
  // Entries so far.
  static uint32_t count();
  // Entries of one library (mash_library_game or mash_library_effect) of the
  // class list, with or without a table.
  static uint32_t count_listed(uint8_t library, bool built_only);
  // Notes that objects of the class need `alignment` (a power of two above
  // 4); kept for the hash whether or not it is entered yet.
  static void note_alignment(uint32_t hash, uint32_t alignment);
};

// Notes X's alignment when it needs more than the streams' 4 bytes: a class
// with 64-bit members (a lock's owner) read through a base pointer vector.
template <class X>
void mash_note_class_alignment() {
  if constexpr (alignof(X) > 4) mash_class_registry::note_alignment(X::mash_class_hash, alignof(X));
}
