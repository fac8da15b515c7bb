/*
 * Answers the mission UI's prompt calls with the agility gauge, which each handler looks up afresh
 * from the UI root. Without a gauge the questions answer false and the commands do nothing. Two
 * flags the gauge does not hold are kept in g_prompt: giving a prompt or the crossed look sets
 * them, and hiding clears both.
 */
#include "ui/toa_prompt_link.h"

#include "ui/hud/gauges/agility_gauge.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "world/missions/cutscenes/toa_cutscene.h"

namespace {

// What the gauge itself does not keep of a prompt.
struct toa_prompt_state {
  bool glyph = false;      // a prompt's glyph was given since the last hide
  bool no_prompt = false;  // the crossed look instead of a prompt
};
// Shared by all the handlers and separate from the gauge, so it has to be cleared when the prompt
// in hand is dropped.
toa_prompt_state g_prompt;

IGO3DAgilityTest* gauge() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->agility_test : nullptr;
}

// A lit hotspot still glowing is the success display.
bool success_glowing(const IGO3DAgilityTest* g) {
  return g->hotspot != nullptr && g->hotspot->lit != 0 && g->hotspot->glow_time < IGO3DAgilityHotspot::glow_seconds;
}

bool widget_ready() {
  const IGO3DAgilityTest* g = gauge();
  return g != nullptr && !success_glowing(g);
}

bool widget_showing() {
  const IGO3DAgilityTest* g = gauge();
  return g != nullptr && g->shown != 0;
}

bool widget_shows_prompt() {
  const IGO3DAgilityTest* g = gauge();
  // Being shown is not enough, since the gauge may be up with the crossed look or without a glyph
  // given since the last hide.
  return g != nullptr && g->shown != 0 && g_prompt.glyph && !g_prompt.no_prompt;
}

bool widget_in_no_prompt_state() { return gauge() != nullptr && g_prompt.no_prompt; }

// The glyph of the prompt's button, the sweep restarted from its top.
void widget_show_prompt(uint32_t glyph) {
  IGO3DAgilityTest* g = gauge();
  if (g == nullptr) return;
  g->SetButtonGlyph(static_cast<int32_t>(glyph));
  // Turning it off first makes the next call a fresh start even when the gauge is already up.
  g->SetShown(false);
  g->SetShown(true);
  g_prompt.glyph = true;
  g_prompt.no_prompt = false;
}

void widget_set_time_per_prompt(float seconds) {
  if (IGO3DAgilityTest* g = gauge()) g->SetPeriod(seconds);
}

void widget_set_prompt_to_end(bool prompt_to_end) {
  if (IGO3DAgilityTest* g = gauge()) g->looping = prompt_to_end ? 1 : 0;
}

void widget_no_prompt_state() {
  IGO3DAgilityTest* g = gauge();
  if (g == nullptr) return;
  g->SetCrossed(true);
  // The glyph flag stays set, which is why widget_shows_prompt tests both.
  g_prompt.no_prompt = true;
}

void widget_hide() {
  IGO3DAgilityTest* g = gauge();
  if (g == nullptr) return;
  g->SetShown(false);
  g_prompt = toa_prompt_state{};
}

void widget_success() {
  if (IGO3DAgilityTest* g = gauge()) g->LightHotspot();
}

}  // namespace

void toa_prompt_answers(mission_ui_services& s) {
  s.has_prompt_widget = [] { return gauge() != nullptr; };
  s.widget_ready = widget_ready;
  s.widget_showing = widget_showing;
  s.widget_shows_prompt = widget_shows_prompt;
  s.widget_in_no_prompt_state = widget_in_no_prompt_state;
  s.widget_show_prompt = widget_show_prompt;
  s.widget_set_time_per_prompt = widget_set_time_per_prompt;
  s.widget_set_prompt_to_end = widget_set_prompt_to_end;
  s.widget_no_prompt_state = widget_no_prompt_state;
  s.widget_hide = widget_hide;
  s.widget_success = widget_success;
}

// Clears the flags only; unlike widget_hide it leaves the gauge as it is.
void toa_prompt_forget() { g_prompt = toa_prompt_state{}; }
