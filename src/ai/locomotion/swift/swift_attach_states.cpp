/*
 * Puts an actor onto a wall in a single frame and hands it to the swift surface layer. Activation
 * finds the wall, either from the layer and the current path point or by probing from the actor's
 * position, and records it in valid, wall_normal and attach_point. The frame advance places the
 * actor from these and ends with success, or with failure if there is no wall. Deactivation goes
 * by the same valid to switch standing, gravity and the layer's surface normal to the wall or back
 * to upright.
 */
#include "ai/locomotion/swift/swift_attach_states.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/locomotion/walking/quad_path_inode.h"
#include "ai/locomotion/swift/swift_locomotion_state.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

constexpr uint32_t behaviour_module_kind = 36;
// The behaviour data knows the probe's length and its target by hash alone.
constexpr uint32_t p_probe_length = 0x56B2394Bu;
constexpr uint32_t p_probe_target = 0xAE1E4B76u;

// Below this the actor's forward lies along the wall normal: no heading on
// the wall can be kept.
constexpr float parallel_limit = 0.0001f;
// The actor stands this fraction of the wall normal off the wall.
constexpr float wall_offset = 0.5f;

const vector3d world_up(0.0f, 1.0f, 0.0f);

// The four-axis search, in its order of preference.
const vector3d search_axes[] = {
    vector3d(1.0f, 0.0f, 0.0f), vector3d(-1.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 0.0f, -1.0f)};

// The probe the swift layer's surface probes make (entities without
// capsules and the static line-segment test), out of the queue afterwards.
bool probe(const vector3d& from, const vector3d& to, line_info& line) {
  // The same line is used for one axis after another, so the previous result has to be cleared
  // first.
  line.reset();
  line.start = from;
  line.end = to;
  return crawl_line_check(line) && line.collided != 0;
}

}  // namespace

void swift_attach_to_wall_state::activate(state_machine* m, const state_graph_node* n,
                                          const state_graph_node* previous, uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  // Cleared on each activation so that an early return below makes the state fail instead of
  // reusing an earlier wall.
  valid = 0;
  ai_core* core = get_ai_core();
  swift_surface_layer_inode* layer = find_swift_surface_layer(core);
  if (layer == nullptr || core->path == nullptr) return;
  valid = 1;
  wall_normal = layer->point_surface_normal;
  attach_point = core->path->current_point;
}

void swift_find_and_attach_to_wall_state::activate(state_machine* m, const state_graph_node* n,
                                                   const state_graph_node* previous, uint32_t arg) {
  swift_attach_to_wall_state::activate(m, n, previous, arg);
  // This state finds its own wall: the path's point is not used.
  valid = 0;
  ai_core* core = get_ai_core();
  ai_root_inode* behaviour = as_root_inode(core != nullptr ? core->get_inode(behaviour_module_kind) : nullptr);
  if (behaviour == nullptr) return;
  vector3d at;
  state_actor_position(this, at);
  const float length = behaviour->get_float_param(p_probe_length);
  bool missing = false;
  const vector3d target = behaviour->get_vector3d_param(p_probe_target, &missing);
  line_info line;
  const auto try_along = [&](const vector3d& direction) {
    // The direction has unit length, so the probe reaches as far as the length parameter says. The
    // wall fields change only on a hit.
    if (!probe(at, vector3d_add_scaled(at, direction, length), line)) return false;
    valid = 1;
    wall_normal = line.hit_normal;
    attach_point = line.hit_position;
    return true;
  };
  // With a target there is one probe and no fallback: a miss leaves valid at 0 and the state
  // fails.
  if (!missing) {
    try_along(vector3d_unit(vector3d_sub(target, at)));
    return;
  }
  // The first axis that hits wins, even if a wall on a later one is nearer.
  for (const vector3d& axis : search_axes)
    if (try_along(axis)) return;
}

uint32_t swift_attach_to_wall_state::frame_advance(float dt) {
  ai_core* core = get_ai_core();
  swift_surface_layer_inode* layer = find_swift_surface_layer(core);
  if (valid != 0 && layer != nullptr) layer->set_in_transition(true);
  enhanced_state::frame_advance(dt);
  actor* a = get_actor();
  if (valid == 0 || a == nullptr) return EXIT_WITH_FAILURE;
  vector3d facing = vector3d_unit(po_axis(*a->world_po, 2));
  // A forward of (0, 0, 1) against a normal of (0, 0, -1) gives a cross product of length 0, so
  // the actor faces up the wall instead.
  if (vector3d_cross(po_axis(*a->world_po, 2), vector3d_unit(wall_normal)).length() < parallel_limit)
    facing = world_up;
  matrix4x4 po;
  // A wall at z = 10 with the normal (0, 0, -1) puts the actor at z = 9.5.
  po.set_from_facing_up(facing, wall_normal, vector3d_add_scaled(attach_point, wall_normal, wall_offset));
  a->set_abs_po(po);
  return EXIT_WITH_SUCCESS;
}

void swift_attach_to_wall_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  const bool on_wall = valid != 0;
  if (standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr) {
    si->set_bit(standing_interface::flag_adv_standing, on_wall);
    si->set_bit(standing_interface::flag_allow_manage, on_wall);
  }
  // Gravity would pull the actor off the wall, so it is off there and on again when no wall was
  // found.
  if (physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr) ph->set_gravity_enabled(!on_wall);
  if (swift_surface_layer_inode* layer = find_swift_surface_layer(get_ai_core())) {
    if (on_wall) {
      // Ends the transition that frame_advance marked, before the layer takes the wall's normal.
      layer->set_in_transition(false);
      layer->set_surface_normal(wall_normal, true);
    } else {
      layer->set_surface_normal(world_up, true);
    }
  }
  enhanced_state::deactivate(next);
}

void swift_attach_to_wall_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  swift_required_inodes(list);
}

void bind_swift_attach_state_classes() {
  bind_state_class<swift_attach_to_wall_state>();
  bind_state_class<swift_find_and_attach_to_wall_state>();
}
