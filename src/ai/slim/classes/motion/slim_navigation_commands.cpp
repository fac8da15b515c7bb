/*
 * Turns the arguments of two commands into a navigation request on the owner's AI core and a
 * facing direction written to its ALS node. Both commands first get the actor behind the
 * controller and do nothing without one; this must come first, because als_of casts the controller
 * without checking its kind. The goto also releases the stopped layers and writes the facing
 * before it makes the request that depends on it.
 */
#include "ai/slim/classes/motion/slim_navigation_commands.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/classes/combat/slim_combat_commands.h"
#include "ai/slim/runtime/controllers.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace slim {

namespace {

constexpr int32_t nav_slot = 1;
// The wall and flight layers, which stop on their own until told to move.
constexpr uint32_t surface_layer_kind = 37;
constexpr uint32_t flight_layer_kind = 40;

// Hashed at compile time; layers and the animation system look parameters up by these hashes.
constexpr uint32_t flag_stop_movement = mash_name_hash("flag_stop_movement");
constexpr uint32_t jump_forced = mash_name_hash("jump_forced");
constexpr uint32_t override_slim_facing = mash_name_hash("override_slim_facing");

// The cast is unchecked, so call this once actor_controller_owner has returned an actor. The
// result may be null and callers test for it.
als_inode* als_of(slim_generic_controller* c) {
  return static_cast<als_inode*>(static_cast<slim_actor_controller*>(c)->als_node);
}

vector3d position_of(const actor* a) {
  vector3d p{0.0f, 0.0f, 0.0f};
  a->get_abs_position(p);
  return p;
}

// Points from the actor toward the location with length 1: from (1, 0, 1) to (1, 0, 5) gives (0,
// 0, 1). A location at the actor's own position gives the zero vector.
vector3d direction_from(const actor* a, const vector3d& to) { return vector3d_unit(vector3d_sub(to, position_of(a))); }

}  // namespace

// ---- navigate to target --------------------------------------------------------------------

slim_navigate_to_target_command::slim_navigate_to_target_command(const mString& name, const float_option_var& speed,
                                                                 const float_option_var& movement,
                                                                 const flag_option_var& path,
                                                                 const location_option_var& facing,
                                                                 const flag_option_var& away,
                                                                 const float_option_var& radius)
    : slim_command(name, SLIM_PHASE_ENTER | SLIM_PHASE_UPDATE),
      goto_speed(speed),
      movement_type(movement),
      facing_location(facing),
      face_away(away),
      path_flag(path),
      goto_radius(radius) {}

const char* slim_navigate_to_target_command::get_class_name() const {
  return "slim::slim_navigate_to_target_command::cname";
}

// On enter, a standard move just releases the layers and a jump makes its request; on update both
// request the move. Other phases make no request.
void slim_navigate_to_target_command::execute(slim_generic_controller* c, float, uint32_t phase) const {
  actor* owner = actor_controller_owner(c);
  ai_root_inode* node = owner != nullptr ? c->owner_node : nullptr;
  // An empty slot returns before the stop flags are touched, so layers that were stopped stay
  // stopped.
  if (node == nullptr || node->get_target_type(nav_slot) == 0) return;
  vector3d dest;
  node->get_target_position(dest, nav_slot);
  const float speed = goto_speed.get(c);
  const float radius = goto_radius.get(c);
  // The type arrives as a float and loses its fraction, so 1.9 is still a jump. Values other than
  // 1 all take the standard path below.
  const int32_t m = truncate_like_x86(movement_type.get(c));
  const bool p = path_flag.get(c);

  ai_core* core = owner->get_ai_core();
  if (core == nullptr) return;
  // Looked up once for two uses: releasing its stop flag and, for a jump, forcing the jump. It may
  // be null.
  info_node* surface = core->get_inode(surface_layer_kind);
  // Whatever the move, the wall and flight layers may go again.
  for (info_node* layer : {surface, core->get_inode(flight_layer_kind)})
    if (layer != nullptr) layer->params().set_int(flag_stop_movement, 0);

  if (m == MOVEMENT_JUMP) {
    // Without a wall layer there is nothing to force, so enter makes no request and the move waits
    // for the update.
    if (phase == SLIM_PHASE_ENTER && surface != nullptr) {
      // Set on enter alone, so later updates do not force the jump again. The request that follows
      // asks for the path whatever the flag says, while updates pass the flag.
      surface->params().set_int(jump_forced, 1);
      core->navigate_to(dest, speed, radius, false, true, true, true);
    } else if (phase == SLIM_PHASE_UPDATE) {
      core->navigate_to(dest, speed, radius, false, true, p, true);
    }
    // A jump ends here in any phase, so facing_location has no effect on it.
    return;
  }
  if (phase != SLIM_PHASE_UPDATE) return;
  bool facing = false;
  if (facing_location.target != ai_target_count) {
    uint32_t status = location_no_target;
    const vector3d at = facing_location.resolve(c, &status);
    als_inode* als = als_of(c);
    // Facing is requested only once a direction has been written. If the location does not resolve
    // or the ALS node is null, the actor still moves, without facing.
    if (status == location_resolved && als != nullptr) {
      vector3d dir = direction_from(owner, at);
      if (face_away.get(c)) dir = vector3d_scale(dir, -1.0f);
      als->set_vector_param(slim_facing_vector_param, dir, 0);
      facing = true;
    }
  }
  core->navigate_to(dest, speed, radius, facing, true, p, true);
}

// ---- turn to target ------------------------------------------------------------------------

slim_turn_to_target_command::slim_turn_to_target_command(const mString& name, uint32_t phase_mask,
                                                         const location_option_var& where)
    : slim_command(name, phase_mask), turn_location(where) {}

const char* slim_turn_to_target_command::get_class_name() const { return "slim::slim_turn_to_target_command::cname"; }

// Does not look at the phase. An unresolved location writes nothing, so the previous facing stays,
// and so does an override_slim_facing above 0; when that parameter is absent the default of 0 lets
// the write through.
void slim_turn_to_target_command::execute(slim_generic_controller* c, float, uint32_t) const {
  actor* owner = actor_controller_owner(c);
  if (owner == nullptr) return;
  uint32_t status = location_no_target;
  const vector3d at = turn_location.resolve(c, &status);
  if (status != location_resolved) return;
  const vector3d d = direction_from(owner, at);
  als_inode* als = als_of(c);
  // An animation state that steers the facing itself keeps it.
  if (als == nullptr || als->get_int_param(override_slim_facing, 0, 0, nullptr) > 0) return;
  als->set_vector_param(slim_facing_vector_param, d, 0);
}

}  // namespace slim
