#include "ai/states/reactions/wall_splat_state.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/ai_core_internal.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/ai_entity_filters.h"
#include "ai/states/reactions/wounded_state.h"
#include "anim/als/als_variable_names.h"
#include "entity/actor/actor.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"

static_assert(als_var::DESIRED_DESTINATION == 145);

namespace {

// The probe starts this far above the actor's feet and reaches this far.
constexpr float probe_rise = 0.25f;
constexpr float probe_reach = 2.0f;
// A wall facing the push within 30 degrees: cos 150 degrees.
constexpr float facing_push_limit = -0.866f;
// The made-up wall stands this far behind the actor; he is held this far
// out from a wall.
constexpr float wall_stand_off = 0.5f;
// A ragdoll run this long ends the splat.
constexpr float ragdoll_splat_time = 1.5f;

vector3d facing_of(const entity_base* e) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 0.0f, 1.0f);
  const matrix4x4& m = *e->world_po;
  return vector3d(m.m[2][0], m.m[2][1], m.m[2][2]);
}

}  // namespace

void wall_splat_state::post_unmash() {
  play_single_anim_state::post_unmash();
  wall_probe.reset();
}

void wall_splat_state::release_members() {
  wall_probe.remove_from_check_list();
  play_single_anim_state::release_members();
}

void wall_splat_state::activate(state_machine* m, const state_graph_node* node, const state_graph_node* previous,
                                uint32_t argument) {
  play_single_anim_state::activate(m, node, previous, argument);
  actor* self = get_actor();
  const vector3d facing = facing_of(self);
  splat_direction = facing;
  // Without a damage interface or a kept damage the description's defaults
  // stand in (a push along +z).
  const damage_info& hit = reaction_damage_of(self);
  vector3d at(0.0f, 0.0f, 0.0f);
  if (self != nullptr) self->get_abs_position(at);

  const vector3d start(at.x, at.y + probe_rise, at.z);
  const vector3d end(start.x + probe_reach * hit.direction.x, start.y + probe_reach * hit.direction.y,
                     start.z + probe_reach * hit.direction.z);
  wall_probe = line_info(start, end);
  const bool hit_wall = wall_probe.check_collision(
      ai_filters::shared_probe_filter(),
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  if (!hit_wall || vector3d_dot(wall_probe.hit_normal, hit.direction) >= facing_push_limit) {
    // No wall that faces the push: one behind him, facing as he does, so
    // the animation turns him around.
    wall_probe.set_hit(vector3d(at.x - wall_stand_off * facing.x, at.y - wall_stand_off * facing.y,
                                at.z - wall_stand_off * facing.z),
                       facing, 0);
  }
  splat_direction = vector3d(-hit.direction.x, -hit.direction.y, -hit.direction.z);
}

void wall_splat_state::update_als_variables(als_inode* module) {
  if (module == nullptr) return;
  biped_idle_state::update_als_variables(module);
  const vector3d& n = wall_probe.hit_normal;
  module->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, n, 0);
  vector3d at(0.0f, 0.0f, 0.0f);
  if (actor* self = get_actor()) self->get_abs_position(at);
  const vector3d p = wall_probe.hit_position;
  module->set_vector_param(als_var::DESIRED_DESTINATION,
                           vector3d(p.x + wall_stand_off * n.x, at.y, p.z + wall_stand_off * n.z), 0);
}

uint32_t wall_splat_state::frame_advance(float dt) {
  const uint32_t code = play_single_anim_state::frame_advance(dt);
  actor* self = get_actor();
  // The idle base has fed the variables (update_als_variables) while its
  // layer takes requests.
  if (code == NO_EXIT) {
    const physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
    if (ph != nullptr && (ph->flags & physical_interface::flag_biped_running) != 0 &&
        get_time_in_state() >= ragdoll_splat_time)
      return EXIT_WITH_SUCCESS;
    return NO_EXIT;
  }
  if (code == EXIT_WITH_DAMAGED || code == EXIT_WITH_EXPLODED) return code;
  const damage_interface* d = self != nullptr ? damage_interface_of(self) : nullptr;
  if (d != nullptr && d->hit_points.current <= 0 && handles_exit_code(EXIT_WITH_DEATH, false)) return EXIT_WITH_DEATH;
  return code;
}
