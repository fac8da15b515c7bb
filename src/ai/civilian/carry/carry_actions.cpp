/*
 * The three actions share one pattern: setup stores a target handle and names the animation, start
 * requests that animation and prepares the target, and stop cleans up. The two pick-ups hand the
 * target to the acting actor's carry module in update, once the base class returns 1, while the
 * put-down does its hand-over in start. Since the target is kept as a handle and resolved again at
 * each step, one that has gone in between is skipped instead of being reached through a stale
 * pointer. setup has to come before start, which works on whatever handle it finds.
 */
#include "ai/civilian/carry/carry_actions.h"

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/civilian/carry/web_pull.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/manip/manip_obj_interface.h"

namespace {

// Serves both as the animation layer and as the number given to attach_to_master and end_slave, so
// the bond is ended with the same value it was made with.
constexpr int32_t carry_layer = 9;
const uint32_t event_begin_pick_up = compute_string_hash("BEGIN_PICK_UP");
const uint32_t event_begin_put_down = compute_string_hash("BEGIN_PUT_DOWN");
const uint32_t event_put_down = compute_string_hash("PUT_DOWN");

entity_base* resolve(entity_handle h) { return h != 0 ? entity_base_from_handle(h) : nullptr; }

std_carry_inode* own_carry(const ai_action_nugget& a) { return carry_inode_of(a.get_actor()); }

// Yields 0 for no object or no owner, which resolve later turns into null without a lookup.
entity_handle owner_handle(const manip_obj_interface* object) {
  const entity_base* e = object != nullptr ? object->get_owner() : nullptr;
  return e != nullptr ? e->handle : 0;
}

// The actor behind a handle, when it is one.
actor* actor_at(entity_handle h) {
  // The kind is checked before the downcast, so a handle to some other entity gives null.
  entity_base* e = resolve(h);
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr;
}

}  // namespace

// ---- pick_up_ai_action ----

pick_up_ai_action::pick_up_ai_action(ai_core* owner, string_hash id) : play_anim_ai_action(owner, id) {}

void pick_up_ai_action::setup(std_carry_inode* carry) {
  std_carry_inode* chosen = carry;
  if (chosen == nullptr)
    if (std_carry_inode* own = own_carry(*this)) chosen = own->target_actor;
  const actor* a = chosen != nullptr ? chosen->get_actor() : nullptr;
  target = a != nullptr ? a->handle : 0;
  set_anim(string_hash("Pick_Up_AI"), carry_layer, true);
}

void pick_up_ai_action::start() {
  request_anim();
  active = 1;
  done = 0;
  enslaved = 0;
  actor* other = actor_at(target);
  actor* self = get_actor();
  // Without a target the actor still plays its own animation, and enslaved stays 0.
  if (other == nullptr) return;
  ai_core* core = other->get_ai_core();
  // A target that is already a slave is left as it is and enslaved stays 0, so stop won't end a
  // bond this action didn't make.
  if (core != nullptr && self != nullptr && (core->flags & ai_core_flags::slave) == 0)
    enslaved = core->attach_to_master(self->handle, carry_layer) ? 1 : 0;
  if (other->anim_controller != nullptr && self != nullptr)
    other->anim_controller->set_sync_master(self->anim_controller, 0);
  if (als_inode* als = ai_core_als_of(core))
    als->request_state(string_hash("Picked_Up_By_AI"), carry_layer, 1, true, false, 0);
  other->raise_event(event_begin_pick_up);
}

int32_t pick_up_ai_action::update(float dt) {
  const int32_t r = play_anim_ai_action::update(dt);
  if (r != 1) return r;
  std_carry_inode* own = own_carry(*this);
  std_carry_inode* theirs = carry_inode_of(resolve(target));
  if (own != nullptr && theirs != nullptr) own->pick_up_ai(theirs, false);
  done = 1;
  return r;
}

void pick_up_ai_action::stop(bool interrupted) {
  actor* other = actor_at(target);
  // Interrupted before the hand-over, with enslaved at 1, the bond to this actor is ended and
  // layer 9 is stopped on the target. With done at 1 both are left in place for the carrying that
  // follows.
  if (done == 0 && other != nullptr) {
    ai_core* core = other->get_ai_core();
    if (enslaved != 0 && core != nullptr && get_actor() != nullptr) core->end_slave(get_actor()->handle, carry_layer);
    if (als_inode* als = ai_core_als_of(core)) als->stop_layer(carry_layer);
  }
  // Outside the test on done, because the target stops following this actor's animation however
  // the action ends.
  if (other != nullptr && other->anim_controller != nullptr) other->anim_controller->set_sync_master(nullptr, 0);
  if (done == 0) play_anim_ai_action::stop(interrupted);
  active = 0;
  target = 0;
  done = 0;
}

// ---- pick_up_obj_action ----

pick_up_obj_action::pick_up_obj_action(ai_core* owner, string_hash id) : play_anim_ai_action(owner, id) {}

// Covers an action destroyed while its pull still exists; after stop the pointer is null and the
// delete does nothing.
pick_up_obj_action::~pick_up_obj_action() { delete pull; }

void pick_up_obj_action::setup(manip_obj_interface* object) {
  manip_obj_interface* chosen = object;
  if (chosen == nullptr)
    if (std_carry_inode* own = own_carry(*this)) chosen = own->target_object;
  target = owner_handle(chosen);
  set_anim(string_hash("Pick_Up_Obj"), 0, true);
}

void pick_up_obj_action::start() {
  request_anim();
  active = 1;
  done = 0;
  enslaved = 0;
  entity_base* thing = resolve(target);
  if (thing == nullptr) return;
  thing->raise_event(event_begin_pick_up);
  // A start repeated without a stop in between would otherwise leak the earlier pull.
  delete pull;
  pull = new web_pull(get_actor(), thing, web_pull_shoot_time, web_pull_pull_time);
}

int32_t pick_up_obj_action::update(float dt) {
  const int32_t r = play_anim_ai_action::update(dt);
  if (r != 1) return r;
  if (pull != nullptr) pull->update(dt);
  if (entity_base* thing = resolve(target)) {
    std_carry_inode* own = own_carry(*this);
    // An object without a manip interface isn't listed as carried, yet is still attached to the
    // spine below.
    if (manip_obj_interface* manip = carry_manip_of(thing); manip != nullptr && own != nullptr) own->add_object(manip);
    carry_attach_object_to_spine(get_actor(), thing);
  }
  done = 1;
  return r;
}

void pick_up_obj_action::stop(bool interrupted) {
  play_anim_ai_action::stop(interrupted);
  delete pull;  // its line with it
  // Cleared so that neither the destructor nor the next start deletes the same pull twice.
  pull = nullptr;
  target = 0;
  done = 0;
  enslaved = 0;
}

// ---- put_down_obj_action ----

put_down_obj_action::put_down_obj_action(ai_core* owner, string_hash id) : play_anim_ai_action(owner, id) {}

void put_down_obj_action::setup(manip_obj_interface* object) {
  manip_obj_interface* chosen = object;
  if (chosen == nullptr)
    if (std_carry_inode* own = own_carry(*this)) chosen = own->carried_objects.front();
  target = owner_handle(chosen);
  set_anim(string_hash("Put_Down_Obj"), 0, true);
}

void put_down_obj_action::start() {
  request_anim();
  active = 1;
  entity_base* thing = resolve(target);
  if (thing == nullptr) return;
  thing->raise_event(event_begin_put_down);
  std_carry_inode* own = own_carry(*this);
  // The object leaves the carried list as the animation begins, so an interrupted put-down has
  // already let go of it.
  if (manip_obj_interface* manip = carry_manip_of(thing); manip != nullptr && own != nullptr) own->drop_object(manip);
  carry_place_object(get_actor(), thing, own);
}

void put_down_obj_action::stop(bool interrupted) {
  // Raised on an interrupted end as well, provided the object still exists.
  if (entity_base* thing = resolve(target)) thing->raise_event(event_put_down);
  play_anim_ai_action::stop(interrupted);
}
