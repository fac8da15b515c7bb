#include "entity/model/services/game_context.h"

#include "entity/model/entity.h"

constinit service_table<game_context_services> game_context{answering_nothing<game_context_services>()};

// Only entities are ever made the hero, so the downcast is safe.
entity* game_hero_entity() { return static_cast<entity*>(game_context().hero()); }

const matrix4x4* game_camera_transform() {
  const entity_base* view = game_context().camera();
  return view != nullptr ? view->world_po.get() : nullptr;
}
