#pragma once
// A headless pad script: pad 0's state on each frame of the player's
// controller, read from its text (tools/fixtures/scripts/pad_script_writer.h writes
// it):
//
//   ruvade pad script 1
//   # frames buttons left_x left_y right_x right_y left_trigger right_trigger
//   20 - 0 0 0 0 0 0
//   3 LB+A 0 0 0 0 0 0
//
// Each line past the first is a run of equal frames; '#' lines and empty
// lines are skipped. Buttons are the pad's names joined by '+', "-" for
// none: A B X Y LB RB LS RS START BACK UP DOWN LEFT RIGHT. Sticks are
// -32768..32767, triggers 0..255.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xinput/xinput.h"

struct pad_script_frame {
  uint16_t buttons;  // XInput button bits
  int16_t left_x;
  int16_t left_y;
  int16_t right_x;
  int16_t right_y;
  uint8_t left_trigger;
  uint8_t right_trigger;
};

// A script longer than this is refused (about five hours at 60 frames a
// second).
inline constexpr uint32_t pad_script_max_frames = 1u << 20;

// The frames of the script, frame 1 first. False for a text that is no pad
// script, with `error` naming the line and what is wrong; `out` is then
// empty.
bool pad_script_parse(const char* text, size_t size, std::vector<pad_script_frame>& out, std::string& error);

// The pad state a script frame shows (what the pad stand-in is given).
XINPUT_GAMEPAD pad_script_gamepad(const pad_script_frame& f);
