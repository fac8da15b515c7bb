/*
 * Hands a pending carry target from the carrier's carry module to a state, and turns the end of
 * the animation into an exit code. Targets are read under the module's lock and kept as handles,
 * with 0 for none, so no state holds a pointer to one. The actor states take theirs in set_up, the
 * object states in activate once the base has run. The carrier's footing then decides whether a
 * put-down allows a dodge and whether it ends as a jump or a landing.
 */
#include "ai/civilians/carry_states.h"

#include "ai/core/ai_framework_nodes.h"
#include "ai/core/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/standing/standing_interface.h"

namespace {

std_carry_inode* carrier_module(const enhanced_state& s) { return ai_carry_of(s.get_ai_core()); }

// The carry module's pending actor, taken off it, as its actor's handle.
entity_handle take_pending_actor(const enhanced_state& s) {
  std_carry_inode* carry = carrier_module(s);
  if (carry == nullptr) return 0;
  // The lock spans both the read and the clear, so two callers cannot take the same pending actor.
  recursive_lock_guard hold(&carry->lock);
  std_carry_inode* pending = carry->target_actor;
  carry->target_actor = nullptr;
  actor* a = pending != nullptr ? pending->get_actor() : nullptr;
  return a != nullptr ? a->handle : 0;
}

// The pending object's entity handle; taken off the module when `take`.
entity_handle pending_object(const enhanced_state& s, bool take) {
  std_carry_inode* carry = carrier_module(s);
  if (carry == nullptr) return 0;
  recursive_lock_guard hold(&carry->lock);
  manip_obj_interface* pending = carry->target_object;
  // A pick-up passes true and empties the slot, so asking again gives 0; a put-down passes false
  // and leaves the object pending on the module.
  if (take) carry->target_object = nullptr;
  entity_base* owner = pending != nullptr ? pending->get_owner() : nullptr;
  return owner != nullptr ? owner->handle : 0;
}

// Shared by the four states; adding as unique keeps a hash that is already in the list from
// appearing twice.
void needs_carry_modules(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, std_carry_inode::mash_class_hash);
}

}  // namespace

bool carry_put_down_allows_dodge(const entity_base* carrier) {
  // A null carrier ends up like one without a standing interface: the result is true.
  const standing_interface* si = carrier != nullptr ? find_standing_interface(carrier) : nullptr;
  return si == nullptr || !si->is_standing();
}

// ---- pick_up_ai_state ----

void pick_up_ai_state::post_unmash() {
  // The base restores itself first; then the run-time fields get the constructor's values again,
  // whatever the loaded bytes held.
  sync_anim_state::post_unmash();
  partner = 0;
  dodge_allowed = 0;
}
void pick_up_ai_state::collect_required_inodes(std::vector<uint32_t>& list) { needs_carry_modules(list); }
void pick_up_ai_state::set_up() {
  dodge_allowed = 0;
  partner = take_pending_actor(*this);
}
uint32_t pick_up_ai_state::frame_advance(float dt) {
  const uint32_t r = sync_anim_state::frame_advance(dt);
  // An exit code from the base wins; the layer is asked only while the base reports NO_EXIT.
  if (r != NO_EXIT) return r;
  return sync_layer_leaving() ? uint32_t{EXIT_WITH_SUCCESS} : uint32_t{NO_EXIT};
}
entity_base* pick_up_ai_state::get_slave_entity() { return partner != 0 ? entity_base_from_handle(partner) : nullptr; }

// ---- put_down_ai_state ----

void put_down_ai_state::post_unmash() {
  sync_anim_state::post_unmash();
  partner = 0;
  thrown = 0;
  dodge_allowed = 0;
}
void put_down_ai_state::collect_required_inodes(std::vector<uint32_t>& list) { needs_carry_modules(list); }
// The other two bytes are left alone here because activate writes both.
void put_down_ai_state::set_up() { partner = take_pending_actor(*this); }
void put_down_ai_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  sync_anim_state::activate(m, n, previous, arg);
  slave_linked = 1;  // this state's end releases the link the pick-up made
  // One footing test fills both bytes, but later frames refresh only thrown; dodge_allowed keeps
  // its value from activation.
  const bool airborne = carry_put_down_allows_dodge(get_actor());
  thrown = airborne ? 1 : 0;
  dodge_allowed = airborne ? 1 : 0;
}
uint32_t put_down_ai_state::frame_advance(float dt) {
  // Tested before the base frame, so the exit follows the footing of the last frame, not of the
  // start. A carrier that starts in the air and has landed by then ends with EXIT_WITH_LAND.
  thrown = carry_put_down_allows_dodge(get_actor()) ? 1 : 0;
  const uint32_t r = sync_anim_state::frame_advance(dt);
  const bool final = r == EXIT_WITH_SUCCESS || r == EXIT_WITH_FAILURE || (r == NO_EXIT && sync_layer_leaving());
  // NO_EXIT with the layer still playing, and codes other than success or failure, pass through
  // unchanged.
  if (!final) return r;
  return thrown != 0 ? uint32_t{EXIT_WITH_JUMP} : uint32_t{EXIT_WITH_LAND};
}
entity_base* put_down_ai_state::get_slave_entity() { return partner != 0 ? entity_base_from_handle(partner) : nullptr; }

// ---- pick_up_obj_state ----

void pick_up_obj_state::post_unmash() {
  play_single_anim_state::post_unmash();
  object = 0;
  web_pull = nullptr;
  dodge_allowed = 0;
}
void pick_up_obj_state::collect_required_inodes(std::vector<uint32_t>& list) { needs_carry_modules(list); }
void pick_up_obj_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  play_single_anim_state::activate(m, n, previous, arg);
  dodge_allowed = 0;
  object = pending_object(*this, true);
}

// ---- put_down_obj_state ----

void put_down_obj_state::post_unmash() {
  play_single_anim_state::post_unmash();
  object = 0;
  dodge_allowed = 0;
}
void put_down_obj_state::collect_required_inodes(std::vector<uint32_t>& list) { needs_carry_modules(list); }
void put_down_obj_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                  uint32_t arg) {
  play_single_anim_state::activate(m, n, previous, arg);
  object = pending_object(*this, false);
  dodge_allowed = carry_put_down_allows_dodge(get_actor()) ? 1 : 0;
}

void bind_carry_state_classes() {
  bind_state_class<play_single_anim_state>();
  bind_state_class<pick_up_ai_state>();
  bind_state_class<put_down_ai_state>();
  bind_state_class<pick_up_obj_state>();
  bind_state_class<put_down_obj_state>();
}
