#pragma once
// Test rig of the button pattern detectors: scripted pad input on the
// slots the detectors' axes and controls read, and a trace of the progress
// over a stream of frames ('+' raised, '-' lowered, '.' unchanged).

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "interfaces/player/face_button_system.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "interfaces/player/player_interface.h"

struct pad_frame {
  float x = 0.0f, y = 0.0f;  // left stick, y grows downward
  std::vector<uint32_t> pressed = {};  // slots down this frame (up the next)
  float rx = 0.0f, ry = 0.0f;          // right stick
};

// Frames named by letters: c centre, u d l r the four sectors, and pressed
// slots given separately.
inline pad_frame stick_at(char where) {
  switch (where) {
    case 'u': return {0.0f, -1.0f};
    case 'd': return {0.0f, 1.0f};
    case 'l': return {-1.0f, 0.0f};
    case 'r': return {1.0f, 0.0f};
    default: return {};
  }
}

struct detector_rig {
  scripted_input input;
  std::vector<uint32_t> down;

  void apply(const pad_frame& f) {
    for (uint32_t slot : down) input.set(slot, 0.0f);
    down.clear();
    input.set(26, f.x);
    input.set(25, f.y);
    input.set(28, f.rx);
    input.set(27, f.ry);
    for (uint32_t slot : f.pressed) {
      input.set(slot, 1.0f);
      down.push_back(slot);
    }
  }
  std::string run(controller_button_pattern_detector& d, const std::vector<pad_frame>& frames, float dt) {
    std::string trace;
    for (const pad_frame& f : frames) {
      apply(f);
      const float before = d.get_progress();
      d.update(dt);
      const float after = d.get_progress();
      trace += after > before ? '+' : after < before ? '-' : '.';
    }
    return trace;
  }
  // Two strings of sectors, the left stick's and the right stick's.
  std::string run_pairs(controller_button_pattern_detector& d, const std::string& left, const std::string& right,
                        float dt) {
    std::vector<pad_frame> frames;
    for (size_t i = 0; i < left.size(); ++i) {
      pad_frame f = stick_at(left[i]);
      const pad_frame r = stick_at(right[i]);
      f.rx = r.x;
      f.ry = r.y;
      frames.push_back(f);
    }
    return run(d, frames, dt);
  }
  std::string run_sticks(controller_button_pattern_detector& d, const std::string& sectors, float dt) {
    std::vector<pad_frame> frames;
    for (char c : sectors) frames.push_back(stick_at(c));
    return run(d, frames, dt);
  }
};

// A face-button system for the prompt tests: glyphs by id with what the
// detectors set on them, and the calls in order ("show 9", "play 1 5 loop",
// "remove 1", "remove all", ...). Animations last one second and end only
// when a test says so.
struct fake_face_buttons {
  struct glyph {
    int32_t type = -1;
    int32_t anim = -1;
    bool playing = false;
    float x = 0, y = 0, scale = 0, speed = 0, fraction = -1, time = -1;
  };
  static inline std::map<int32_t, glyph> glyphs;
  static inline std::vector<std::string> calls;
  static inline int32_t next_id = 1;

  scoped_install<interfaces_ui_services> install{interfaces_ui, services()};

  fake_face_buttons() {
    glyphs.clear();
    calls.clear();
    next_id = 1;
  }
  // The calls so far, joined by "; ", and forgotten.
  static std::string take_calls() {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : "; ") + c;
    calls.clear();
    return out;
  }
  static void log(const char* format, int32_t a, int32_t b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    calls.push_back(text);
  }
  static interfaces_ui_services services() {
    interfaces_ui_services s = interfaces_ui();
    s.face_buttons_exist = [] { return true; };
    s.show_game_button = [](int32_t type, float, float) {
      const int32_t id = next_id++;
      glyphs[id].type = type;
      log("show %d", type);
      return id;
    };
    s.remove_game_button = [](int32_t id) {
      glyphs.erase(id);
      log("remove %d", id);
    };
    s.remove_all_game_buttons = [] {
      glyphs.clear();
      calls.push_back("remove all");
    };
    s.is_game_button_shown = [](int32_t id) { return glyphs.count(id) != 0; };
    s.set_game_button_pos = [](int32_t id, float x, float y) {
      if (glyphs.count(id)) glyphs[id].x = x, glyphs[id].y = y;
    };
    s.set_game_button_scale = [](int32_t id, float v) {
      if (glyphs.count(id)) glyphs[id].scale = v;
    };
    s.set_game_button_anim_speed = [](int32_t id, float v) {
      if (glyphs.count(id)) glyphs[id].speed = v;
    };
    s.set_game_button_anim_fraction = [](int32_t id, float v) {
      if (glyphs.count(id)) glyphs[id].fraction = v;
    };
    s.get_game_button_anim_fraction = [](int32_t id) { return glyphs.count(id) ? glyphs[id].fraction : -1.0f; };
    s.set_game_button_anim_time = [](int32_t id, float v) {
      if (glyphs.count(id)) glyphs[id].time = v;
    };
    s.get_game_button_anim_length = [](int32_t id) { return glyphs.count(id) ? 1.0f : -1.0f; };
    s.is_game_button_anim_playing = [](int32_t id) { return glyphs.count(id) != 0 && glyphs[id].playing; };
    s.play_game_button_anim = [](int32_t id, int32_t anim, bool loop, int32_t) {
      if (!glyphs.count(id)) return;
      glyphs[id].anim = anim;
      glyphs[id].playing = true;
      log(loop ? "play %d %d loop" : "play %d %d", id, anim);
    };
    return s;
  }
};

// An owner whose hero commands the detectors follow: interact (71) on slot
// 7, strength left (82) on slot 2, right (83) on slot 3, main (84) on slot 1
// with a press delay, quit (85) on slot 4; and its 25 raw controls, one per
// control id.
struct detector_owner {
  player_interface pi;
  game_control commands[player_logical_controls];
  game_control raw[player_base_controls];
  game_control inputs[5];

  detector_owner() {
    for (auto& c : commands) c.clear();
    for (uint32_t id = 0; id < player_base_controls; ++id) {
      raw[id].clear();
      raw[id].set_source(id);
    }
    const uint32_t command[5] = {71, 82, 83, 84, 85};
    const uint32_t slot[5] = {7, 2, 3, 1, 4};
    for (int i = 0; i < 5; ++i) {
      inputs[i].clear();
      inputs[i].set_source(slot[i]);
      commands[command[i]].share_child_a(&inputs[i]);
    }
    commands[84].press_delay = 0.05f;
    pi.logical_controls = commands;
    pi.base_controls = raw;
  }
  ~detector_owner() {
    for (auto& c : commands) c.release_children();
    pi.logical_controls = nullptr;
    pi.base_controls = nullptr;
  }
  detector_owner(const detector_owner&) = delete;
  detector_owner& operator=(const detector_owner&) = delete;
};
