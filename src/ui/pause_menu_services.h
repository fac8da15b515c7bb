#pragma once
// What the pause menu's pages read from outside the menu: the profile
// service's answer the options page shows, and the flag byte the save panels
// test before they set it (the menu itself is ui/scrapbook and ui/pause).

#include <cstdint>

// The profile service's primary user (0 when user 0 is signed in, else -1).
int32_t profile_operation();

// The record a save panel shares with its page; its first byte is the flag.
struct save_panel_state {
  uint8_t flag;
};
// A save panel as far as the flag goes: its second field points at the
// shared record.
struct save_panel {
  void* first;
  save_panel_state* state;
};
inline uint8_t state_flag_get(const save_panel& panel) { return panel.state->flag; }
