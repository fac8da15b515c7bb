#include "world/lights/world_light_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "entity/model/entity_names.h"
#include "entity/searches/entity_query.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/city/render_data/frame_render_data.h"
#include "world/lights/light_source.h"
#include "world/lights/qn3light_container.h"
#include "world/streaming/regions/region.h"

namespace {

// pi / 180 cut to six figures: four float steps above radians_per_degree.
// The angles here are worked with this value, so it stays as it is.
constexpr float degrees_to_radians = 0.0174533f;
constexpr uint32_t directional_light_flags = ngl_light_link_to_context;

// Made on first use, as the pass first needs them.
point_light_list* pending_points = nullptr;
spot_light_list* pending_spots = nullptr;

void ensure_pending() {
  if (pending_points == nullptr) pending_points = new point_light_list{};
  if (pending_spots == nullptr) pending_spots = new spot_light_list{};
}

void flush_pending() {
  ensure_pending();
  if (g_light_manager != nullptr) {
    g_light_manager->take_point_lights(*pending_points);
    g_light_manager->take_spot_lights(*pending_spots);
  } else {
    // Nothing to hand them to: they would only pile up.
    light_manager::free_lights(*pending_points);
    light_manager::free_lights(*pending_spots);
  }
}

// Row `row` of the entity's world transform (identity without one).
vector3d transform_row(const entity_base* e, int row) {
  if (e->world_po != nullptr) {
    const float* r = e->world_po->m[row];
    return vector3d(r[0], r[1], r[2]);
  }
  return vector3d(row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f);
}

bool already_met(entity* e, uint32_t slot) { return e->visited_stamps[slot] == entity_query_slot_stamp(slot); }

// True when the light was handled (and so takes the query's stamp).
bool handle_light(light_source* light, const region* entry_region, const region* view_region) {
  const light_properties& p = *light->properties;
  vector3d position;
  light->get_abs_position(position);
  const vector4 colour(p.color[0], p.color[1], p.color[2], 1.0f);
  switch (p.kind) {
    case light_kind_point: {
      point_light* l = light_manager::make_point_light(position, light->get_visual_radius(), colour);
      if (l != nullptr) pending_points->append(l);
      return true;
    }
    case light_kind_spot: {
      spot_light* l = light_manager::make_spot_light(position, transform_row(light, 2), colour,
                                                     std::cos(p.extra[0] * degrees_to_radians),
                                                     std::cos(p.extra[1] * degrees_to_radians));
      if (l != nullptr) pending_spots->append(l);
      return true;
    }
    case light_kind_directional: {
      // Only the view's own region lights the scene from afar; met in
      // another region first, the light stays unhandled for the view's.
      if (entry_region != view_region) return false;
      const vector3d up = transform_row(light, 1);
      nglAddDirectionalLight(directional_light_flags, vector4(-up.x, -up.y, -up.z, 0.0f),
                             vector3d(p.color[0], p.color[1], p.color[2]));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void world_light_pass(mash_vector<visible_region_record>& regions, entity_base* view_entity) {
  const uint32_t slot = entity_query_buffer_acquire(false);
  flush_pending();

  region* view_region = view_entity != nullptr ? view_entity->get_primary_region() : nullptr;
  const uint32_t used = regions.data != nullptr ? regions.count : 0;
  for (uint32_t i = 0; i < used; ++i) {
    region* r = regions.data[i].reg;
    if (r == nullptr) continue;
    for (entity* e : r->light_sources) {
      if (e == nullptr || e->get_flavor() != flavor_light_source) continue;
      light_source* light = static_cast<light_source*>(e);
      if (light->properties == nullptr || already_met(light, slot)) continue;
      if (handle_light(light, r, view_region)) entity_query_visit(light, slot);
    }
  }

  for (uint32_t i = 0; i < used; ++i) {
    visible_region_record& entry = regions.data[i];
    if (entry.reg == nullptr) continue;
    // A submission may not change the list it walks.
    const std::vector<entity*> containers = entry.reg->light_containers;
    for (entity* e : containers)
      if (e != nullptr && e->get_flavor() == flavor_lightcontainer)
        static_cast<qn3light_container*>(e)->submit_light(
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&entry)));
  }

  entity_query_buffer_release(slot, false);
}

const point_light_list& world_pending_point_lights() {
  ensure_pending();
  return *pending_points;
}

const spot_light_list& world_pending_spot_lights() {
  ensure_pending();
  return *pending_spots;
}

void world_light_pass_reset() {
  if (pending_points != nullptr) light_manager::free_lights(*pending_points);
  if (pending_spots != nullptr) light_manager::free_lights(*pending_spots);
}
