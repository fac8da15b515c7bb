/*
 * Carries a crawling actor from one surface to another by playing a turning animation and then
 * snapping his pose onto the new surface. Entry copies the new surface from the crawl layer, feeds
 * the animation, suspends gravity and requests the turn. Each frame then waits until the animation
 * leaves that state, or until a player may leave early; after that the pose, the animation's
 * vectors and the standing are brought into line, in that order, and an exit is chosen. Leaving
 * the state gives back gravity and standing according to how the actor ended up.
 */
#include "ai/framework/states/bases/crawl_transition_state.h"

#include <cmath>
#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/transitions/default_state_transitions.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/als_variable_names.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

constexpr uint32_t als_module_kind = 10;
// The animation is stepped by this much at once so that the move's first
// frame already shows it.
constexpr float immediate_step = 0.0001f;
// A normal with a y part above this counts as floor, which allows a slope of about 45 degrees.
// Entry and the final pose share the limit, so they agree on what a floor is.
constexpr float floor_like_y = 0.7f;
// The forward still points into or away from the new surface.
constexpr float facing_into_surface = 0.8f;
// A forward this steep cannot stay the facing on a floor.
constexpr float steep_forward_y = 0.9f;
// The hero leaves early only while the stick is pushed this far.
constexpr float early_exit_stick = 0.1f;
constexpr uint32_t standing_wall = standing_interface::flag_adv_standing;
constexpr uint32_t standing_managed = standing_interface::flag_allow_manage;

const string_hash& turn_anim() {
  static const string_hash name("Crawl_Transition");
  return name;
}

// Rows 1 and 2 of the matrix are the up and facing axes; without a matrix the world's up and +z
// stand in for them.
vector3d axis(const actor* a, int r) {
  if (a == nullptr || a->world_po == nullptr) return r == 1 ? vector3d(0.0f, 1.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f);
  return po_axis(*a->world_po, r);
}

// The movement stick's magnitude (0 without a movement axis).
float stick_magnitude(const player_interface& pi) {
  // The magnitude is copied out bytewise from an offset inside the axis object, so no float
  // pointer is formed to an address that might not suit one.
  float magnitude = 0.0f;
  if (pi.axis_controls[0] != nullptr)
    std::memcpy(&magnitude, reinterpret_cast<const uint8_t*>(pi.axis_controls[0]) + player_axis_magnitude_offset,
                sizeof(magnitude));
  return magnitude;
}

}  // namespace

// A conglomerate without a player interface turns about its pelvis, other actors about their
// origin. The actor must have a matrix; finish_orientation makes sure of that.
vector3d surface_change_pivot(actor* a) {
  vector3d p = po_axis(*a->world_po, 3);
  if (player_interface_of(a) == nullptr && a->is_a(conglomerate::mash_class_hash)) {
    conglomerate* c = static_cast<conglomerate*>(a);
    static const uint32_t pelvis = compute_string_hash("BIP01 PELVIS");
    const int16_t index = c->find_member_index(pelvis);
    // A negative index means there is no such member, and the origin read above stays the pivot.
    if (index >= 0) c->get_member_abs_position(index, p);
  }
  return p;
}

void surface_change_frame(const vector3d& forward, const vector3d& old_up, const vector3d& n, bool reverse_old_up,
                          bool reverse_forward, vector3d& facing, vector3d& up) {
  // The old forward is useless as a facing when it runs along the new normal, so the old up takes
  // its place. Forward (0, 0, 1) meeting a wall with normal (0, 0, -1) gives a dot of -1: the
  // actor now faces up the wall, or down it when reversed.
  if (std::fabs(vector3d_dot(forward, n)) > facing_into_surface) {
    up = n;
    facing = reverse_old_up ? vector3d_scale(old_up, -1.0f) : old_up;
  } else if (n.y > floor_like_y) {
    // On a floor the world's up is used in place of the normal, so the actor stands straight even
    // on a slope.
    up = vector3d(0.0f, 1.0f, 0.0f);
    // Reached by sloping floors: with normal y 0.75 and forward (0, 1, 0) the dot is 0.75, too
    // small for the first case, yet the forward is vertical, so the old up becomes the facing.
    facing = std::fabs(forward.y) > steep_forward_y ? old_up : forward;
  } else {
    up = n;
    facing = reverse_forward ? vector3d_scale(forward, -1.0f) : forward;
  }
}

void surface_change_settle(standing_interface* si, bool upright) {
  // The wall flag is borrowed for one managed standing update and then put back. The managed flag
  // is not restored but left off, and deactivate turns it on again.
  const bool was_wall = (si->flags & standing_wall) != 0;
  si->set_bit(standing_managed, true);
  si->set_bit(standing_wall, !upright);
  si->manage_standing(0.01f, true, -1.0f);
  si->set_bit(standing_wall, was_wall);
  si->set_bit(standing_managed, false);
}

crawl_transition_state::crawl_transition_state()
    : new_surface_normal(0.0f, 0.0f, 0.0f), external(0), second_surface(0), pad_turn_{0, 0} {}

void crawl_transition_state::post_unmash() {
  enhanced_state::post_unmash();
  turn_events = event_callback_ref();
}

void crawl_transition_state::release_members() { enhanced_state::release_members(); }

// Null without a core, without the module, or when the module is of another class. Callers take
// null to mean that there is no animation to drive.
als_inode* crawl_transition_state::als() const {
  ai_core* core = get_ai_core();
  info_node* m = core != nullptr ? core->get_inode(als_module_kind) : nullptr;
  return m != nullptr && m->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(m) : nullptr;
}

void crawl_transition_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, crawl_layer_inode::mash_class_hash);
}

vector3d crawl_transition_state::get_attach_normal() {
  crawl_layer_inode* layer = find_crawl_layer(get_ai_core());
  // Without a crawl layer the normal is zero; its y part then fails the floor test, so entry
  // treats the surface as a wall.
  return layer != nullptr ? layer->transition_line.hit_normal : vector3d(0.0f, 0.0f, 0.0f);
}

vector3d crawl_transition_state::get_attach_point() {
  crawl_layer_inode* layer = find_crawl_layer(get_ai_core());
  return layer != nullptr ? layer->transition_line.hit_position : vector3d(0.0f, 0.0f, 0.0f);
}

bool crawl_transition_state::is_external() {
  crawl_layer_inode* layer = find_crawl_layer(get_ai_core());
  return layer != nullptr && layer->transition_outer_edge != 0;
}

bool crawl_transition_state::is_second_surface() {
  crawl_layer_inode* layer = find_crawl_layer(get_ai_core());
  return layer != nullptr && layer->transition_second_surface != 0;
}

void crawl_transition_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                      uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  actor* who = get_actor();
  if (who != nullptr) {
    turn_events.add(who->handle, event_id::EARLY_EXIT_SWITCH_TIME, event_count_callback, 0);
    // Reset after registering, so that events counted during an earlier run cannot allow an early
    // exit from this one.
    turn_events.count = 0;
  }
  crawl_layer_inode* layer = find_crawl_layer(get_ai_core());
  // TODO(hero): the hero's controller proposes the facing on the new surface
  // (when neither an outer edge nor an upright landing is under way); until
  // it does he keeps his forward as the AI does.
  const vector3d facing = axis(who, 2);
  // Copied once at entry: the final pose, some frames later, is built from these values and not
  // from whatever the layer holds by then.
  new_surface_normal = get_attach_normal();
  external = is_external() ? 1 : 0;
  second_surface = is_second_surface() ? 1 : 0;

  // The angle at which the actor's side meets the new surface; rounding may
  // put the dot of two unit vectors a hair outside [-1, 1], which the arc
  // sine clamps.
  const float approach =
      fast_asin(vector3d_dot(axis(who, 0), vector3d_scale(new_surface_normal, -1.0f))) * degrees_per_radian;
  physical_interface* ph = who != nullptr ? find_physical_interface(who) : nullptr;
  vector3d velocity(0.0f, 0.0f, 0.0f);
  // Read before gravity is switched off below; without physics the vertical velocity goes out as
  // 0.
  if (ph != nullptr) ph->get_velocity(velocity);

  als_inode* a = als();
  if (a != nullptr) {
    a->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, facing, 0);
    a->set_vector_param(als_var::ATTACH_NORMAL, new_surface_normal, 0);
    // The angle is 0 when the side axis lies along the surface. Side (1, 0, 0) against normal
    // (-0.5, 0, 0.87) gives a dot of 0.5, hence 30 degrees.
    a->set_float_param(als_var::CRAWL_APPROACH_ANGLE, approach, 0);
    a->set_float_param(als_var::CRAWL_APPROACH_VERT_VELOCITY, velocity.y, 0);
  }
  if (standing_interface* si = who != nullptr ? find_standing_interface(who) : nullptr) {
    // The wall flag has to be right before the standing update that follows. Management goes off
    // after it, so the turn itself runs unmanaged.
    si->set_bit(standing_wall, !(new_surface_normal.y > floor_like_y));
    si->manage_standing(0.01f, false, -1.0f);
    si->set_bit(standing_managed, false);
  }
  // Off for the whole turn, so the actor does not drop while he is between surfaces; deactivate
  // decides whether it returns.
  if (ph != nullptr) ph->set_gravity_enabled(false);
  if (layer != nullptr) layer->in_transition = 1;
  if (a != nullptr) {
    a->request_state(turn_anim(), 0, 1, false, false, 0);
    // The parameters and the request must be in place before this forced step, which is what makes
    // the turn show at once.
    als_force_update(a->get_system(), immediate_step, true);
    // The corner test's tight request has been taken up by the move.
    a->set_float_param(als_var::CRAWL_TYPE, 0.0f, 0);
  }
}

void crawl_transition_state::deactivate(const state_graph_node* next) {
  actor* who = get_actor();
  if (who != nullptr && turn_events.callback_id != 0) turn_events.remove(who->handle, event_id::EARLY_EXIT_SWITCH_TIME);
  // Emptied after removal, so a second deactivate would not remove the callback twice.
  turn_events = event_callback_ref();
  const bool upright = entity_is_upright(who);
  standing_interface* si = who != nullptr ? find_standing_interface(who) : nullptr;
  // The hero's standing flags are left as they are; other actors get management back, with the
  // wall flag following their final pose.
  if (si != nullptr && !who->is_hero()) {
    si->set_bit(standing_wall, !upright);
    si->set_bit(standing_managed, true);
  }
  physical_interface* ph = who != nullptr ? find_physical_interface(who) : nullptr;
  // An actor who ends on a wall or ceiling keeps gravity off, or he would fall from the surface he
  // has just reached.
  if (ph != nullptr) ph->set_gravity_enabled(upright);
  if (crawl_layer_inode* layer = find_crawl_layer(get_ai_core())) layer->in_transition = 0;
  enhanced_state::deactivate(next);
}

void crawl_transition_state::finish_orientation(bool from_animation_end) {
  actor* who = get_actor();
  if (who == nullptr || who->world_po == nullptr) return;
  vector3d facing, up;
  // The new frame and the pivot are both worked out from the old pose, before set_abs_po replaces
  // it. The forward is reversed only for a second surface reached at the animation's end.
  surface_change_frame(axis(who, 2), axis(who, 1), new_surface_normal, external != 0,
                       from_animation_end && second_surface != 0, facing, up);
  matrix4x4 po;
  po.set_from_facing_up(facing, up, surface_change_pivot(who));
  who->set_abs_po(po);
}

// Tells the animation about the new axes after the snap. Otherwise it would go on steering towards
// the facing it was given at entry.
void crawl_transition_state::sync_als_vectors(als_inode* a) {
  if (a == nullptr) return;
  const actor* who = get_actor();
  const vector3d facing = axis(who, 2);
  a->set_vector_param(als_var::DESIRED_MOVEMENT_DIR, facing, 0);
  a->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, facing, 0);
  a->set_vector_param(als_var::DESIRED_UP_VECTOR, axis(who, 1), 0);
}

uint32_t crawl_transition_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  actor* who = get_actor();
  player_interface* pi = who != nullptr ? player_interface_of(who) : nullptr;
  // Three things are needed: a player interface, a stick pushed to 0.1 or more, and at least one
  // switch event from the animation. With the stick at 0.05 the player waits for the end like
  // anyone else.
  const bool early = pi != nullptr && stick_magnitude(*pi) >= early_exit_stick && turn_events.count > 0;
  als_inode* a = als();
  // Without an animation layer there is nothing to wait for.
  if (!early && a != nullptr && !a->layer_leaving_state(turn_anim(), 0, true, false)) return NO_EXIT;

  finish_orientation(true);
  sync_als_vectors(a);
  // Comes after the new pose and vectors, so the forced step evaluates the animation on the new
  // surface.
  if (a != nullptr) als_force_update(a->get_system(), immediate_step, true);
  // TODO(hero): the hero's controller update for his new surface runs here.

  const bool upright = entity_is_upright(who);
  standing_interface* si = who != nullptr ? find_standing_interface(who) : nullptr;
  if (si != nullptr && !who->is_hero()) surface_change_settle(si, upright);

  ai_core* core = get_ai_core();
  const bool in_water = core != nullptr && !core->water_boxes.empty();
  // Swimming has priority over standing, but needs a water box, a facing that does not point
  // upwards and a route in the graph. When neither exit applies, plain success ends the state.
  if (in_water && axis(who, 2).y <= 0.0f && handles_exit_code(EXIT_WITH_SWIM, false)) return EXIT_WITH_SWIM;
  if (upright && handles_exit_code(EXIT_WITH_STAND, false)) return EXIT_WITH_STAND;
  return EXIT_WITH_SUCCESS;
}
