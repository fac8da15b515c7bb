/*
 * Supplies the answers the hero gets from the HUD until the user interface installs its own table.
 * The defaults start as a table that answers nothing, and the entries worth seeing in a trace are
 * then replaced by ones that record the call. Those with a result return null, false or 0, so
 * callers must cope with having no tracker at all times.
 */
#include "hero/interface/hero_hud.h"

#include <cstdio>
#include <string>

#include "core/base/stub_log.h"

namespace {

// Leaves before any formatting when the trace is off. The longest text, ten digits, a space and
// eleven characters, fits the 32 bytes with its terminator.
void trace_hud(const char* name, uint32_t a, int32_t b, bool with_b) {
  if (!frame_trace_on()) return;
  char args[32];
  if (with_b)
    std::snprintf(args, sizeof args, "%u %d", a, b);
  else
    std::snprintf(args, sizeof args, "%u", a);
  stub_call(name, std::string(args));
}

// Built at compile time by a lambda called on the spot; entries not replaced here keep the plain
// empty answer.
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
  // Without the UI's trackers there is no tracker and no level.
  s.find_tracker = [](entity_handle) -> entity_tracker* {
    stub_call("entity_tracker_find");
    return nullptr;
  };
  s.get_or_create_tracker = [](entity_handle, int32_t) -> entity_tracker* {
    stub_call("entity_tracker_get_or_create");
    return nullptr;
  };
  s.set_tracker_targeting = [](entity_tracker*, bool) { stub_call("entity_tracker::set_targeting"); };
  s.is_valid_tracker_target = [](entity_tracker*) {
    stub_call("entity_tracker_is_valid_target");
    return false;
  };
  // Leaves the output untouched, so the caller must test the result before reading the position.
  s.tracker_position = [](entity_tracker*, vector3d*) {
    stub_call("entity_tracker::position");
    return false;
  };
  s.combat_level = [] {
    stub_call("entity_tracker_combat_level");
    return 0;
  };
  s.pick_tracker = [](entity_tracker*, int32_t, bool) -> entity_tracker* {
    frame_trace("entity_tracker_pick");
    return nullptr;
  };
  s.pick_tracker_by_direction = [](entity_tracker*, const vector3d&, const vector3d&, const vector3d&,
                                   const vector3d&, const vector3d&) -> entity_tracker* {
    frame_trace("entity_tracker_pick_by_direction");
    return nullptr;
  };
  s.tracker_entity = [](entity_tracker*) -> entity_handle {
    frame_trace("entity_tracker::entity");
    return 0;
  };
  // Neither axis is written when the answer is false.
  s.keyboard_mouse_axes = [](float*, float*) {
    frame_trace("input_mgr::current_device");
    return false;
  };
  s.note_target = [](entity_handle, int32_t) { stub_call("entity_tracker_note_target"); };
  s.dialog_free = [] {
    frame_trace("UIFrontEnd::dialog_free");
    return false;
  };
  return s;
}();

}  // namespace

// Initialised at compile time, so code running during static initialisation already finds the
// defaults.
constinit service_table<hero_hud_services> hero_hud{hud_defaults};
