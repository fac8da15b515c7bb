#pragma once
// What the tests of the combat moves' camera, dilation and hint steps lend
// the fighters in place of the game: every request is written down.

#include <array>
#include <utility>
#include <vector>

#include "ai/combat/moves/move_camera.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/combat_state.h"
#include "core/base/service_table.h"
#include "entity/model/services/game_state.h"
#include "interfaces/time_interface.h"

namespace move_test {

// What the fighters asked of the game, in order.
struct game_record {
  struct animated_call {
    bool on;
    entity_handle focus;
    float blend;
    entity_handle source;
    uint32_t member;
    bool collide;
  };
  std::vector<animated_call> animated;
  std::vector<std::pair<const void*, bool>> freezes;
  std::vector<float> advances;
  std::vector<std::array<bool, 7>> hints;
  bool animated_on = false;
  entity*& hero = g_game_state.hero;  // the game's hero is the record's, stated by a test
  entity*& camera = g_game_state.current_camera;  // and so is the camera that renders
  time_interface* world_time = nullptr;
};
inline game_record*& recorded_game() {
  static game_record* r = nullptr;
  return r;
}

inline combat_hero_services recording_services() {
  combat_hero_services s = combat_hero();
  s.is_animated_camera_enabled = [] { return recorded_game()->animated_on; };
  s.set_animated_camera_enabled = [](bool on, entity_handle focus, float blend, entity_handle source, uint32_t member,
                                     bool collide) {
    recorded_game()->animated.push_back({on, focus, blend, source, member, collide});
    recorded_game()->animated_on = on;
  };
  s.set_camera_frozen = [](const void* who, bool frozen) { recorded_game()->freezes.emplace_back(who, frozen); };
  s.advance_camera = [](float dt) { recorded_game()->advances.push_back(dt); };
  s.set_attacker_move_hints = [](entity_base*, const bool* h) {
    std::array<bool, 7> a;
    for (int i = 0; i < 7; ++i) a[i] = h[i];
    recorded_game()->hints.push_back(a);
  };
  return s;
}

// The world's time interface is the record's.
inline ai_world_services recording_world_time() {
  ai_world_services s = ai_world();
  s.world_time_interface = [] { return recorded_game()->world_time; };
  return s;
}

// Installs the recording services into `record` while it lives, with no
// camera until a test names one; the game's record comes back as it was when
// they go.
class recording_camera_services {
 public:
  explicit recording_camera_services(game_record& record)
      : state_(g_game_state),
        install_(combat_hero, recording_services()),
        world_(ai_world, recording_world_time()) {
    recorded_game() = &record;
    record.camera = nullptr;
  }
  ~recording_camera_services() { recorded_game() = nullptr; }

 private:
  scoped_game_state state_;
  scoped_install<combat_hero_services> install_;
  scoped_install<ai_world_services> world_;
};

}  // namespace move_test
