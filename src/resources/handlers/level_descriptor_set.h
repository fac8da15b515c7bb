#pragma once
// The levels the game knows: a mashed object loaded in place from the
// ".DESC" resource (type 1) named "level" in the "game" pack. Each level
// record names its pack and holds the index of the memory layout that
// loading the level applies (select_level_layout, resources/packs).

#include <cstddef>
#include <cstdint>

#include "core/strings/mstring.h"
#include "resources/packs/pack_format.h"

struct mash_info;

// One level: 52 bytes as stored. What the two further texts and the second
// plain word mean is for the level's users.
struct level_descriptor {
  mString name;          // the level's name; also the name of its pack
  mString texts[2];
  uint32_t layout_index;  // word 9: the memory layout of the level
  uint32_t word_10;
  // Lookup structures built at run time by the level's users; the words
  // from the file are never trusted and are cleared at load.
  void* lookups[2];
};
static_assert(sizeof(level_descriptor) == 52);
static_assert(offsetof(level_descriptor, texts) == 0x0C);
static_assert(offsetof(level_descriptor, layout_index) == 0x24);
static_assert(offsetof(level_descriptor, lookups) == 0x2C);

struct level_descriptor_set {
  uint32_t name_hash;  // written by the handler after loading
  mash_record_vector<level_descriptor> descriptors;

  // Fix-up of the loaded bytes: the count, the slot array, then each record
  // (4-aligned) followed by its three texts.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Clears word 0 and counts the live strings of the records.
  void post_unmash();
  // When the pack unloads: the records from the last to the first (in the
  // block: strings released in place; made at run time: destroyed and
  // freed), the slot array when it lies outside the block; the vector's
  // words become 0.
  void release_members();

  // The level of that name, compared without regard to case; null when
  // there is none.
  const level_descriptor* find(const char* level_name) const;
};
static_assert(sizeof(level_descriptor_set) == 24);
static_assert(offsetof(level_descriptor_set, descriptors) == 4);
