#pragma once
// Tests of the sound layer build their own index and sound map in memory in
// place of the loaded resources, and start the layer over a fresh kit.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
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
// empty after the start), and ends both. The kit finishes bank operations at
// its render call here, so a test sees each request in flight and decides
// when it completes, and keeps its banks by id without their files (a test
// of the files turns that off).
inline void sound_test_start(const sound_test_index& index) {
  wwise_control_reset();
  wwise_control_complete_banks_at_render(true);
  wwise_control_keep_banks_by_id(true);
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

// Entities as the sound layer sees them through sound_entity's handle
// calls: a handle's state, and what was posted, set and linked on it.
struct sound_fake_entity {
  uint32_t state = sound_handle_ready;
  std::vector<uint32_t> posts;
  std::vector<std::pair<uint32_t, float>> rtpcs;
  std::vector<uint32_t> links;
  uint32_t stops = 0;
};

struct sound_fake_entities {
  static std::map<uint32_t, sound_fake_entity>& all() {
    static std::map<uint32_t, sound_fake_entity> m;
    return m;
  }
  static sound_fake_entity* find(uint32_t handle) {
    auto it = all().find(handle);
    return it == all().end() || it->second.state == sound_handle_gone ? nullptr : &it->second;
  }
  static sound_fake_entity* with_interface(uint32_t handle) {
    sound_fake_entity* e = find(handle);
    return e != nullptr && e->state != sound_handle_no_interface ? e : nullptr;
  }
  std::optional<scoped_install<sound_entity_services>> installed;

  sound_fake_entities() {
    all().clear();
    sound_entity_services s = sound_entity();
    s.handle_state = [](uint32_t h) -> uint32_t {
      sound_fake_entity* e = find(h);
      return e == nullptr ? sound_handle_gone : e->state;
    };
    s.handle_post = [](uint32_t h, uint32_t ev) {
      sound_fake_entity* e = with_interface(h);
      if (e == nullptr) return false;
      e->posts.push_back(ev);
      return true;
    };
    s.handle_rtpc = [](uint32_t h, uint32_t name, float v) {
      sound_fake_entity* e = with_interface(h);
      if (e == nullptr || e->state != sound_handle_ready) return false;
      e->rtpcs.push_back({name, v});
      return true;
    };
    s.handle_stop_all = [](uint32_t h) {
      sound_fake_entity* e = with_interface(h);
      if (e == nullptr) return false;
      ++e->stops;
      return true;
    };
    s.handle_link_modulator = [](uint32_t h, uint32_t link, bool add) {
      sound_fake_entity* e = with_interface(h);
      if (e == nullptr) return false;
      if (add) {
        e->links.push_back(link);
      } else {
        e->links.erase(std::remove(e->links.begin(), e->links.end(), link), e->links.end());
      }
      return true;
    };
    installed.emplace(sound_entity, s);
  }
  ~sound_fake_entities() {
    installed.reset();
    all().clear();
  }
  sound_fake_entity& add(uint32_t handle, uint32_t state = sound_handle_ready) {
    sound_fake_entity& e = all()[handle];
    e = sound_fake_entity{};
    e.state = state;
    return e;
  }
  sound_fake_entity& operator[](uint32_t handle) { return all()[handle]; }
};
