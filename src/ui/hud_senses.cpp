#include "ui/hud_senses.h"

#include "core/base/stub_log.h"

void hud_senses_start(bool with_shockwave) { stub_call("hud_senses_start", with_shockwave ? "1" : "0"); }
