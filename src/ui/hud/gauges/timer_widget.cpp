/*
 * Advances the timer's `time` once per update and turns it into clock text. Update scales the
 * frame time, moves `time` down or up and, in display mode 0, passes it to SetTime, which formats
 * it with timer_time_text and hands the string to the text object. Visibility gates both steps,
 * though run_when_hidden lets the time move while nothing is shown. The text is allocated without
 * throwing, so the methods that use it test it for null.
 */
#include "ui/hud/gauges/timer_widget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "interfaces/time_interface.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/hud/hud_draw.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"
#include "entity/model/services/game_state.h"

namespace {

// Truncated towards zero and kept a digit.
int32_t digit_of(float a) {
  // NaN fails a > 0 too, so it gives 0 here and does not reach the integer cast.
  if (!(a > 0.0f)) return 0;
  return std::min(static_cast<int32_t>(a), 9);
}

void append_number(mString& to, int64_t n) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n));
  to += buffer;
}

const char* separator() {
  // No table, a table too short for the index, or a null entry all give an empty separator; 75.25
  // then reads 1:152.
  const localized_string_table* table = global_text_table();
  const char* text = table != nullptr && static_cast<uint32_t>(IGO3DTimerWidget::separator_text) < table->size()
                         ? table->get_string_by_index(IGO3DTimerWidget::separator_text)
                         : nullptr;
  return text != nullptr ? text : "";
}

}  // namespace

mString timer_time_text(float t, bool h, bool k, const char* sep) {
  // A time that is not a number, or below 0, shows as 0.
  if (!(t > 0.0f)) t = 0.0f;
  const float minutes = std::floor(t / 60.0f);
  mString out;
  // An infinite time has infinite minutes and prints 0. The cap of 1e15 keeps a finite value
  // within int64_t for the cast.
  append_number(out, std::isfinite(minutes) ? static_cast<int64_t>(std::min(minutes, 1e15f)) : 0);
  out += ":";
  // The remainder is held in units of the next digit. For 75.25, 15.25 / 10 is 1.525: digit 1,
  // then 0.525 * 10 gives 5, then 0.25 * 10 gives 2.
  float a = (t - 60.0f * minutes) / 10.0f;
  int32_t d = digit_of(a);
  append_number(out, d);
  a = (a - static_cast<float>(d)) * 10.0f;
  d = digit_of(a);
  append_number(out, d);
  out += sep != nullptr ? sep : "";
  a = (a - static_cast<float>(d)) * 10.0f;
  d = digit_of(a);
  append_number(out, d);
  if (h || k) {
    a = (a - static_cast<float>(d)) * 10.0f;
    d = digit_of(a);
    append_number(out, d);
    if (k) append_number(out, digit_of((a - static_cast<float>(d)) * 10.0f));
  }
  return out;
}

IGO3DTimerWidget::IGO3DTimerWidget()
    : IGO3DWidget(compute_string_hash("ingame_timer")),
      text(new (std::nothrow) IGO3DText(compute_string_hash("ingame_timer_text"))) {
  // Inside the constructor this virtual call reaches this class's version, also when a derived
  // object is being built.
  SetTimerVisible(false, false, 0);
}

IGO3DTimerWidget::~IGO3DTimerWidget() {
  hud_delete_owned_text(*this, text);
}

void IGO3DTimerWidget::SetTime(float seconds, bool h, bool k) {
  if (text != nullptr) text->SetText(timer_time_text(seconds, h, k, separator()));
}

void IGO3DTimerWidget::SetTextColour(uint32_t argb) {
  if (text != nullptr) text->SetColorPacked(argb);
}

void IGO3DTimerWidget::SetTimerVisible(bool visible, bool corner_form, int32_t mode) {
  display_mode = mode;
  if (visible == IsVisible()) return;
  corner = corner_form ? 1 : 0;
  // The base version is named outright: this class's own SetVisible leads back here and would
  // recurse without end.
  IGO3DWidget::SetVisible(visible);
}

float IGO3DTimerWidget::GameTimeScale() {
  entity_base* hero = game_hero();
  if (hero != nullptr) {
    if (generic_interface* t = entity_get_interface(hero, interface_type_time))
      return static_cast<time_interface*>(t)->get_frame_delta();
  }
  // Without a hero, or with one that keeps no time of its own, the clock
  // runs at the world's whole scale: all five factors, never below 0.01.
  return time_interface_world_factor(false);
}

bool IGO3DTimerWidget::HeroHoldsClock() {
  entity_base* hero = game_hero();
  return hero != nullptr && ((hero->flags & entity_base::flag_in_limbo) != 0 || hero->get_primary_region() == nullptr);
}

void IGO3DTimerWidget::Update(float dt) {
  if (!IsVisible() && !run_when_hidden) return;
  const float step = GameTimeScale() * dt * speed;
  if (running && !HeroHoldsClock() && !game_paused()) {
    if (counting_down) {
      // At 0 the clock stays and runs on; it is not halted.
      time -= step;
      if (time < 0.0f) time = 0.0f;
    } else {
      time += step;
      if (time >= count_up_limit) {
        // A time of 600 or more is put back just below 10:00. `running` stays set, so later
        // updates still add their step.
        time = count_up_halt;
        halted = 1;
      }
    }
  }
  if (!IsVisible()) return;
  // Counts in unscaled frame time, and also during a pause.
  if (flash_time > 0.0f) flash_time -= dt;
  if (display_mode == 0) SetTime(time, hundredths != 0, thousandths != 0);
}

void IGO3DTimerWidget::Draw() {
  if (IsVisible() && fade_shown && !game_paused()) Render3D();
}

void IGO3DTimerWidget::BindAssets() {
  assets_bound = 1;
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_ingame_timer"));
  assets_bound = 1;
  if (text != nullptr) AttachTextToMarker(text, compute_string_hash("TIMER FIELD 01"));
}
