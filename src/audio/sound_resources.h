#pragma once
// The sound layer's packed resources: the sound index (names of events,
// parameters, switches, states and triggers to engine ids), the tables of
// contents of the sound files the kit may open, and the sound map of the
// banks each act loads.
//
// TODO(audio): post-load and release steps, the resource handlers and the
// region audio box sets; until then nothing is ever current or loaded.

#include <cstdint>

#include "core/strings/mstring.h"
#include "resources/mash/mash_string_array.h"
#include "resources/mash/mash_vector.h"

// One name of the index: entries are sorted by name, entries of one name but
// different kinds lying next to each other.
struct sound_index_entry {
  uint32_t kind;  // string_hash of "event", "rpcp", "switch", "state" or "trigger"
  uint32_t name;  // string_hash of the name
  uint32_t id;    // the engine's id
};
static_assert(sizeof(sound_index_entry) == 12);

struct sound_index {
  uint32_t name;
  mash_vector<sound_index_entry> entries;
};
static_assert(sizeof(sound_index) == 20);

// The index name lookups use; null when none is loaded.
const sound_index* sound_index_current();

// One bank group of the sound map ("common", "act1" ...) and its banks.
struct sound_map_group {
  mString group_name;
  mash_string_array bank_names;
};
static_assert(sizeof(sound_map_group) == 32);

struct sound_map {
  uint32_t name;
  mash_vector<sound_map_group*> groups;
  uint32_t unused;
};
static_assert(sizeof(sound_map) == 24);

// The loaded sound map of that name ("standard"), or null.
const sound_map* sound_map_find(uint32_t name_hash);
