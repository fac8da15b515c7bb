#pragma once
// Statics of the wrapper over the sound engine, set up by the app and
// released with the other managers.
//
// TODO(audio): what the wrapper keeps is not known; its set-up and release
// only record their calls.
void sound_engine_statics_init();
void sound_engine_statics_term();
