/*
 * The kit is reset and the index made current before game_sound_init runs; the index is detached
 * only after game_sound_term.
 */
#include "audio/sound_test_support.h"

#include "audio/game_sound.h"
#include "common/call_log.h"
#include "wwise/wwise_control.h"

void sound_test_start(const sound_test_index& index) {
  wwise_control_reset();
  index.make_current();
  game_sound_init();
  platform::call_log_clear();
}

void sound_test_stop() {
  game_sound_term();
  sound_index_set_current_for_test(nullptr);
  wwise_control_hold_callbacks(false);
  wwise_control_reset();
}
