/*
 * Starts a rope from the rappel module's parameter list and keeps the actor idling until the tip
 * arrives. Activation reads the anchor, pivot and mode, has the module make the rope, then
 * prepares the idle animation. Each frame reads the module's held rope to choose between idling
 * on, attaching and ending. The state keeps no rope of its own: an attached rope stays with the
 * module on leaving, and any other is dropped there.
 */
#include "ai/behaviours/rappel/rappel_fire_state.h"

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t rappel_module_kind = 25;

constexpr uint32_t desired_rope_fire_mode = mash_name_hash("desired_rope_fire_mode");
constexpr uint32_t desired_rope_pivot = mash_name_hash("desired_rope_pivot");
constexpr uint32_t desired_attach_entity = mash_name_hash("desired_attach_entity");
constexpr uint32_t desired_attach_pos = mash_name_hash("desired_attach_pos");
constexpr uint32_t desired_fire_speed = mash_name_hash("desired_fire_speed");
constexpr uint32_t desired_fire_accel = mash_name_hash("desired_fire_accel");
constexpr uint32_t desired_fire_curve_rad = mash_name_hash("desired_fire_curve_rad");
constexpr uint32_t desired_rope_length = mash_name_hash("desired_rope_length");

// The pose the idle starts in is taken at once, not a frame late.
constexpr float immediate_update = 0.0001f;

ai_rappel_inode* rappel_module_of(const ai_core* core) {
  return core != nullptr ? as_rappel_module(core->get_inode(rappel_module_kind)) : nullptr;
}

}  // namespace

void rappel_fire_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  ai_core* core = get_ai_core();
  ai_rappel_inode* module = rappel_module_of(core);
  // The idle has already been activated by now, so without a module the state stays valid, and the
  // first frame_advance ends it with failure.
  if (module == nullptr) return;
  const param_list& p = module->params();
  const vector3d origin(0.0f, 0.0f, 0.0f);
  vector3d anchor_point;
  p.get_vector3d(&anchor_point, desired_attach_pos, &origin, nullptr);
  uint32_t anchor_handle = 0;
  p.get_entity(&anchor_handle, desired_attach_entity, 0, nullptr);
  // With handle 0 there is no anchor entity, and the point is then taken as a world position
  // instead of one in the entity's frame.
  entity_base* anchor = anchor_handle != 0 ? entity_base_from_handle(anchor_handle) : nullptr;
  uint32_t pivot = 0;
  p.get_hash(&pivot, desired_rope_pivot, 0, nullptr);

  rappel_rope* rope = nullptr;
  switch (p.get_int(desired_rope_fire_mode, 1, nullptr)) {
    case 1:
      rope = module->fire_rope(anchor_point, anchor, pivot, p.get_float(desired_fire_speed, 20.0f, nullptr),
                               p.get_float(desired_fire_accel, 10.0f, nullptr),
                               p.get_float(desired_fire_curve_rad, 1.0f, nullptr));
      break;
    case 0:
      rope = module->hook_rope(anchor_point, anchor, pivot);
      // Pivot name 0 keeps the pivot that hook_rope has just set, because set_pivot ignores 0 once
      // a pivot is chosen.
      if (module->held_rope != nullptr && !module->held_rope->attached) module->attach_held_rope(0);
      break;
    default:
      break;
  }

  if (als_inode* als = ai_core_als_of(core)) {
    const als::state_machine* base = als->get_layer_machine(0);
    if (base != nullptr && base->accepts_requests()) {
      update_als_variables(als);
      request_idle_animation(als);
    }
    als::als_force_update(als->get_system(), immediate_update, true);
  }
  // Written last, this replaces any growth set_anchor made while the rope was laid out. The rope's
  // next update works out the slack from the new value.
  if (rope != nullptr) rope->max_length = p.get_float(desired_rope_length, 10.0f, nullptr);
}

uint32_t rappel_fire_state::frame_advance(float dt) {
  ai_rappel_inode* module = rappel_module_of(get_ai_core());
  if (module == nullptr) return EXIT_WITH_FAILURE;
  const rappel_rope* rope = module->held_rope;
  if (rope != nullptr && rope->is_firing() && !rope->attached) return biped_idle_state::frame_advance(dt);
  if (rope != nullptr && rope->attached) return EXIT_WITH_SUCCESS;
  // Reached when the tip has hooked but the actor does not hang yet. With no held rope the call
  // only zeroes the climb speed.
  module->attach_held_rope(0);
  return EXIT_WITH_SUCCESS;
}

void rappel_fire_state::deactivate(const state_graph_node* next) {
  ai_rappel_inode* module = rappel_module_of(get_ai_core());
  if (module != nullptr && (module->held_rope == nullptr || !module->held_rope->attached)) module->drop_rope(3.0f, 1.0f);
  biped_idle_state::deactivate(next);
}

void bind_rappel_state_classes() { bind_state_class<rappel_fire_state>(); }
