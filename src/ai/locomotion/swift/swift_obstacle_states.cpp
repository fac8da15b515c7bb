/*
 * Carries out a blocked swift actor's chosen reaction through two states, one that hops or
 * side-steps and one that breaks through. Both take the reaction type from the layer's parameters
 * on activation, start an animation, wait in frame_advance for it to end, and set the type back to
 * 0 in deactivate. The avoid state reads the type again in frame_advance and deactivate, so it
 * must stay in place for the whole run. The last side, flags and timer live in the same parameters
 * and outlast the state, which is how one avoidance influences the next side-step.
 */
#include "ai/locomotion/swift/swift_obstacle_states.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/locomotion/obstacle_reaction_probe.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr int32_t base_layer = 0;

// These hashes are keys into the layer's parameters, except p_core_side, which is written to the
// ai_core's own list.
constexpr uint32_t p_avoid_type = mash_name_hash("current_obstacle_avoid_type");
constexpr uint32_t p_avoid_flags = mash_name_hash("current_obstacle_avoid_flags");
constexpr uint32_t p_last_flags = mash_name_hash("last_obstacle_avoid_flags");
constexpr uint32_t p_last_side = mash_name_hash("last_obstacle_sidestep_dir");
constexpr uint32_t p_last_timer = mash_name_hash("last_obstacle_avoid_timer");
constexpr uint32_t p_stuck_side = mash_name_hash("stuck_obstacle_sidestep_dir");
constexpr uint32_t p_flight_based = mash_name_hash("is_state_flight_based");
constexpr uint32_t p_core_side = mash_name_hash("obstacle_sidestep_dir");

const string_hash avoid_anim("obstacle_avoid");
const string_hash hop_land_anim("obstacle_hop_land");
const string_hash break_anim("combat");
const string_hash idle_anim("Idle_Walk_Run");

// Bits of the obstacle's flag word these states read.
constexpr int32_t wide_obstacle = 0x20;
constexpr int32_t thin_obstacle = 0x8;

// The memory's timer: the next side-step remembers this one for so long.
constexpr float memory_time = 0.5f;
// A side-step that got the actor further than this (squared) worked.
constexpr float moved_away_sq = 1.0f;
// The obstacle is faced only when it lies this much behind the way the
// actor wanted to go (unless it is wide).
constexpr float facing_least_dot = 0.2f;
constexpr float degenerate_axis = 0.0001f;
// A unit normal with y above 0.7 leans less than about 46 degrees from vertical: 0.71 lands a hop
// on flat ground, 0.69 does not.
constexpr float floor_normal_y = 0.7f;
// On a wall a contact counts as the wall again when its normal lies this
// close to the actor's up.
constexpr float same_wall_dot = 0.85f;
constexpr float wall_probe_length = 3.0f;
constexpr float immediate_step = 0.0001f;
constexpr float standing_step = 0.01f;

// Axes 0, 1 and 2 are the actor's right, up and facing; 3 is its position. Without an actor or a
// placement, up falls back to world up, so plane projections still have an axis to work with.
vector3d actor_axis(const actor* a, int axis) {
  if (a == nullptr || a->world_po == nullptr) return axis == 1 ? vector3d(0.0f, 1.0f, 0.0f) : vector3d();
  return po_axis(*a->world_po, axis);
}

// Removes the part of v along up, then normalizes; up must have unit length. With up (0, 1, 0), a
// normal of (0, 0.3, -2) becomes (0, 0, -1). A v parallel to up leaves no direction, which callers
// have to allow for.
vector3d in_plane_unit(const vector3d& v, const vector3d& up) {
  return vector3d_unit(vector3d_add_scaled(v, up, -vector3d_dot(v, up)));
}

bool off_flat(const loco_inode& layer) { return (layer.get_flags() & swift_flags::off_flat) != 0; }

// One standing step as the hop's touch-downs take it.
void settle(standing_interface* si) {
  if (si != nullptr) si->manage_standing(standing_step, false, -1.0f);
}

void force_update(als_inode* als) {
  if (als != nullptr) als::als_force_update(als->get_system(), immediate_step, true);
}

void request(als_inode* als, string_hash state) {
  if (als != nullptr) als->request_state(state, base_layer, 0, false, false, 0);
}

// A missing animation node counts as finished, so a state waiting on it ends instead of waiting
// forever.
bool leaving(const als_inode* als, string_hash state) {
  return als == nullptr || als->layer_leaving_state(state, base_layer, true, false);
}

}  // namespace

// ---- the avoid state ----

swift_surface_layer_inode* swift_obstacle_avoid_state::layer() const {
  return find_swift_surface_layer(get_ai_core());
}

void swift_obstacle_avoid_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, swift_surface_layer_inode::mash_class_hash);
}

// Tries the sources in order of priority: forced side, recent memory, height on a wall, distance
// to the path's current point, then right. It reads the previous avoidance's side and flags, so it
// must run before activate overwrites them.
int32_t swift_obstacle_avoid_state::choose_side(swift_surface_layer_inode& l) const {
  const param_list& p = l.params();
  const int32_t stuck = p.get_int(p_stuck_side, 0, nullptr);
  if (stuck > 0) return stuck;
  const int32_t last = p.get_int(p_last_side, 0, nullptr);
  // A hop stores side 0, so a side-step after it skips the memory and goes by geometry, even while
  // the timer still runs.
  if (last > 0 && p.get_float(p_last_timer, 0.0f, nullptr) > 0.0f) {
    // With last side 2, flags 0xA (side-step, moved away) give 2 again, while flags 0x2 give 1.
    if ((p.get_int(p_last_flags, 0, nullptr) & obstacle_memory::moved_away) != 0) return last;
    return last == obstacle_side::right ? obstacle_side::left : obstacle_side::right;
  }
  const actor* a = get_actor();
  const vector3d at = actor_axis(a, 3);
  const vector3d r = actor_axis(a, 0);
  const vector3d right_point = vector3d_add(at, r);
  const vector3d left_point = vector3d_sub(at, r);
  // On a wall the actor would rather step up it.
  if (off_flat(l) && right_point.y != left_point.y)
    return right_point.y > left_point.y ? obstacle_side::right : obstacle_side::left;
  ai_core* core = get_ai_core();
  if (core != nullptr && core->path != nullptr) {
    // Compares points one axis length to either side. With the goal 10 units to the left, the
    // distances are 9 and 11, so left wins; a tie goes right.
    const vector3d goal = core->path->get_current_point(at);
    if (vector3d_distance(left_point, goal) < vector3d_distance(right_point, goal)) return obstacle_side::left;
  }
  return obstacle_side::right;
}

void swift_obstacle_avoid_state::activate(state_machine* m, const state_graph_node* n,
                                          const state_graph_node* previous, uint32_t argument) {
  enhanced_state::activate(m, n, previous, argument);
  actor* a = get_actor();
  // Every activation has to set these, because the constructor's empty body gives them no value.
  landed = 0;
  surface_found = 0;
  counter = 0;
  start_position = actor_axis(a, 3);
  surface_point = vector3d();
  swift_surface_layer_inode* l = layer();
  // Leaving before any flag or gravity change means there is nothing to undo: frame_advance then
  // reports success and deactivate only runs the base step.
  if (l == nullptr) return;
  l->flags |= swift_flags::obstacle_avoid_running;
  param_list& p = l->params();
  const int32_t type = p.get_int(p_avoid_type, 0, nullptr);
  const int32_t memory = type == static_cast<int32_t>(obstacle_reaction::hop)        ? obstacle_memory::hop
                         : type == static_cast<int32_t>(obstacle_reaction::sidestep) ? obstacle_memory::sidestep
                                                                                      : 0;

  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr;
  als_inode* als = ai_core_als_of(get_ai_core());
  const vector3d up = actor_axis(a, 1);
  const vector3d contact = ph != nullptr ? ph->held_contact_normal : vector3d();
  const vector3d wanted = vector3d_unit(l->desired_direction);
  // Both vectors are flattened into the actor's surface plane before they are compared. Wanting to
  // go (0, 0, 1) gives back (0, 0, -1); an obstacle normal of (0, 0, -1) then scores 1 and is
  // faced. Wanting to go (1, 0, 0) scores 0, below 0.2, and keeps the facing unless the obstacle
  // is wide.
  const vector3d back = in_plane_unit(vector3d_scale(wanted, -1.0f), up);
  const vector3d obstacle_normal = in_plane_unit(contact, up);
  if (als != nullptr) als->set_float_param(als_var::OBSTACLE_AVOID_TYPE, static_cast<float>(type), base_layer);

  // Square up to the obstacle, unless the stuck reaction already chose the
  // side to step to.
  const bool face = (p.get_int(p_avoid_flags, 0, nullptr) & wide_obstacle) != 0 ||
                    vector3d_dot(obstacle_normal, back) >= facing_least_dot;
  if (a != nullptr && p.get_int(p_stuck_side, 0, nullptr) <= 0 && face) {
    matrix4x4 po;
    po.set_from_facing_up(vector3d_scale(obstacle_normal, -1.0f), up, actor_axis(a, 3));
    // A contact normal along the actor's up has no direction in the plane, so the matrix gets no
    // usable right axis; the old placement is kept.
    if (po_axis(po, 0).length() > degenerate_axis) a->set_abs_po(po);
  }

  if (als != nullptr && als->has_state(avoid_anim, base_layer)) request(als, avoid_anim);

  int32_t side = 0;
  if (type == static_cast<int32_t>(obstacle_reaction::hop)) {
    if (si != nullptr) {
      // The forced animation update and the standing step come before gravity is switched off and
      // the layer is marked as flight based.
      force_update(als);
      settle(si);
    }
    p.set_int(p_flight_based, 1);
    if (ph != nullptr) ph->set_gravity_enabled(false);
  } else if (type == static_cast<int32_t>(obstacle_reaction::sidestep)) {
    side = choose_side(*l);
    if (ai_core* core = get_ai_core()) core->params.set_int(p_core_side, side);
  }
  // Written for hops too, with side 0, so an older side-step's side does not carry over.
  p.set_int(p_last_side, side);
  p.set_int(p_last_flags, memory);
}

// Runs in two phases. Until landed is set, it watches for a contact or the end of
// "obstacle_avoid"; from the next frame on, it only waits for "obstacle_hop_land" to end.
uint32_t swift_obstacle_avoid_state::frame_advance(float dt) {
  // The avoidance decides its own end; the base step only keeps the
  // state's time and transitions.
  enhanced_state::frame_advance(dt);
  swift_surface_layer_inode* l = layer();
  actor* a = get_actor();
  // Nothing to avoid with: the layer that chose the avoidance is gone.
  if (l == nullptr || a == nullptr) return EXIT_WITH_SUCCESS;
  als_inode* als = ai_core_als_of(get_ai_core());
  const int32_t type = l->params().get_int(p_avoid_type, 0, nullptr);

  if (landed != 0) {
    if (!leaving(als, hop_land_anim)) return NO_EXIT;
    // The landing animation can carry the actor on from the contact point, so the actor's position
    // at its end replaces the point that attach_to_found_surface will use.
    surface_point = actor_axis(a, 3);
    return EXIT_WITH_SUCCESS;
  }

  const bool hop = type == static_cast<int32_t>(obstacle_reaction::hop);
  const bool sidestep = type == static_cast<int32_t>(obstacle_reaction::sidestep);
  physical_interface* ph = find_physical_interface(a);
  if (hop && ph != nullptr && ph->has_surface_contact()) {
    const vector3d& n = ph->held_contact_normal;
    // World height says nothing about a wall, so there the normal is measured against the actor's
    // own up. With up (0, 0, -1), a normal of (0.6, 0, -0.8) scores 0.8 and is ignored, while (0,
    // 0.3, -0.95) scores 0.95 and lands.
    if (!off_flat(*l)) {
      if (n.y > floor_normal_y) landed = 1;
    } else if (vector3d_dot(n, actor_axis(a, 1)) > same_wall_dot) {
      landed = 1;
      surface_found = 1;
      surface_point = ph->held_contact_point;
    }
  }

  // The landed test keeps a hop that touches down on the very frame its animation ends from being
  // treated as a fall.
  if ((sidestep || landed == 0) && leaving(als, avoid_anim)) {
    if (hop) {
      if (!off_flat(*l)) return EXIT_WITH_FALL;
      const vector3d at = actor_axis(a, 3);
      // Probes from the actor's position against its own up, so the ray points into the wall
      // whatever the wall's orientation. An actor 2 units off the surface finds it; one 4 units
      // off falls.
      line_info line(at, vector3d_add_scaled(at, actor_axis(a, 1), -wall_probe_length));
      if (crawl_line_check(line) && line.collided != 0) {
        surface_found = 1;
        surface_point = line.hit_position;
      }
      if (surface_found == 0) return EXIT_WITH_FALL;
      landed = 1;
    } else if (sidestep) {
      ++counter;
      // A side-step normally runs one more frame after its animation is first seen ending: counter
      // 1 keeps going, counter 2 exits. A thin obstacle exits at counter 1.
      if (counter != 1 || (l->params().get_int(p_avoid_flags, 0, nullptr) & thin_obstacle) != 0)
        return EXIT_WITH_SUCCESS;
    }
  }

  // Reached only on the frame that sets landed, since later frames return from the check at the
  // top; the landing is therefore requested once.
  if (landed != 0) {
    request(als, hop_land_anim);
    if (standing_interface* si = find_standing_interface(a)) {
      force_update(als);
      settle(si);
    }
  }
  return NO_EXIT;
}

void swift_obstacle_avoid_state::deactivate(const state_graph_node* next) {
  if (swift_surface_layer_inode* l = layer()) {
    actor* a = get_actor();
    param_list& p = l->params();
    const int32_t type = p.get_int(p_avoid_type, 0, nullptr);
    p.set_float(p_last_timer, memory_time);
    // Measured in a straight line from where the state was entered: 1.5 units gives 2.25 and
    // counts as moved away, exactly 1 unit does not.
    if (type == static_cast<int32_t>(obstacle_reaction::sidestep) &&
        vector3d_length_squared(vector3d_sub(actor_axis(a, 3), start_position)) > moved_away_sq)
      p.set_int(p_last_flags, p.get_int(p_last_flags, 0, nullptr) | obstacle_memory::moved_away);
    if (type == static_cast<int32_t>(obstacle_reaction::hop)) {
      p.set_int(p_flight_based, 0);
      // On flat ground gravity returns however the hop ended. On a wall it stays off, and the
      // actor is attached only if a surface was found.
      if (!off_flat(*l)) {
        if (physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr)
          ph->set_gravity_enabled(true);
        if (landed != 0 && a != nullptr) settle(find_standing_interface(a));
      } else if (surface_found != 0) {
        l->flags |= swift_flags::surface_search;
        attach_to_found_surface();
      }
    }
    l->flags &= ~swift_flags::obstacle_avoid_running;
    p.set_int(p_avoid_type, 0);
  }
  enhanced_state::deactivate(next);
}

// Moves the actor to surface_point and keeps its facing and up. If the state is left before the
// landing animation ends, that point is still the contact or probe hit.
void swift_obstacle_avoid_state::attach_to_found_surface() {
  actor* a = get_actor();
  if (a == nullptr || a->world_po == nullptr) return;
  matrix4x4 po;
  po.set_from_facing_up(actor_axis(a, 2), actor_axis(a, 1), surface_point);
  a->set_abs_po(po);
  if (als_inode* als = ai_core_als_of(get_ai_core())) {
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, actor_axis(a, 2), base_layer);
    als->set_vector_param(als_var::DESIRED_UP_VECTOR, actor_axis(a, 1), base_layer);
    als->set_vector_param(als_var::DESIRED_DESTINATION, surface_point, base_layer);
    als->set_float_param(als_var::DESIRED_SPEED, 1.0f, base_layer);
    request(als, idle_anim);
    force_update(als);
  }
  if (physical_interface* ph = find_physical_interface(a)) {
    ph->cancel_velocity(vector3d(), true);
    ph->set_gravity_enabled(false);
  }
  if (standing_interface* si = find_standing_interface(a)) {
    si->set_bit(standing_interface::flag_adv_standing, true);
    // Standing management is allowed just for this one settling step and then switched off again,
    // while advanced standing stays on.
    si->set_bit(standing_interface::flag_allow_manage, true);
    settle(si);
    si->set_bit(standing_interface::flag_allow_manage, false);
  }
}

// ---- the break state ----

void swift_obstacle_break_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

void swift_obstacle_break_state::activate(state_machine* m, const state_graph_node* n,
                                          const state_graph_node* previous, uint32_t argument) {
  enhanced_state::activate(m, n, previous, argument);
  info_node* l = get_swift_layer_inode(get_ai_core());
  if (l == nullptr) return;
  const int32_t type = l->params().get_int(p_avoid_type, 0, nullptr);
  als_inode* als = ai_core_als_of(get_ai_core());
  if (als != nullptr) {
    als->set_float_param(als_var::OBSTACLE_AVOID_TYPE, static_cast<float>(type), base_layer);
    // Other types are still passed to the animation layer but do not request "combat".
    const bool breaks = type == static_cast<int32_t>(obstacle_reaction::break_through) ||
                        type == static_cast<int32_t>(obstacle_reaction::break_vehicle);
    if (breaks && als->has_state(break_anim, base_layer)) request(als, break_anim);
  }
  // Replaces the whole word, so a moved_away bit from an earlier side-step is dropped.
  l->params().set_int(p_last_flags, obstacle_memory::broke);
}

uint32_t swift_obstacle_break_state::frame_advance(float dt) {
  if (get_swift_layer_inode(get_ai_core()) == nullptr) return EXIT_WITH_SUCCESS;
  enhanced_state::frame_advance(dt);
  if (!leaving(ai_core_als_of(get_ai_core()), break_anim)) return NO_EXIT;
  // Looked up separately because the layer found above need not be the surface layer; without a
  // surface layer the break ends in plain success.
  const swift_surface_layer_inode* surface = find_swift_surface_layer(get_ai_core());
  return surface != nullptr && off_flat(*surface) ? EXIT_WITH_ATTACH_TO_SURFACE : EXIT_WITH_SUCCESS;
}

void swift_obstacle_break_state::deactivate(const state_graph_node* next) {
  if (info_node* l = get_swift_layer_inode(get_ai_core())) {
    l->params().set_float(p_last_timer, memory_time);
    l->params().set_int(p_avoid_type, 0);
  }
  enhanced_state::deactivate(next);
}

// Has to run before the state factory is asked to create either class by its name hash.
void bind_swift_obstacle_state_classes() {
  bind_state_class<swift_obstacle_avoid_state>();
  bind_state_class<swift_obstacle_break_state>();
}
