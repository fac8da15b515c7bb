#include "render/city/world_render_update.h"

#include "core/base/stub_log.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "render/render_game_services.h"

namespace {

// The collision requests one frame serves; the rest wait for later frames.
constexpr uint32_t collision_requests_per_frame = 4;

}  // namespace

void world_interface_frame_step(float dt) {
  frame_trace("world_interface_frame_step", dt);
  const render_game_services& m = render_game();
  m.run_collision_requests(collision_requests_per_frame);
  m.weapons(dt);
  m.beam_pools(dt);
  m.guns(dt);
  m.grenades(dt);
  m.entity_effects(dt);
  m.thrown_weapons(dt);
  m.vehicle_interfaces(dt);
  m.beams(dt);
  m.fx_caches(dt);
}

void moved_entities_render_update(world* w, float dt) {
  frame_trace("moved_entities_render_update", dt);
  const uint32_t moved = moved_entity_list_count();
  for (uint32_t i = 0; i < moved; ++i) {
    keld_base* object = entity_from_handle(moved_entity_list[i]);
    if (object == nullptr || !object->is_entity()) continue;
    auto* e = static_cast<entity*>(object);
    // The sphere in its first region follows the entity's visual bounds.
    if (e->is_collidable() && e->region_count != 0) e->file_in_dynamic_collision(e->regions[0]);
  }
}
