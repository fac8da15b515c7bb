/*
 * Drives four animation states that put an actor or object on a carrier and take it off again. A
 * state reads what is pending from the carrier's module as it starts, stores the entity's handle,
 * and resolves that handle again at its end, so an entity gone in between is skipped. The pick-ups
 * attach in deactivate(), while the put-downs detach during activation and keep the handle for the
 * closing event. The pending fields are read and cleared under the module's lock.
 */
#include "ai/civilian/carry/carry_states.h"

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/civilian/carry/web_pull.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/animation_logic_system.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/vector4.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

namespace {

constexpr int32_t carry_layer = 9;
const uint32_t event_begin_pick_up = compute_string_hash("BEGIN_PICK_UP");
const uint32_t event_begin_put_down = compute_string_hash("BEGIN_PUT_DOWN");
const uint32_t event_put_down = compute_string_hash("PUT_DOWN");
const uint32_t name_carry_type = compute_string_hash("carry_type");

std_carry_inode* carrier_module(const enhanced_state& s) { return ai_carry_of(s.get_ai_core()); }

// States keep handles across frames, not pointers, so a lookup can give null and callers have to
// check for it.
entity_base* resolve(entity_handle h) { return h != 0 ? entity_base_from_handle(h) : nullptr; }

// The carry module's pending actor, taken off it.
std_carry_inode* take_pending_actor(std_carry_inode* carry) {
  if (carry == nullptr) return nullptr;
  // Reading and clearing under one hold of the lock means two callers cannot both take the same
  // pending actor.
  recursive_lock_guard hold(&carry->lock);
  std_carry_inode* pending = carry->target_actor;
  carry->target_actor = nullptr;
  return pending;
}

// The pending object's owner entity; taken off the module when `take`.
entity_base* pending_object(std_carry_inode* carry, bool take) {
  if (carry == nullptr) return nullptr;
  recursive_lock_guard hold(&carry->lock);
  manip_obj_interface* pending = carry->target_object;
  // The pick-up passes true and empties the slot; the put-down passes false and leaves the object
  // there.
  if (take) carry->target_object = nullptr;
  return pending != nullptr ? pending->get_owner() : nullptr;
}

als_inode* als_of_entity(entity_base* e) { return e != nullptr ? ai_core_als_of(ai_core_of(e)) : nullptr; }

// Sets one direction only, so set_up() calls it twice with the sides swapped.
void hook(als_inode* a, als_inode* b) {
  if (a != nullptr && a->get_system() != nullptr) a->get_system()->set_hook(b != nullptr ? b->get_system() : nullptr, 0);
}

// Adds to the list without duplicates, so modules already asked for by others stay listed once.
void needs_carry_modules(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, std_carry_inode::mash_class_hash);
}

// The pointer is taken by reference and set to null, so deactivate(), release_members() and the
// destructor can each call this in turn without deleting twice.
void delete_pull(web_pull*& pull) {
  delete pull;  // its line with it
  pull = nullptr;
}

// Row 1 serves as the up axis and row 2 as the forward axis. An entity with no world matrix gets
// the world's Y and Z axes instead.
vector3d row_of(const entity_base* e, int row) {
  const matrix4x4* po = e->world_po;
  if (po == nullptr) return row == 1 ? vector3d(0.0f, 1.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f);
  return vector3d(po->m[row][0], po->m[row][1], po->m[row][2]);
}

}  // namespace

// A null carrier gives true as well, the same as one without a standing interface.
bool carry_put_down_allows_dodge(const entity_base* carrier) {
  const standing_interface* si = carrier != nullptr ? find_standing_interface(carrier) : nullptr;
  return si == nullptr || !si->is_standing();
}

vector3d carry_throw_velocity(const vector3d& carrier_velocity, const vector3d& up, const vector3d& forward) {
  constexpr float angle = 0.5236f;
  // One call gives both factors: adding three quarters of a turn makes the first cosine a sine.
  // cos(0.5236 + 4.712389) is about 0.5 and scales up; cos(0.5236) is about 0.866 and scales
  // forward.
  const vector4 lanes = vector4_cos(vector4(angle + 4.712389f, angle, 0.0f, 0.0f),
                                    vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi));
  const vector3d direction = vector3d_add(vector3d_scale(up, lanes.x), vector3d_scale(forward, lanes.y));
  // With a carrier velocity of (2, 0, 0), up on Y and forward on Z, this gives about (1.6, 7.5,
  // 12.99).
  return vector3d_add(vector3d_scale(carrier_velocity, 0.8f), vector3d_scale(direction, 15.0f));
}

// ---- pick_up_ai_state ----

void pick_up_ai_state::post_unmash() {
  sync_anim_state::post_unmash();
  partner = 0;
  dodge_allowed = 0;
}
void pick_up_ai_state::collect_required_inodes(std::vector<uint32_t>& list) { needs_carry_modules(list); }
void pick_up_ai_state::set_up() {
  dodge_allowed = 0;
  std_carry_inode* carry = carrier_module(*this);
  std_carry_inode* pending = take_pending_actor(carry);
  actor* other = pending != nullptr ? pending->get_actor() : nullptr;
  partner = other != nullptr ? other->handle : 0;
  // The partner stays 0 here, so deactivate() later finds nobody to carry.
  if (other == nullptr) return;
  other->raise_event(event_begin_pick_up);
  als_inode* own = ai_core_als_of(get_ai_core());
  als_inode* theirs = als_of_entity(other);
  if (own != nullptr && theirs != nullptr) {
    hook(own, theirs);
    hook(theirs, own);
  }
  // No null check is needed on carry: a pending actor can only have come from a carry module that
  // exists.
  carry->params().set_hash(name_carry_type, pending->get_carry_type().value);
}
uint32_t pick_up_ai_state::frame_advance(float dt) {
  const uint32_t r = sync_anim_state::frame_advance(dt);
  if (r != NO_EXIT) return r;
  // The base's own exit codes win. The layer is looked at only while the base says NO_EXIT.
  return sync_layer_leaving() ? uint32_t{EXIT_WITH_SUCCESS} : uint32_t{NO_EXIT};
}
entity_base* pick_up_ai_state::get_slave_entity() { return resolve(partner); }
void pick_up_ai_state::deactivate(const state_graph_node* next) {
  std_carry_inode* carry = carrier_module(*this);
  // Looked up again because the partner may have vanished during the animation, in which case
  // nothing is attached.
  std_carry_inode* theirs = carry_inode_of(resolve(partner));
  if (carry != nullptr && theirs != nullptr) carry->pick_up_ai(theirs, false);
  // The carry rests on the slave link the sync animation made.
  slave_linked = 0;
  // Must follow the clearing of slave_linked, or the base would end the link that the carry still
  // depends on.
  sync_anim_state::deactivate(next);
}

// ---- put_down_ai_state ----

void put_down_ai_state::post_unmash() {
  sync_anim_state::post_unmash();
  partner = 0;
  thrown = 0;
  dodge_allowed = 0;
}
void put_down_ai_state::collect_required_inodes(std::vector<uint32_t>& list) { needs_carry_modules(list); }
void put_down_ai_state::set_up() {
  std_carry_inode* carry = carrier_module(*this);
  std_carry_inode* pending = take_pending_actor(carry);
  actor* other = pending != nullptr ? pending->get_actor() : nullptr;
  partner = 0;
  if (other == nullptr) return;
  other->raise_event(event_begin_put_down);
  partner = other->handle;
  // Detaches before the animation plays. The handle saved above is what the exit event and the
  // throw use later, since the module no longer leads to the partner.
  carry->put_down_ai(carry_inode_of(other), false);
}
void put_down_ai_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  sync_anim_state::activate(m, n, previous, arg);
  slave_linked = 1;  // this state's end releases the link the pick-up made
  if (als_inode* theirs = als_of_entity(resolve(partner))) theirs->stop_layer(carry_layer);
  std_carry_inode* carry = carrier_module(*this);
  // The partner has been put down by now, so an actor still held is another one, and the carrier's
  // layer has to keep playing for it.
  if (carry != nullptr && !carry->holds_actor())
    if (als_inode* own = ai_core_als_of(get_ai_core())) own->stop_layer(carry_layer);
  const bool airborne = carry_put_down_allows_dodge(get_actor());
  thrown = airborne ? 1 : 0;
  dodge_allowed = airborne ? 1 : 0;
}
uint32_t put_down_ai_state::frame_advance(float dt) {
  // Sampled again on each frame, while dodge_allowed keeps its value from activation. A carrier
  // that starts in the air and lands before the end goes from 1 to 0, exits with EXIT_WITH_LAND
  // and throws nobody.
  thrown = carry_put_down_allows_dodge(get_actor()) ? 1 : 0;
  const uint32_t r = sync_anim_state::frame_advance(dt);
  // Success and failure of the base are both replaced by the jump or land code; other exit codes
  // pass through unchanged.
  const bool final = r == EXIT_WITH_SUCCESS || r == EXIT_WITH_FAILURE || (r == NO_EXIT && sync_layer_leaving());
  if (!final) return r;
  return thrown != 0 ? uint32_t{EXIT_WITH_JUMP} : uint32_t{EXIT_WITH_LAND};
}
entity_base* put_down_ai_state::get_slave_entity() { return resolve(partner); }
void put_down_ai_state::deactivate(const state_graph_node* next) {
  sync_anim_state::deactivate(next);
  entity_base* other = resolve(partner);
  if (other == nullptr) return;
  other->raise_event(event_put_down);
  if (thrown == 0) return;
  entity_orient_to(other, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), false);
  physical_interface* theirs = find_physical_interface(other);
  actor* self = get_actor();
  if (theirs == nullptr || self == nullptr) return;
  vector3d carrier_velocity(0.0f, 0.0f, 0.0f);
  // Without a physical interface the carrier's velocity stays zero, and the throw is the 15 m/s
  // part alone.
  if (physical_interface* own = find_physical_interface(self)) own->get_velocity(carrier_velocity);
  const vector3d v = carry_throw_velocity(carrier_velocity, row_of(self, 1), row_of(self, 2));
  vector3d current(0.0f, 0.0f, 0.0f);
  theirs->get_velocity(current);
  // Only the difference is applied, so the partner ends up with v whatever its motion was. If v is
  // (1.6, 7.5, 12.99) and it already moves at (0, 0, 3), the change is (1.6, 7.5, 9.99).
  theirs->apply_force(vector3d_sub(v, current), true);
}

// ---- pick_up_obj_state ----

pick_up_obj_state::~pick_up_obj_state() { delete_pull(pull); }

void pick_up_obj_state::post_unmash() {
  play_single_anim_state::post_unmash();
  object = 0;
  // Overwritten without a delete, so this has to run before begin() has stored a pull; otherwise
  // that pull would leak.
  pull = nullptr;
  dodge_allowed = 0;
}
void pick_up_obj_state::release_members() {
  delete_pull(pull);
  play_single_anim_state::release_members();
}
void pick_up_obj_state::collect_required_inodes(std::vector<uint32_t>& list) { needs_carry_modules(list); }
void pick_up_obj_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  play_single_anim_state::activate(m, n, previous, arg);
  dodge_allowed = 0;
  begin();
}
void pick_up_obj_state::begin() {
  entity_base* thing = pending_object(carrier_module(*this), true);
  if (thing == nullptr) return;
  object = thing->handle;
  // Frees a pull left from an earlier activation before the pointer is replaced.
  delete_pull(pull);
  pull = new web_pull(get_actor(), thing, web_pull_shoot_time, web_pull_pull_time);
  thing->raise_event(event_begin_pick_up);
  thing->enable_collisions(0, 1);
}
uint32_t pick_up_obj_state::frame_advance(float dt) {
  const uint32_t r = play_single_anim_state::frame_advance(dt);
  if (pull != nullptr) pull->update(dt);
  // The exit code is the animation's alone; how far the pull has come neither delays nor hastens
  // the end.
  return r;
}
void pick_up_obj_state::deactivate(const state_graph_node* next) {
  if (entity_base* thing = resolve(object)) {
    std_carry_inode* carry = carrier_module(*this);
    // Only an object with a manip interface joins the carried list, but the attachment below is
    // made either way.
    if (manip_obj_interface* manip = carry_manip_of(thing); manip != nullptr && carry != nullptr) carry->add_object(manip);
    carry_attach_object_to_spine(get_actor(), thing);
  }
  delete_pull(pull);
  play_single_anim_state::deactivate(next);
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
  begin();
  dodge_allowed = carry_put_down_allows_dodge(get_actor()) ? 1 : 0;
}
void put_down_obj_state::begin() {
  std_carry_inode* carry = carrier_module(*this);
  entity_base* thing = pending_object(carry, false);
  if (thing == nullptr) return;
  thing->raise_event(event_begin_put_down);
  object = thing->handle;
  // A pending object implies a carry module, so carry is not null here. The object leaves the
  // carried list before it is placed.
  if (manip_obj_interface* manip = carry_manip_of(thing)) carry->drop_object(manip);
  carry_place_object(get_actor(), thing, carry);
}
void put_down_obj_state::deactivate(const state_graph_node* next) {
  play_single_anim_state::deactivate(next);
  // Sent after the base has finished, and only if the object still exists.
  if (entity_base* thing = resolve(object)) thing->raise_event(event_put_down);
}

void bind_carry_state_classes() {
  bind_carry_mash_classes();
  bind_state_class<play_single_anim_state>();
  bind_state_class<pick_up_ai_state>();
  bind_state_class<put_down_ai_state>();
  bind_state_class<pick_up_obj_state>();
  bind_state_class<put_down_obj_state>();
}
