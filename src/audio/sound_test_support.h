#pragma once
// Seams of the sound layer for tests: an index and a sound map built in
// memory stand for the loaded resources, and the frame's steps can be
// watched.

#include "audio/sound_resources.h"

// While set, the lookups read this index instead of the loaded one; null
// goes back to the loaded one.
void sound_index_set_current_for_test(const sound_index* index);
// While set, the bank groups read this map as the "standard" one.
void sound_map_set_for_test(const sound_map* map);
// Called with 1 ... 13 as the sound frame reaches each of its steps.
void game_sound_set_step_observer_for_test(void (*observer)(int step));

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/strings/string_hash.h"

// One entry by the texts of its kind and name.
inline sound_index_entry sound_test_entry(const char* kind, const char* name, uint32_t id) {
  return sound_index_entry{compute_string_hash(kind), compute_string_hash(name), id};
}

// An index in memory, its entries sorted by name as the loaded ones are.
struct sound_test_index {
  sound_index index{};
  explicit sound_test_index(std::vector<sound_index_entry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const sound_index_entry& a, const sound_index_entry& b) { return a.name < b.name; });
    for (const sound_index_entry& e : entries) index.entries.push_back(e);
  }
  void make_current() const { sound_index_set_current_for_test(&index); }
};

// Starts the layer over a fresh kit with the index current, and ends both;
// the call log starts empty after the start.
void sound_test_start(const sound_test_index& index);
void sound_test_stop();
