/*
 * Asks the entities of the frame's visible regions to render themselves and counts the draws. The
 * pass gives the installed service a callback, visit, and a pass_state on its own stack; visit
 * runs once per entity the service reports and adds to that state. One entity query slot is held
 * for the whole walk, because its stamps are what recognise an entity already met through an
 * earlier region.
 */
#include "render/world/visibility_pass.h"

#include "core/math/vector3d.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/searches/entity_query.h"
#include "render/entity_draw/target_highlight.h"
#include "render/lights/view_culling.h"
#include "render/world/camera_render_data.h"
#include "render/world/render_data.h"
#include "render/world/frame_render_data.h"
#include "render/world/world_view.h"

namespace {

constexpr render_visibility_services defaults = [] {
  render_visibility_services s = answering_nothing<render_visibility_services>();
  s.visit_region_entities = [](region*, void (*)(entity*, void*), void*) {};
  return s;
}();

struct pass_state {
  vector3d camera;
  uint32_t slot;  // the entity query whose stamp marks an entity met
  uint32_t drawn;
};

void visit(entity* e, void* context) {
  auto* state = static_cast<pass_state*>(context);
  // An entity standing in several regions is met once.
  if (e == nullptr || !entity_query_visit(e, state->slot)) return;
  // Leaves before set_culled, so an entity that is not visible keeps the verdict of an earlier
  // pass.
  if (!e->is_visible_now()) return;
  vector3d centre;
  e->get_render_centre(centre);
  float radius = e->get_visual_radius();
  // A highlighted conglomerate is drawn even when the occluders hide it, so
  // its outline shows through walls.
  bool skip_occlusion = e->get_flavor() == flavor_conglomerate &&
                        conglomerate_update_highlight(static_cast<conglomerate*>(e));
  vector3d d(centre.x - state->camera.x, centre.y - state->camera.y, centre.z - state->camera.z);
  // The radius extends the limit to the sphere's near edge: with a reach of 250 and a radius of 5,
  // a centre 254 away is kept and one 256 away is culled.
  float reach = g_world_view.entity_reach + radius;
  bool culled = d.x * d.x + d.y * d.y + d.z * d.z > reach * reach;
  // A highlight skips this test only; beyond the reach a highlighted conglomerate is still culled.
  if (!culled && !skip_occlusion) culled = is_sphere_culled(centre, radius, 0);
  e->set_culled(culled);
  if (culled) return;
  e->fade_alpha = 255;
  e->render(1.0f);
  ++state->drawn;
}

uint32_t draws_total = 0;

}  // namespace

constinit service_table<render_visibility_services> render_visibility{defaults};

uint32_t render_visibility_draws_total() { return draws_total; }

uint32_t render_data_visibility_pass(const mash_vector<visible_region_record>& list) {
  pass_state state{vector3d(render_camera.position.x, render_camera.position.y, render_camera.position.z),
                   entity_query_buffer_acquire(false), 0};
  for (uint32_t i = 0; i < list.count; ++i) {
    region* r = list.data[i].reg;
    if (r != nullptr) render_visibility().visit_region_entities(r, visit, &state);
  }
  entity_query_buffer_release(state.slot, false);
  draws_total += state.drawn;
  return state.drawn;
}
