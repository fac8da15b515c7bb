/*
 * Holds the one game record and answers questions about it by reading its fields at each call, so
 * nothing is cached. The frame count and camera transform go through a pointer, whose null case
 * gives 0 or null.
 */
#include "entity/model/services/game_state.h"

#include "entity/model/entity.h"

constinit game_state_record g_game_state{};

entity_base* game_hero() { return g_game_state.hero; }
entity_base* game_current_camera() { return g_game_state.current_camera; }
bool game_paused() { return g_game_state.paused; }
const world_clock* game_clock() { return g_game_state.clock; }
uint32_t game_frame() { return g_game_state.frame_count != nullptr ? *g_game_state.frame_count : 0; }

// Only entities are ever made the hero, so the downcast is safe.
entity* game_hero_entity() { return static_cast<entity*>(game_hero()); }

const matrix4x4* game_camera_transform() {
  const entity_base* view = game_current_camera();
  return view != nullptr ? view->world_po.get() : nullptr;
}
