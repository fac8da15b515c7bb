#include "app/entity_links/entity_draw_link.h"

#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "render/entity_draw/entity_draw_services.h"
#include "render/materials/environment_boxes.h"
#include "ui/front_end.h"
#include "ui/hud/hud_senses.h"

void install_entity_draw_game_services() {
  entity_draw_services s = {};
  s.environment_at_point = [](const vector3d& p, bool* indoor) -> void* { return environment_record_for_draw(p, indoor); };
  s.environment_in_region = [](region* r, const vector3d& p) -> void* { return environment_record_at(r, p); };
  s.environment_global = []() -> void* { return environment_apply_global(); };
  // While the zoom map covers the world the renderer leaves out what it hides.
  s.zoom_map_showing = [] { return ui_zoom_map_is_open(); };
  // The sense view's glow: the UI root's records and the team colours.
  s.highlight_color = &quell_sense_highlight_color;
  entity_draw.install(s);
}

void remove_entity_draw_game_services() {
  entity_draw.reset();
}
