#include "audio/register_audio.h"

#include "audio/game_sound.h"
#include "audio/sound_engine_statics.h"
#include "audio/sound_resources.h"

void register_audio() {
  install_sound_resource_handlers();
  game_sound_init();
  sound_engine_statics_init();
}

void unregister_audio() {
  sound_engine_statics_term();
  game_sound_term();
}
