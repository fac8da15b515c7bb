#pragma once
// Two small mashed resources of the mission data: the "sin" container
// (type 2, ".SIN") and the terrain type names (type 4, ".CSV"). Both are
// fixed up in place by the mashable handler. Of their fields only the
// terrain names are read (the sounds name the floor by them).

#include <cstdint>
#include <cstddef>

#include "core/strings/mstring.h"
#include "resources/mash/mash_string_array.h"
#include "resources/packs/pack_format.h"

struct mash_info;

inline constexpr uint32_t sin_container_resource_type = 2;
inline constexpr uint32_t terrain_types_set_resource_type = 4;

// One 24-byte record of a container: its name and 12 bytes as stored.
struct sin_record {
  mString name;
  uint8_t stored[12];
};
static_assert(sizeof(sin_record) == 24);
static_assert(offsetof(sin_record, stored) == 12);

struct sin_container {
  uint32_t name_word;  // 0 after loading; the handler then writes the name
  mString first_name;
  mString second_name;
  uint32_t stored;  // as stored
  mash_record_vector<sin_record> records;

  // The two names, then the records (count, slots, then each 24-byte record
  // at the next 4-byte boundary with its name behind it).
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Word 0 cleared; the names counted as live strings.
  void post_unmash();
  // The records from the last to the first, then the two names.
  void release_members();
};
static_assert(sizeof(sin_container) == 52);
static_assert(offsetof(sin_container, first_name) == 4);
static_assert(offsetof(sin_container, second_name) == 16);
static_assert(offsetof(sin_container, stored) == 28);
static_assert(offsetof(sin_container, records) == 32);

struct terrain_types_set {
  uint32_t name_word;  // 0 after loading; the handler then writes the name
  mash_string_array names;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(terrain_types_set) == 24);
static_assert(offsetof(terrain_types_set, names) == 4);

// The terrain type table's name for an index: the name at that index of the
// terrain type set loaded last (still loaded); null for a negative index,
// an index past the list, an empty name, or when no set is loaded.
const char* terrain_type_name(int32_t index);

// The handlers of types 2 and 4; the world's registration installs them.
void install_small_image_resource_handlers();
