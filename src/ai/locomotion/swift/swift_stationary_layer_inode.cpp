/*
 * Every frame the layer turns its parameters and the behaviour's target into animation parameters:
 * up, attach point, facing and head-tracking blend. The animation module, the behaviour module and
 * the actor's interfaces are looked up anew each time, and a missing one drops the work that needs
 * it. Two values live across frames: track_blend, which update_track_blend moves step by step, and
 * applied_ignore_gravity, which tells frame_advance whether the physics needs a call. post_unmash
 * must have set both before the first frame.
 */
#include "ai/locomotion/swift/swift_stationary_layer_inode.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/mocomp_math.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t stationary_layer_kind = 39;
constexpr uint32_t behaviour_module_kind = 36;
constexpr int32_t base_layer = 0;
constexpr int32_t stationary_layer_type = 6;
// The behaviour's target slot the actor watches.
constexpr int32_t watched_slot = 2;
// With symmetric limits this is also the blend for a target straight ahead: (0 + 180) / 360 = 0.5.
constexpr float centred_blend = 0.5f;

consteval uint32_t param(const char* name) { return mash_name_hash(name); }
constexpr uint32_t p_surface_normal = param("surface_normal");
constexpr uint32_t p_attach_location = param("attach_location");
constexpr uint32_t p_surface_type = param("surface_type");
constexpr uint32_t p_track_target = param("idle_track_target");
constexpr uint32_t p_ignore_gravity = param("ignore_gravity");
constexpr uint32_t p_layer_type = param("loco_inode_type");
// Of the current animation state: whether it blends two animations by the
// target's angle (the animation data knows it by its hash alone), the angles
// that map to the blend's ends, whether the blend moves, and how fast.
constexpr uint32_t s_blends_by_angle = 0x572AB599u;
constexpr uint32_t s_min_angle = param("min_meta_blend_angle");
constexpr uint32_t s_max_angle = param("max_meta_blend_angle");
constexpr uint32_t s_update_blend = param("update_meta_blend_value");
constexpr uint32_t s_turn_rate = param("turn_rate");

const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d origin(0.0f, 0.0f, 0.0f);

}  // namespace

// The module is found by its kind number, which says nothing of its class, so is_a has to pass
// before the static_cast.
swift_stationary_layer_inode* find_swift_stationary_layer(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(stationary_layer_kind) : nullptr;
  return module != nullptr && module->is_a(swift_stationary_layer_inode::mash_class_hash)
             ? static_cast<swift_stationary_layer_inode*>(module)
             : nullptr;
}

void swift_stationary_layer_inode::post_unmash() {
  loco_inode::post_unmash();
  reset_state();
  applied_ignore_gravity = 0;
  track_blend = centred_blend;
}

void swift_stationary_layer_inode::make_active() {
  reset_state();
  params().set_int(p_layer_type, stationary_layer_type);
  locomotion_state_name = string_hash("Idle_Walk_Run");
}

resource_key swift_stationary_layer_inode::get_machine_id() const {
  static const resource_key key(mash_name_hash("swift_stationary_layer"), loco_graph_resource_type);
  return key;
}

void swift_stationary_layer_inode::frame_advance(float dt) {
  ai_core* core = get_owner();
  als_inode* als = ai_core_als_of(core);
  actor* a = get_actor();
  // Returning here also skips the gravity step below, so a change of "ignore_gravity" is still
  // pending on the first frame that has animation.
  if (als == nullptr) return;  // a layer without animation has nothing to tell

  vector3d n, attach;
  params().get_vector3d(&n, p_surface_normal, &world_up, nullptr);
  params().get_vector3d(&attach, p_attach_location, &origin, nullptr);
  als->set_vector_param(als_var::DESIRED_UP_VECTOR, n, base_layer);
  als->set_vector_param(als_var::DESIRED_DESTINATION, attach, base_layer);

  standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr;
  // The bit is only set here, not cleared, so it outlasts a change to another surface type until
  // other code clears it.
  if (params().get_int(p_surface_type, 0, nullptr) == 1 && si != nullptr)
    si->set_bit(standing_interface::flag_adv_standing, true);

  ai_root_inode* behaviour = as_root_inode(core->get_inode(behaviour_module_kind));
  // A target type of 0 means the slot is empty. When tracking is skipped, track_blend keeps its
  // value and continues from there once a target returns.
  if (params().get_int(p_track_target, 0, nullptr) != 0 && behaviour != nullptr && a != nullptr &&
      a->world_po != nullptr && behaviour->get_target_type(watched_slot) != 0) {
    vector3d target;
    behaviour->get_target_position(target, watched_slot);
    // Axis 3 of the placement is the actor's position, so d points from the actor to the target.
    vector3d d = vector3d_sub(target, po_axis(*a->world_po, 3));
    d.normalize();
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, d, base_layer);
    if (als->get_int_param(s_blends_by_angle, base_layer, 0, nullptr) == 0) {
      // Centring here makes the next state that does blend start from the middle, not from a stale
      // angle.
      track_blend = centred_blend;
    } else {
      update_track_blend(dt, po_axis(*a->world_po, 2), n, d);
    }
    als->set_float_param(als_var::DVX_IDLE_TRACK_TARGET, 1.0f, base_layer);
  }

  const int32_t g = params().get_int(p_ignore_gravity, 0, nullptr);
  // For example, a change from 0 to 1 switches gravity off once; later frames compare 1 with 1 and
  // leave the physics alone.
  if (g != applied_ignore_gravity) {
    if (physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr) ph->set_gravity_enabled(g == 0);
    applied_ignore_gravity = g;
  }
}

// Maps the target's signed angle to a goal between the limits, then moves track_blend toward it.
// With limits of -90 and 90, a target at 45 degrees gives (45 + 90) / 180 = 0.75; from 0.5 at 720
// degrees a second, a frame of 0.05 s allows a step of 0.05 * 720 / 180 = 0.2, so the blend
// becomes 0.7.
void swift_stationary_layer_inode::update_track_blend(float dt, const vector3d& forward, const vector3d& n,
                                                      const vector3d& d) {
  als_inode* als = ai_core_als_of(get_owner());
  if (als == nullptr) return;
  const float old = track_blend;
  const float lo = als->get_float_param_or_default(s_min_angle, base_layer, -180.0f, nullptr);
  const float hi = als->get_float_param_or_default(s_max_angle, base_layer, 180.0f, nullptr);
  if (hi == lo) {
    // An empty angle range maps no angle to a blend: the blend stays where
    // it is rather than becoming a division by zero.
    debug_printf("swift_stationary_layer_inode: min_meta_blend_angle and max_meta_blend_angle are both %g\n", lo);
  } else {
    // The angle is clamped to the limits before it is mapped, so a target outside them holds the
    // blend at one end.
    float a = signed_angle_degrees(forward, n, d);
    if (a < lo)
      a = lo;
    else if (a > hi)
      a = hi;
    const float goal = (a - lo) / (hi - lo);
    // The default of 1 means a state without this parameter does move the blend.
    if (als->get_int_param(s_update_blend, base_layer, 1, nullptr) != 0) {
      // Dividing by the range turns degrees into a share of the blend, so a narrow range crosses
      // from end to end in less time.
      const float step =
          dt * als->get_float_param_or_default(s_turn_rate, base_layer, 720.0f, nullptr) / std::fabs(hi - lo);
      // The goal is pulled into the window of one step around the old blend, so a goal within
      // reach is hit exactly and not overshot.
      track_blend = std::clamp(std::min(std::max(goal, old - step), old + step), 0.0f, 1.0f);
    }
  }
  // Written on each path that gets here, so a held blend is still sent to the animation.
  als->set_float_param(als_var::META_LINEAR_BLEND_AMOUNT, track_blend, base_layer);
}

void swift_stationary_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  // This list takes class hashes, not the kind numbers that get_inode is asked with.
  string_hash_list_add_unique(list, ai_basic_inode::mash_class_hash);
  string_hash_list_add_unique(list, swift_surface_layer_inode::mash_class_hash);
}

void bind_swift_stationary_layer_classes() {
  mash_bind_class<swift_stationary_layer_inode>();
  bind_state_class<swift_stationary_state>();
}
