/*
 * Gives entity drawing its hero and the visibility pass its walk over a region's entities, through
 * two service tables installed and reset together.
 */
#include "app/entity_draw_link.h"

#include "app/world.h"
#include "entity/model/entity.h"
#include "render/entity_draw/entity_draw_services.h"
#include "render/world/visibility_pass.h"
#include "world/streaming/region.h"

void install_entity_draw_game_services() {
  entity_draw_services s = {};
  s.hero = []() -> entity_base* { return g_world != nullptr ? g_world->hero : nullptr; };
  entity_draw.install(s);

  render_visibility_services v = {};
  v.visit_region_entities = [](region* r, void (*visit)(entity*, void*), void* context) {
    // The lock is held for the whole loop, so visit runs with it taken.
    recursive_lock_guard guard(&r->lock);
    for (entity* e : r->entities) visit(e, context);
  };
  render_visibility.install(v);
}

void remove_entity_draw_game_services() {
  entity_draw.reset();
  render_visibility.reset();
}
