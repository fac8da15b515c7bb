#include "render/city/world_render_update.h"

#include "core/base/stub_log.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"

constinit service_table<world_interface_services> world_interface_managers{
    answering_nothing<world_interface_services>()};
// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared world_interface_managers_entity_effects_declared{
    world_interface_managers, "entity_effects", "entity effects have no manager frame"};
const service_default_declared world_interface_managers_vehicle_interfaces_declared{
    world_interface_managers, "vehicle_interfaces", "vehicle interfaces have no manager frame"};

// The world frame advances the beam list in its render-data step, after the
// scene animations; a second advance here would move every beam twice.
const service_default_declared world_interface_beams_declared{world_interface_managers, "beams",
                                                              "the world frame advances the beam list"};
// A thrown-weapon interface flies nothing itself: the grenades it launches
// fly in the grenade update, so its manager has no frame work.
const service_default_declared world_interface_thrown_declared{
    world_interface_managers, "thrown_weapons", "thrown weapons fly as grenades, updated with the grenades"};

namespace {

// The collision requests one frame serves; the rest wait for later frames.
constexpr uint32_t collision_requests_per_frame = 4;

}  // namespace

void world_interface_frame_step(float dt) {
  frame_trace("world_interface_frame_step", dt);
  const world_interface_services& m = world_interface_managers();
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
