#pragma once
// Tests of the sound layer build their own index and sound map in memory in
// place of the loaded resources, and start the layer over a fresh kit.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "audio/sound_banks.h"
#include "audio/sound_resources.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "wwise/wwise_control.h"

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

// Starts the layer over a fresh kit with the index current (the call log
// empty after the start), and ends both.
inline void sound_test_start(const sound_test_index& index) {
  wwise_control_reset();
  index.make_current();
  game_sound_init();
  platform::call_log_clear();
}

inline void sound_test_stop() {
  game_sound_term();
  sound_index_set_current_for_test(nullptr);
  wwise_control_hold_callbacks(false);
  wwise_control_reset();
}
