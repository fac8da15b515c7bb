// Two of the records the player interface embeds, with the resets its
// set-up after loading applies to them.
//
// TODO(hero): which step of the player interface's set-up after loading
// calls these resets, and what the fields not named here by role mean, are
// not known; nothing calls them.
#pragma once

#include <cstdint>

struct player_interface_toggle_record {
  float factor;
  uint32_t word;
  uint8_t flag_0;  // what the three flags mean is not known
  uint8_t flag_1;
  uint8_t flag_2;
  uint8_t pad_;

  // factor 1, word 0, the first flag off and the other two on.
  void reset();
};
static_assert(sizeof(player_interface_toggle_record) == 12);

struct player_interface_timer_record {
  float running;
  float limit;
  float value;
  uint32_t word;
  uint8_t flag_0;  // what the three flags mean is not known
  uint8_t flag_1;
  uint8_t flag_2;
  uint8_t pad_;

  // The limit becomes 10 and the running value what the old limit left of
  // it (10 - old limit); everything else is cleared.
  void reset();
};
static_assert(sizeof(player_interface_timer_record) == 20);
