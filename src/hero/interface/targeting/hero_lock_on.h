#pragma once
// The numbers of the hero's lock-on (the focus command, the second stick's
// target switching, the combat branch buffer and the grab target). The
// operations are the hero interface's (hero/player/quellan_dvx_player_interface.h,
// "lock-on steps"), with their bodies in hero_lock_on.cpp.

#include <cstdint>

// A focus press released within this time is a tap; held past it, it keeps
// the target timer running.
inline constexpr float hero_focus_tap_time = 0.25f;
// Holding the focus command past this time makes the long pick, once.
inline constexpr float hero_focus_long_hold = 1.0f;
// The second stick counts as pushed above this magnitude.
inline constexpr float hero_stick_threshold = 0.0001f;
// The second switch comes this long after the first, the later ones at the
// repeat time.
inline constexpr float hero_flick_first_time = 0.3f;
inline constexpr float hero_flick_repeat_time = 0.15f;
// With the keyboard and mouse a switch needs one of the two axes past this.
inline constexpr float hero_mouse_flick_threshold = 0.425f;
// A combat branch press pushed further than this is not buffered; a
// buffered press stays for the buffer time.
inline constexpr float hero_branch_press_limit = 0.5f;
inline constexpr float hero_branch_buffer_time = 0.5f;
// The grab target is forgotten past this grab time.
inline constexpr float hero_grab_time_limit = 5.0f;

// The buffered code of a combat branch command: X 0, Y 1, B 2, A 3; -1 for
// any other command.
int32_t hero_branch_code(int32_t command);
