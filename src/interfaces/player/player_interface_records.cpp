/*
 * Puts two small records back to fixed starting values.
 */
#include "interfaces/player/player_interface_records.h"

void player_interface_toggle_record::reset() {
  factor = 1.0f;
  word = 0;
  flag_0 = 0;
  flag_1 = 1;
  flag_2 = 1;
}

void player_interface_timer_record::reset() {
  constexpr float full_limit = 10.0f;
  // Must read the old limit before it is overwritten: 4 gives 6.
  running = (full_limit - limit) + 0.0f;
  limit = full_limit;
  flag_0 = 0;
  flag_1 = 0;
  flag_2 = 0;
  value = 0.0f;
  word = 0;
}
