/*
 * Pairs the sound library's init and term functions into one ordered list for process start-up.
 */
#include "audio/register_audio.h"
#include "core/base/start_steps.h"
#include "resources/handlers/resource_handler_step.h"

#include "audio/game_sound.h"
#include "audio/sound_engine_statics.h"
#include "audio/sound_resources.h"

namespace {
// Stopping runs bottom up, so the engine statics' term runs before game_sound_term stops the kit.
const start_step audio_steps[] = {
    handler_step<install_sound_resource_handlers>("sound resource handlers"),
    step<game_sound_init, game_sound_term>("game sound"),
    step<sound_engine_statics_init, sound_engine_statics_term>("sound engine statics"),
};
}  // namespace

const start_list audio_start = make_start_list("audio", audio_steps);
