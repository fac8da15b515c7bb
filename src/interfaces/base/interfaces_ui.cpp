#include "interfaces/base/interfaces_ui.h"

#include "core/base/stub_log.h"

namespace {

constexpr interfaces_ui_services ui_defaults = [] {
  interfaces_ui_services s = answering_nothing<interfaces_ui_services>();
  // A missing glyph reads as one: no length, no play position.
  s.get_game_button_anim_fraction = [](int32_t) { return -1.0f; };
  s.get_game_button_anim_length = [](int32_t) { return -1.0f; };
  s.show_timed_glyph = [](uint32_t, float) { return int32_t{-1}; };
  s.health_ring_update = [](entity_base*, int32_t, int32_t, int32_t) {};
  s.text_create = [](int32_t, float) -> IGO3DText* {
    stub_call("IGO3DText::IGO3DText");
    return nullptr;
  };
  s.global_handler = []() -> uint32_t {
    stub_call("ui_root_object::global_handler");
    return 0;
  };
  return s;
}();

}  // namespace

constinit service_table<interfaces_ui_services> interfaces_ui{ui_defaults};
// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared interfaces_ui_global_handler_declared{
    interfaces_ui, "global_handler", "the UI root has no global handler"};
