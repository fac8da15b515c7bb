#include "interfaces/player/face_button_system.h"

namespace {

constexpr face_button_system_services defaults = [] {
  face_button_system_services s = answering_nothing<face_button_system_services>();
  // A missing glyph reads as one: no length, no play position.
  s.get_game_button_anim_fraction = [](int32_t) { return -1.0f; };
  s.get_game_button_anim_length = [](int32_t) { return -1.0f; };
  return s;
}();

}  // namespace

constinit service_table<face_button_system_services> face_button_system{defaults};
