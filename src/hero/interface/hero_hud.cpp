#include "hero/interface/hero_hud.h"

#include <cstdio>
#include <string>

#include "core/base/stub_log.h"

namespace {

void trace_hud(const char* name, uint32_t a, int32_t b, bool with_b) {
  if (!frame_trace_on()) return;
  char args[32];
  if (with_b)
    std::snprintf(args, sizeof args, "%u %d", a, b);
  else
    std::snprintf(args, sizeof args, "%u", a);
  stub_call(name, std::string(args));
}

constexpr hero_hud_services hud_defaults = [] {
  hero_hud_services s = answering_nothing<hero_hud_services>();
  s.show_move_start = [](uint32_t name_hash) {
    trace_hud("IGO3DComboMoveTrackerWidget::ShowMoveStart", name_hash, 0, false);
  };
  s.show_move = [](uint32_t name_hash, int32_t points) {
    trace_hud("IGO3DComboMoveTrackerWidget::ShowMove", name_hash, points, true);
  };
  s.show_combo_end = [](int32_t count, int32_t bonus) {
    trace_hud("IGO3DComboMoveTrackerWidget::ShowComboEnd", static_cast<uint32_t>(count), bonus, true);
  };
  // Until the front end installs its EnterSenses and ExitSenses, the calls
  // are only recorded.
  s.hud_senses_start = [](entity_base*, bool with_sound) {
    stub_call("UIFrontEnd::EnterSenses", with_sound ? "1" : "0");
  };
  s.hud_senses_end = [](entity_base*, bool with_sound) {
    stub_call("UIFrontEnd::ExitSenses", with_sound ? "1" : "0");
  };
  return s;
}();

}  // namespace

constinit service_table<hero_hud_services> hero_hud{hud_defaults};
