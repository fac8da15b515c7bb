#include "entity/model/services/game_state.h"

#include "entity/model/entity.h"

constinit game_state_record g_game_state{};

// Only entities are ever made the hero, so the downcast is safe.
entity* game_hero_entity() { return static_cast<entity*>(game_hero()); }

const matrix4x4* game_camera_transform() {
  const entity_base* view = game_current_camera();
  return view != nullptr ? view->world_po.get() : nullptr;
}
