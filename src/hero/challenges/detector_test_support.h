#pragma once
// Test rig of the button pattern detectors: scripted pad input on the
// slots the detectors' axes and controls read, and a trace of the progress
// over a stream of frames ('+' raised, '-' lowered, '.' unchanged).

#include <string>
#include <vector>

#include "hero/challenges/controller_button_pattern_detector.h"
#include "hero/player_interface/game_control_test_support.h"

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
