// The idle of bipeds and its synced form (declared in state_bases.h with
// the other shared bases).

#include <cmath>

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/target_point.h"
#include "ai/data/state_graph.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "anim/scene/scene_anim_player.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// Numeric keys for ai_core::get_inode. The lookup hands back a plain info_node, so its class is
// checked or converted before anything beyond the common parameters is used.
constexpr uint32_t puppet_module_kind = 9;
constexpr uint32_t rappel_module_kind = 25;
constexpr uint32_t biped_layer_module_kind = 12;
// The swift stationary layer's type: it may hold an actor in the air.
constexpr int32_t stationary_layer_type = 6;
// A layer flag under which the idle leaves the actor's gravity alone.
constexpr uint32_t layer_keeps_gravity = 0x2;
// Tilted further than about 37 degrees from upright, a civilian given his
// gravity back is stood up.
constexpr float upright_dot = 0.8f;

// Parameter names hashed at compile time. They are read from different owners: ignore_gravity from
// the locomotion layer, the sync_ names from the animation module, and
// ignore_sync_biped_idle_facing from the biped module.
constexpr uint32_t ignore_gravity = mash_name_hash("ignore_gravity");
constexpr uint32_t sync_set_pos_to_master = mash_name_hash("sync_set_pos_to_master");
constexpr uint32_t sync_pos_master_offset_length = mash_name_hash("sync_pos_master_offset_length");
constexpr uint32_t sync_pos_master_offset_vector = mash_name_hash("sync_pos_master_offset_vector");
constexpr uint32_t sync_pos_master_offset_global = mash_name_hash("sync_pos_master_offset_global");
constexpr uint32_t ignore_sync_biped_idle_facing = mash_name_hash("ignore_sync_biped_idle_facing");

// An actor hanging on an engaged rope is held up by it.
bool rappel_rope_active(info_node* rappel) {
  const ai_rappel_inode* m = as_rappel_module(rappel);
  return m != nullptr && m->has_engaged_rope();
}

// A layer that holds the actor up by itself: a stationary layer told to
// ignore gravity, or one that flies.
bool layer_holds_actor_up(const loco_inode* layer) {
  if (layer == nullptr) return false;
  // For a stationary layer the parameter alone decides and flies() is not asked. An absent
  // parameter reads as 0, so such a layer lets the actor fall.
  if (layer->get_type() == stationary_layer_type) return layer->params().get_int(ignore_gravity, 0, nullptr) != 0;
  return layer->flies();
}

// The class test must come before the cast, because the kind lookup promises no more than an
// info_node. The core must not be null; the caller tests it earlier in the same condition.
bool puppet_in_service(const ai_core* core) {
  info_node* m = core->get_inode(puppet_module_kind);
  return m != nullptr && m->is_a(std_puppet_inode::mash_class_hash) &&
         static_cast<const std_puppet_inode*>(m)->get_generic_in_service();
}

}  // namespace

biped_idle_state::biped_idle_state() : idle_flags{}, pad_idle_(0) {}

void biped_idle_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                uint32_t arg) {
  attack_enabled_state::activate(m, n, previous, arg);
  // idle_flags[0] is raised once the idle has been requested, and idle_flags[1] is cleared by the
  // first pass through the ground checks. Resetting both here lets the same state object be
  // entered again; an arg other than 0 starts with the second one already down.
  idle_flags[0] = 0;
  idle_flags[1] = arg == 0 ? 1 : 0;
}

void biped_idle_state::deactivate(const state_graph_node* next) { attack_enabled_state::deactivate(next); }

void biped_idle_state::collect_required_inodes(std::vector<uint32_t>& list) {
  attack_enabled_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

// The base state goes first and its exit code wins. Next come the checks on what holds the actor
// up, which may end the state with a fall, and last the animation work, which ends in NO_EXIT.
uint32_t biped_idle_state::frame_advance(float dt) {
  uint32_t code = attack_enabled_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  actor* a = get_actor();
  ai_core* core = get_ai_core();

  // A hero is checked on the first frame alone, while other actors are checked on each frame. So
  // losing the ground on the second frame makes a non-hero fall but leaves a hero idling.
  if (a != nullptr && (first_frame() || !a->is_hero())) {
    const bool first = first_frame();
    const standing_interface* si = find_standing_interface(a);
    physical_interface* ph = find_physical_interface(a);
    const loco_inode* layer = ai_core_loco_layer(core);
    // A cleared standing flag counts only while standing is being managed; without
    // flag_allow_manage the actor is not taken to be off the ground.
    const bool ungrounded = si != nullptr && (si->flags & standing_interface::flag_allow_manage) != 0 &&
                            (si->flags & standing_interface::flag_standing) == 0;
    const bool ragdolling = ph != nullptr && (ph->flags & physical_interface::flag_biped_running) != 0 &&
                            !ph->is_biped_physics_settled(false);
    const bool held = (a->flags2 & (entity_base::flags2_animation_driven | scene_member_flags2_bit)) != 0;
    const bool rappelling = core != nullptr && rappel_rope_active(core->get_inode(rappel_module_kind));
    // An unsettled ragdoll starts a fall on the first frame only, whereas missing ground does so
    // whenever the checks run. If the graph does not route EXIT_WITH_FALL, control moves on to the
    // civilian branch below.
    if ((ungrounded || (ragdolling && first)) && !held && !rappelling && !layer_holds_actor_up(layer) &&
        handles_exit_code(EXIT_WITH_FALL, false)) {
      code = EXIT_WITH_FALL;
    } else if (core != nullptr && core->is_civilian() &&
               (layer == nullptr || (layer->get_flags() & layer_keeps_gravity) == 0) &&
               (a->flags2 & entity_base::flags2_animation_driven) == 0 && !puppet_in_service(core) && ph != nullptr &&
               (ph->flags & physical_interface::flag_gravity) == 0) {
      // A scripted pose may have left him floating and tilted.
      ph->set_gravity_enabled(true);
      // m[1][1] is the y part of the up axis, which is the cosine of the tilt: 0.79 gets him stood
      // up, 0.81 leaves his pose alone.
      if (a->world_po != nullptr && a->world_po->m[1][1] < upright_dot) {
        vector3d at;
        a->get_abs_position(at);
        matrix4x4 upright;
        // His position is read beforehand and put back, but his old heading is not kept: he ends
        // up facing +z.
        upright.set_from_facing_up_v4(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f),
                                      vector4(at.x, at.y, at.z, 1.0f));
        a->set_abs_po(upright);
      }
    }
    // Cleared before the exit code is returned, so a frame that ends in a fall has used up the
    // first-frame checks as well.
    idle_flags[1] = 0;
    if (code != NO_EXIT) return code;
  }

  als_inode* als = ai_core_als_of(core);
  als::state_machine* base = als != nullptr ? als->get_layer_machine(0) : nullptr;
  // While the base layer takes no requests, idle_flags[0] stays 0 and the idle is asked for on a
  // later frame instead of being lost.
  if (base != nullptr && base->accepts_requests()) {
    // Written on each frame that gets here, and ahead of the request, so the immediate update
    // below already works with the new values.
    update_als_variables(als);
    if (!idle_requested()) {
      request_idle_animation(als);
      // The pose changes this frame, and the feet find the floor under it.
      if (als::als_force_update(als->get_system(), 0.0001f, false))
        if (standing_interface* si = find_standing_interface(a)) standing_update_fixed_step(si, true, 1.0f);
    }
  }
  return NO_EXIT;
}

void biped_idle_state::update_als_variables(als_inode* als) {
  const ai_core* core = get_ai_core();
  // A locomotion_result of NO_EXIT means a goto is still running and owns the speed; zeroing it
  // then would halt the walk.
  if (als != nullptr && core != nullptr && core->locomotion_result != NO_EXIT)
    als->set_float_param(als_var::DESIRED_SPEED, 0.0f, 0);
}

void biped_idle_state::request_idle_animation(als_inode* als) {
  on_idle_request(als);
  string_hash category;
  get_als_category(&category);
  // The idle families name categories ("Idle_Walk_Run", "Stunned"): a layer
  // already playing one of the category's states is already where the
  // unforced request would take it, and asking again would send the
  // category back to its entry state.
  const als::state_machine* layer = als != nullptr ? als->get_layer_machine(get_idle_layer()) : nullptr;
  string_hash playing;
  // Categories are compared, not states: a layer playing "Idle_Fidget" within "Idle_Walk_Run"
  // counts as being there already.
  const bool in_category = layer != nullptr && layer->get_category_name(&playing)->value == category.value;
  if (als != nullptr && (force_idle_request() || !in_category))
    als->request_state(category, get_idle_layer(), 0, false, force_idle_request(), 0);
  // Raised even when no request was sent, so a layer found in the right category is not examined
  // again on later frames.
  idle_flags[0] = 1;
}

string_hash* biped_idle_state::als_category_or(string_hash* out, uint32_t fallback) const {
  static constexpr uint32_t als_category = mash_name_hash("als_category");
  uint32_t value = fallback;
  // The node's own "als_category" replaces the fallback; without a node, or without that
  // parameter, the fallback stands.
  if (node != nullptr) node->params.get_hash(&value, als_category, fallback, nullptr);
  *out = string_hash(value);
  return out;
}

// The node's category comes first, then the locomotion layer's state name, then "Idle_Walk_Run". A
// state name whose hash is 0 counts as none. With "Sit" on the node and "Crouch_Walk" on the
// layer, the answer is "Sit".
string_hash* biped_idle_state::get_als_category(string_hash* out) const {
  uint32_t fallback = mash_name_hash("Idle_Walk_Run");
  if (const loco_inode* layer = ai_core_loco_layer(get_ai_core()))
    if (layer->get_locomotion_state_name().value != 0) fallback = layer->get_locomotion_state_name().value;
  return als_category_or(out, fallback);
}

// ---- the synced idle ----

vector3d synced_idle_destination(const vector3d& target_point, const vector3d& dir, float length,
                                 const vector3d* offset, bool global, const vector3d master_rows[3]) {
  if (std::fabs(length) <= 0.0001f) return target_point;
  // With no offset vector the actor is put back along the line to his master: point (10, 1, 5),
  // dir +x and length 1.5 give (8.5, 1, 5).
  if (offset == nullptr) return vector3d_add_scaled(target_point, dir, -length);
  // Just the direction of the offset counts, since the distance comes from length: (0, 0, 2) and
  // (0, 0, 1) give the same result.
  const vector3d v = vector3d_unit(*offset);
  vector3d turned;
  if (global) {
    const vector3d up(0.0f, 1.0f, 0.0f);
    vector3d right(1.0f, 0.0f, 0.0f);
    vector3d forward(0.0f, 0.0f, 1.0f);
    // Straight above or below, the direction gives no horizontal frame.
    if (std::fabs(vector3d_dot(dir, up)) <= 0.99f) {
      // Taking out the vertical part levels the direction: (0.6, 0.8, 0) becomes (0.6, 0, 0) and
      // then (1, 0, 0), for which right is -z.
      forward = vector3d_unit(vector3d_add_scaled(dir, up, -vector3d_dot(dir, up)));
      right = vector3d_unit(vector3d_cross(up, forward));
    }
    turned = vector3d_add_scaled(vector3d_add_scaled(vector3d_scale(right, v.x), up, v.y), forward, v.z);
  } else {
    // Made unit length again, so that any scale in the master's rows does not stretch the
    // distance.
    turned = vector3d_unit(vector3d_add_scaled(
        vector3d_add_scaled(vector3d_scale(master_rows[0], v.x), master_rows[1], v.y), master_rows[2], v.z));
  }
  return vector3d_add_scaled(target_point, turned, length);
}

void synced_biped_idle_state::update_als_variables(als_inode* als) {
  biped_idle_state::update_als_variables(als);
  actor* a = get_actor();
  if (als == nullptr || a == nullptr || a->anim_controller == nullptr) return;
  const animation_controller_handle* link = a->anim_controller->get_sync_master();
  const actor* master = link != nullptr ? link->get_owner() : nullptr;
  // Without a master this stays the plain idle: neither a destination nor a facing is written.
  if (master == nullptr) return;

  vector3d own;
  vector3d other;
  a->get_abs_position(own);
  master->get_abs_position(other);
  const vector3d dir = vector3d_unit(vector3d_sub(other, own));

  if (als->get_int_param(sync_set_pos_to_master, 0, 0, nullptr) != 0) {
    vector3d point;
    compute_target_point(point, master, a);
    const float length = als->get_float_param_or_default(sync_pos_master_offset_length, 0, 0.0f, nullptr);
    // Tells an absent vector from one that was set to zero; the two take different paths in
    // synced_idle_destination.
    bool has_offset = false;
    vector3d offset;
    als->get_vector_param(&offset, sync_pos_master_offset_vector, 0, vector3d(0.0f, 0.0f, 0.0f), &has_offset);
    const bool global = als->get_int_param(sync_pos_master_offset_global, 0, 0, nullptr) != 0;
    // The world axes stand in when the master has no matrix.
    vector3d rows[3] = {vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f)};
    if (master->world_po != nullptr)
      for (int i = 0; i < 3; ++i) rows[i] = vector3d(master->world_po->m[i][0], master->world_po->m[i][1], master->world_po->m[i][2]);
    als->set_vector_param(als_var::DESIRED_DESTINATION,
                          synced_idle_destination(point, dir, length, has_offset ? &offset : nullptr, global, rows), 0);
  }

  const info_node* biped = get_ai_core() != nullptr ? get_ai_core()->get_inode(biped_layer_module_kind) : nullptr;
  // The facing does not depend on the destination switch above. It is written unless the biped
  // module exists and opts out, so a missing module still turns the actor to his master.
  if (biped == nullptr || biped->params().get_int(ignore_sync_biped_idle_facing, 0, nullptr) == 0)
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, dir, 0);
}
