/*
 * Each call hands its name and the sound flag, as "1" or "0", to stub_call.
 */
#include "ui/hud_senses.h"

#include "core/base/stub_log.h"

void hud_senses_start(bool with_sound) { stub_call("hud_senses_start", with_sound ? "1" : "0"); }
void hud_senses_end(bool with_sound) { stub_call("hud_senses_end", with_sound ? "1" : "0"); }
