#include "ui/root/ui_members.h"

#include <string>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "ui/root/ui_names.h"

IGO3DLoadingScreen::IGO3DLoadingScreen() : IGO3DWidget(ui_names().ui_loadingscreen.value) { SetVisible(false); }

void IGO3DLoadingScreen::BlackscreenOn(float fade, bool manual, int8_t hold_flag, bool silent, bool no_hero_hold,
                                       float time_out_seconds) {
  stub_call("IGO3DLoadingScreen::BlackscreenOn", stub_arg(fade) + " " + std::to_string(manual ? 1 : 0) + " " +
                                                     std::to_string(hold_flag) + " " + std::to_string(silent ? 1 : 0) +
                                                     " " + std::to_string(no_hero_hold ? 1 : 0) + " " +
                                                     stub_arg(time_out_seconds));
  SetVisible(true);
  hold = hold_flag != 0 ? 1 : 0;
  muted = silent ? 1 : 0;
  fading_in = fade > 0.0f ? 1 : 0;
  fade_time = fade;
  fade_elapsed = 0.0f;
  time_out = time_out_seconds;
}

void IGO3DLoadingScreen::HideNow() {
  stub_call("IGO3DLoadingScreen::HideNow");
  fading_in = 0;
  SetAlpha(0.0f);
  SetVisible(false);
}

IGO3DLetterbox::IGO3DLetterbox() : IGO3DWidget(0) {}

void IGO3DLetterbox::Set(float seconds, float wanted) {
  stub_call("IGO3DLetterbox::Set", stub_arg(seconds) + " " + stub_arg(wanted));
  time = seconds;
  elapsed = 0.0f;
  target = wanted;
}
