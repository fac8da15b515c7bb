/*
 * Lets an actor carry other actors and objects, and shows a glyph over an actor the hero may pick
 * up. The frame pass asks wants_frame first; frame_advance then re-hangs the carried actors on
 * their bones and steps the prompt, and post_frame_advance pins a carried actor to its parent.
 * pick_up_ai sets a slave link, collision filter, animation states, parent and physics, which
 * put_down_ai undoes when called with release. Carrier and carried point at each other through
 * carried_actors and carried_by, so linking and unlinking must change both ends, carrier's lock
 * first. The prompt's glyph work goes through carry_main_thread_call, whose lambdas look at
 * prompt_button again under the lock, since it may have changed before they run.
 */
#include "ai/civilian/carry/std_carry_inode.h"

#include <cfloat>

#include "ai/civilian/carry/carry_main_thread.h"
#include "ai/combat/moves/move_camera.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/ai_world_services.h"
#include "ai/locomotion/als_inode.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/animation_logic_system.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/measures/entity_position.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/base/interfaces_ui.h"
#include "interfaces/player/face_button_system.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision_geometry.h"
#include "entity/model/services/game_state.h"

namespace {

// This is both the animation layer and the priority given to attach_to_master and end_slave, so a
// change here moves both together.
constexpr int32_t carry_layer = 9;
// A request made by the pick-up takes effect in the frame it is made.
constexpr float immediate_step = 0.0001f;

// The collision-filter bits a carried actor's geometry swaps.
constexpr uint32_t colgeom_collides = 0x10;
constexpr uint32_t colgeom_carried = 0x100;

const uint32_t name_carry_type = compute_string_hash("carry_type");
const uint32_t name_carry_bone = compute_string_hash("carry_bone");
const uint32_t name_allow_pickup = compute_string_hash("allow_pickup");
const uint32_t name_allow_putdown = compute_string_hash("allow_putdown");
const uint32_t name_allow_web_pickup = compute_string_hash("allow_web_pickup");
const uint32_t name_use_simple_prompts = compute_string_hash("use_simple_prompts");
const uint32_t name_button_targeted = compute_string_hash("button_targeted");
const uint32_t name_allow_button_tip = compute_string_hash("allow_button_tip");
const uint32_t name_drop_target = compute_string_hash("drop_target");
// Used in two cases: the carried layer has no "carry_bone" parameter, or the carried actor has no
// animation module to ask.
const uint32_t default_carry_bone = compute_string_hash("BIP01 R CLAVICLE");
const uint32_t head_bone = compute_string_hash("BIP01 HEAD");
const uint32_t event_picked_up = compute_string_hash("PICKED_UP");
const uint32_t state_carry = compute_string_hash("Carry");
const uint32_t state_carried_sync = compute_string_hash("Carried_Sync");
const uint32_t state_carried = compute_string_hash("Carried");

als_inode* als_of(const std_carry_inode* m) { return m != nullptr ? ai_core_als_of(m->get_owner()) : nullptr; }

// The interface's class is checked before the cast, so an entity whose player interface is of
// another class gives null, as does a null entity.
player_interface* player_of(entity_base* e) {
  generic_interface* gi = e != nullptr ? entity_get_interface(e, interface_type_player) : nullptr;
  return gi != nullptr && gi->is_a(player_interface::mash_class_hash) ? static_cast<player_interface*>(gi) : nullptr;
}

matrix4x4 identity() {
  matrix4x4 m;
  m.set_identity();
  return m;
}

// The carried actor's collision filter: carried, it stops colliding as a
// character; its geometry is a member's conglomerate owner's.
void set_carried_filter(actor* a, bool carried) {
  entity_base* holder = a->is_member() ? a->get_conglom_owner() : a;
  collision_geometry* g = holder != nullptr ? holder->get_colgeom() : nullptr;
  if (g != nullptr) {
    const uint32_t on = carried ? colgeom_carried : colgeom_collides;
    const uint32_t off = carried ? colgeom_collides : colgeom_carried;
    // One bit is cleared as the other is set, and unrelated bits stay. Flags 0x11 become (0x11 &
    // ~0x10) | 0x100 = 0x101 when carried, and 0x11 again when put down.
    g->geometry_flags = (g->geometry_flags & ~off) | on;
    return;
  }
  // With no geometry to write to, the same two bits are swapped through the actor's own setter.
  a->set_colgeom_flags(colgeom_collides, !carried);
  a->set_colgeom_flags(colgeom_carried, carried);
}

// Physics and collisions of a carried actor off (carried) or back on.
void set_carried_physics(actor* carried, actor* carrier, bool is_carried) {
  if (physical_interface* pi = find_physical_interface(carried)) {
    // The velocity is cancelled on pick-up and put-down alike, ahead of the physics switch, so
    // that old motion is not carried across the change.
    pi->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
    pi->set_physics_enabled(!is_carried);
  }
  if (standing_interface* si = find_standing_interface(carried))
    si->set_bit(standing_interface::flag_allow_manage, !is_carried);
  carried->enable_collisions(is_carried ? 0u : 1u, 1u);
  // Ignoring collisions is mutual and needs both handles, so without a carrier just the carried
  // actor's own switches are changed.
  if (carrier == nullptr) return;
  if (is_carried) {
    carried->add_collision_ignorance(carrier->handle);
    carrier->add_collision_ignorance(carried->handle);
  } else {
    carried->remove_collision_ignorance(carrier->handle);
    carrier->remove_collision_ignorance(carried->handle);
  }
}

// Hangs the carried actor from the carrier's member of that name, on it
// exactly; from the carrier itself, where it is, when there is none.
void hang_from(actor* carrier, actor* carried, uint32_t bone) {
  conglomerate* c = as_conglomerate(carrier);
  entity_base* member = c != nullptr && c->has_member_for_linking(bone) ? c->get_member_by_name(bone) : nullptr;
  if (member != nullptr) {
    carried->set_parent_rel(member);
    // The parent must be set first: the identity transform is relative to the parent, and so puts
    // the actor exactly on the member.
    carried->set_rel_po(identity());
    return;
  }
  carried->set_parent_rel(carrier);
}

// The "carry_bone" of the layer the carried animation plays on.
uint32_t carry_bone_of(const als_inode* als, bool* found) {
  // The default bone comes back when the parameter is absent, so a caller that must tell the two
  // cases apart has to pass `found`.
  string_hash bone;
  als->get_hash_param(&bone, name_carry_bone, carry_layer, string_hash(default_carry_bone), found);
  return bone.value;
}

void request_carry_state(als_inode* als, uint32_t state, bool sync) {
  als->request_state(string_hash(state), carry_layer, 1, sync, false, 0);
}

void force_update(als::animation_logic_system* system) {
  if (system != nullptr) als::als_force_update(system, immediate_step, true);
}

// The carry layer back to its start (the layer's machine told to leave).
void reset_carry_layer(als_inode* als) {
  if (als != nullptr) als->stop_layer(carry_layer);
}

void set_partner(als_inode* a, als_inode* b) {
  if (a != nullptr) a->set_partner(b);
}

// Holds an animation system's lock for a scope, and does nothing for a null system. The lock
// pointer is kept so that the destructor releases the very lock that was entered; copying is
// forbidden because a second destructor would release it twice.
struct als_lock_scope {
  recursive_lock* lock;
  explicit als_lock_scope(als::animation_logic_system* system) : lock(system != nullptr ? system->get_lock() : nullptr) {
    if (lock != nullptr) recursive_lock_enter(lock);
  }
  ~als_lock_scope() {
    if (lock != nullptr) recursive_lock_release(lock);
  }
  als_lock_scope(const als_lock_scope&) = delete;
  als_lock_scope& operator=(const als_lock_scope&) = delete;
};

// ---- the hero and the face-button glyphs ----

entity_handle hero_current_target(entity_base* hero) {
  const player_interface* pi = player_of(hero);
  return pi != nullptr ? pi->get_current_target() : 0;
}

int32_t show_glyph(int32_t type) {
  // -1 is the value prompt_button uses for "no glyph", so a missing button system looks the same
  // as nothing shown.
  if (!interfaces_ui().face_buttons_exist()) return -1;
  return interfaces_ui().show_game_button(type, -1.0f, 0.0f);
}
void remove_glyph(int32_t id) { interfaces_ui().remove_game_button(id); }

}  // namespace

// ---- set-up and teardown ----

std_carry_inode::std_carry_inode() {
  lock = recursive_lock{};
  init_runtime();
}

// Allocates both lists without freeing earlier ones, so it must run on a module whose lists are
// not made yet. The zeros in pickup_pass and pickup_seen mean that no answer is kept: an even
// serial matches no pass, and a count of 0 is never reused.
void std_carry_inode::init_runtime() {
  carried_by = nullptr;
  target_actor = nullptr;
  target_object = nullptr;
  pickup_pass = 0;
  pickup_seen = 0;
  prompt_button = -1;
  prompt_state = carry_prompt::hidden;
  prompt_age = 0.0f;
  carried_actors.create();
  carried_objects.create();
}

void std_carry_inode::post_unmash() {
  info_node::post_unmash();
  // The loaded bytes of the lock and the list pointers mean nothing until they are overwritten
  // here, so neither may be used before this point.
  lock = recursive_lock{};
  init_runtime();
}

namespace {

// Out of every link without touching the actors: this module leaves its
// carrier's list, what it carries forgets it, and a glyph it shows goes.
void unlink_module(std_carry_inode* self) {
  // The prompt's queued calls capture the module's pointer, so they are dealt with before anything
  // is torn down.
  carry_forget_queued(self);
  if (self->prompt_button > -1) {
    const int32_t id = self->prompt_button;
    // Queued under null and capturing just the id, this removal does not need the module to exist
    // when it runs.
    carry_main_thread_call(nullptr, [id]() { remove_glyph(id); });
    self->prompt_button = -1;
  }
  std_carry_inode* carrier = nullptr;
  {
    recursive_lock_guard hold(&self->lock);
    carrier = self->carried_by;
    self->carried_by = nullptr;
    for (std_carry_inode* c : self->carried_actors) {
      recursive_lock_guard theirs(&c->lock);
      // The back link is cleared only while it still names this module, so one that has since
      // moved to another carrier keeps its new link.
      if (c->carried_by == self) c->carried_by = nullptr;
    }
    self->carried_actors.clear();
    for (manip_obj_interface* o : self->carried_objects)
      if (o->ai_link == self) o->ai_link = nullptr;
    self->carried_objects.clear();
    self->target_actor = nullptr;
    self->target_object = nullptr;
  }
  // The carrier's lock is taken with this one free: the order is always
  // carrier first.
  if (carrier != nullptr) {
    recursive_lock_guard hold(&carrier->lock);
    carrier->carried_actors.erase_first(self);
    if (carrier->target_actor == self) carrier->target_actor = nullptr;
  }
}

}  // namespace

// Unlinking walks the lists, so it comes before they are deleted. Running after release_members is
// harmless: the lists are then null, read as empty, and deleting null does nothing.
std_carry_inode::~std_carry_inode() {
  unlink_module(this);
  carried_actors.destroy();
  carried_objects.destroy();
}

void std_carry_inode::release_members() {
  unlink_module(this);
  carried_actors.destroy();
  carried_objects.destroy();
  info_node::release_members();
}

void std_carry_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  // Just this module's own pointers are cleared. A former carrier's list is not told, so links
  // have to be undone before the owner changes.
  carried_by = nullptr;
  target_actor = nullptr;
  target_object = nullptr;
}

bool std_carry_inode::wants_frame(uint32_t pass) const {
  if (pass == 1) return carried_by != nullptr;
  // A carried module's prompt never asks for "allow_pickup".
  if (carried_by != nullptr) return true;
  // The kept answer while the parameters' write count has not moved. The
  // count is read before the parameter: a write that lands between the two
  // moves it past what is kept, and the next choice reads again.
  const uint32_t changes = params().change_count() & 0x7FFFFFFFu;
  // A count of 0 forces a read, because 0 in the upper bits of pickup_seen stands for "nothing
  // kept". Masking to 31 bits leaves room for the answer in bit 0.
  const bool pickup =
      changes != 0 && (pickup_seen >> 1) == changes ? (pickup_seen & 1) != 0 : read_allow_pickup(changes);
  const uint32_t serial = module_pass_serial();
  // Stamped once pickup_seen holds the right answer, whether that was read now or reused. An even
  // serial is not stamped, so the prompt step then reads the parameter itself.
  if ((serial & 1) != 0) pickup_pass = serial;
  // A shown glyph keeps the module running even after pick-up is no longer allowed; without that,
  // update_prompt would not run again to remove it.
  return pickup || !carried_actors.empty() || !carried_objects.empty() || prompt_button > -1;
}

bool std_carry_inode::read_allow_pickup(uint32_t changes) const {
  const bool pickup = allows_pickup();
  // With a write count of 5 and pick-up allowed this stores (5 << 1) | 1 = 11. The next choice
  // finds 11 >> 1 = 5, takes bit 0 as true and skips the parameter.
  pickup_seen = (changes << 1) | (pickup ? 1u : 0u);
  return pickup;
}

bool std_carry_inode::allows_pickup_this_pass() const {
  // Only odd serials are kept (a fresh module holds 0): a match is the
  // open pass whose choice read it, and the answer is the one it kept.
  if ((pickup_pass & 1) != 0 && pickup_pass == module_pass_serial()) return (pickup_seen & 1) != 0;
  return allows_pickup();
}

// ---- actors ----

bool std_carry_inode::pick_up_ai(std_carry_inode* carried, bool enslave) {
  if (carried == nullptr || carried == this) return false;
  recursive_lock_guard hold(&lock);
  actor* carrier_actor = get_actor();
  actor* carried_actor = carried->get_actor();
  ai_core* carried_core = carried->get_owner();
  // An actor that is already a slave skips the attach, whatever `enslave` says.
  const bool slave = carried_core != nullptr && (carried_core->flags & ai_core_flags::slave) != 0;
  if (!slave) {
    if (!enslave || carried_core == nullptr || carrier_actor == nullptr) return false;
    // The attach is the last check because it takes effect at once. The refusals before it leave
    // both modules as they were.
    if (!carried_core->attach_to_master(carrier_actor->handle, carry_layer)) return false;
  }
  if (target_actor == carried) target_actor = nullptr;
  if (carried_actor != nullptr) set_carried_filter(carried_actor, true);

  carried_actors.push_back(carried);
  {
    recursive_lock_guard theirs(&carried->lock);
    carried->carried_by = this;
  }
  if (carried_actor != nullptr && carried_actor->anim_controller != nullptr)
    carried_actor->anim_controller->set_sync_master(nullptr, 0);

  als_inode* own_als = als_of(this);
  als_inode* their_als = als_of(carried);
  // The carrier goes to "Carry" even when the carried actor has no animation module. With both
  // present, they are made partners in both directions before the carried side's synced requests
  // below.
  if (own_als != nullptr) {
    request_carry_state(own_als, state_carry, false);
    if (their_als != nullptr) {
      set_partner(own_als, their_als);
      set_partner(their_als, own_als);
    }
  }
  if (carried_actor != nullptr && carrier_actor != nullptr) {
    if (their_als != nullptr) {
      // The lock covers the whole run of request, update and bone look-up, so no other thread
      // holding it can step the system in between.
      als_lock_scope held(their_als->get_system());
      request_carry_state(their_als, state_carried_sync, true);
      // The forced update makes the layer take up "Carried_Sync" now, so the bone is read after
      // that request has been handled. The actor is hung before "Carried" is requested.
      force_update(their_als->get_system());
      hang_from(carrier_actor, carried_actor, carry_bone_of(their_als, nullptr));
      request_carry_state(their_als, state_carried, true);
      force_update(their_als->get_system());
    } else {
      hang_from(carrier_actor, carried_actor, default_carry_bone);
    }
    set_carried_physics(carried_actor, carrier_actor, true);
  }
  if (player_interface* pi = player_of(carrier_actor)) pi->set_carrying(true);
  if (carried_actor != nullptr) carried_actor->raise_event(event_picked_up);
  // The carrier copies the type of what it takes into its own parameters. Putting the actor down
  // does not clear it, so it keeps the type of the last pick-up.
  params().set_hash(name_carry_type, carried->get_carry_type().value);
  return true;
}

void std_carry_inode::put_down_ai(std_carry_inode* carried, bool release) {
  recursive_lock_guard hold(&lock);
  // Null picks the oldest entry. A module that is not in the list gives a null entry: the actor's
  // part is skipped, but the clean-up below still runs if the list is empty.
  std_carry_inode* entry = carried != nullptr ? (carried_actors.contains(carried) ? carried : nullptr)
                                              : carried_actors.front();
  if (entry != nullptr) {
    actor* carried_actor = entry->get_actor();
    std_carry_inode* carrier_module = nullptr;
    {
      recursive_lock_guard theirs(&entry->lock);
      carrier_module = entry->carried_by;
      entry->carried_by = nullptr;
    }
    actor* carrier_actor = carrier_module != nullptr ? carrier_module->get_actor() : nullptr;
    als_inode* their_als = als_of(entry);
    if (carried_actor != nullptr) carried_actor->set_parent_rel(nullptr);
    set_partner(their_als, nullptr);
    // Without release the actor is still unhung and gets its physics back, but it stays a slave
    // and its carry layer is left as it is.
    if (release) {
      // The handle and priority match those pick_up_ai passed to attach_to_master, so the link
      // ended is the one made there.
      if (ai_core* core = entry->get_owner(); core != nullptr && get_actor() != nullptr)
        core->end_slave(get_actor()->handle, carry_layer);
      reset_carry_layer(their_als);
    }
    if (carried_actor != nullptr) {
      set_carried_filter(carried_actor, false);
      set_carried_physics(carried_actor, get_actor(), false);
      // The actor has been following the carrier's bone, which may be at any angle once the
      // carrier has died, so it is re-oriented with (0, 1, 0) as the second vector.
      if (carrier_actor != nullptr && !carrier_actor->is_alive())
        entity_orient_to(carried_actor, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), false);
    }
    carried_actors.erase_first(entry);
  }
  // The carrier's own state ends with the last carried actor. With two carried, putting one down
  // leaves the player flag, the carry layer and the partner link alone; the second put-down clears
  // them.
  if (carried_actors.empty()) {
    if (player_interface* pi = player_of(get_actor())) pi->set_carrying(false);
    als_inode* own_als = als_of(this);
    if (release) reset_carry_layer(own_als);
    set_partner(own_als, nullptr);
  }
  if (carried != nullptr && target_actor == carried) target_actor = nullptr;
}

void std_carry_inode::drop_all() {
  // put_down_ai and drop_all_objects take this lock again, which works because it is recursive.
  // The loop ends because the front entry is in the list and so leaves it on each turn.
  recursive_lock_guard hold(&lock);
  while (!carried_actors.empty()) put_down_ai(carried_actors.front(), true);
  drop_all_objects();
  target_actor = nullptr;
  target_object = nullptr;
}

void std_carry_inode::link_actor(std_carry_inode* other) {
  if (other == nullptr || other == this) return;
  recursive_lock_guard hold(&lock);
  carried_actors.push_back(other);
  recursive_lock_guard theirs(&other->lock);
  // The other module now counts as carried, so its post-frame pass runs and sets its actor's local
  // transform to identity, though nothing here gave the actor a parent.
  other->carried_by = this;
}

void std_carry_inode::link_object(manip_obj_interface* object) {
  if (object == nullptr) return;
  recursive_lock_guard hold(&lock);
  // Unlike add_object, this leaves the object's ai_link alone, so the object has no way back to
  // this module.
  carried_objects.push_back(object);
}

// ---- objects ----

bool std_carry_inode::add_object(manip_obj_interface* object) {
  if (object == nullptr) return false;
  recursive_lock_guard hold(&lock);
  carried_objects.push_back(object);
  object->ai_link = this;
  if (entity_base* owner_entity = object->get_owner()) owner_entity->raise_event(event_picked_up);
  return true;
}

void std_carry_inode::drop_object(manip_obj_interface* object) {
  recursive_lock_guard hold(&lock);
  // An object that is not in the list removes nothing, though it still stops being the target
  // below.
  manip_obj_interface* entry = object != nullptr ? (carried_objects.contains(object) ? object : nullptr)
                                                 : carried_objects.front();
  if (entry != nullptr) {
    // The link is cleared only while it names this module, so an object that another module has
    // added since keeps its newer link.
    if (entry->ai_link == this) entry->ai_link = nullptr;
    carried_objects.erase_first(entry);
  }
  if (object != nullptr && target_object == object) target_object = nullptr;
}

void std_carry_inode::drop_all_objects() {
  recursive_lock_guard hold(&lock);
  while (!carried_objects.empty()) {
    const uint32_t before = carried_objects.size();
    drop_object(nullptr);
    // Stops the loop when a drop removed nothing. A null front entry would do that, since
    // drop_object takes a null front for an empty list.
    if (carried_objects.size() == before) break;
  }
}

// ---- the frame ----

void std_carry_inode::frame_advance(float dt) {
  // Most modules carry nothing: they skip the lock and the carrier's look-up.
  // The emptiness is read as the pass's choice reads it, without the lock; a
  // pick-up that lands meanwhile is placed by the next frame, as it would be
  // had it taken the lock just after this step. A list that is not empty is
  // walked under the lock.
  if (!carried_actors.empty()) place_carried_actors();
  frame_logic(dt);
}

// Runs on each frame with a non-empty list because the bone comes from the carried layer, whose
// parameter can change as its animation moves on.
void std_carry_inode::place_carried_actors() {
  recursive_lock_guard hold(&lock);
  conglomerate* carrier = as_conglomerate(get_actor());
  for (std_carry_inode* c : carried_actors) {
    als_inode* als = als_of(c);
    actor* carried_actor = c->get_actor();
    if (als == nullptr || carried_actor == nullptr) continue;
    als_lock_scope held(als->get_system());
    bool found = false;
    const uint32_t bone = carry_bone_of(als, &found);
    // No parameter on the layer means the actor stays where it was hung, rather than moving to the
    // default bone.
    if (!found || carrier == nullptr) continue;
    const int32_t index = carrier->find_member_index(bone);
    // Members and bones share one index range. With 10 members and 40 bones, 0 to 49 are accepted,
    // while a negative index (no match) or 50 is skipped.
    if (index < 0 || index >= static_cast<int32_t>(carrier->member_count() + carrier->bone_count())) continue;
    entity_base* member = carrier->get_member_entity(static_cast<int16_t>(index));
    if (member == nullptr) continue;
    carried_actor->set_parent_rel(member);
    carried_actor->set_rel_po(identity());
  }
}

void std_carry_inode::post_frame_advance(float dt) {
  if (carried_by == nullptr) return;
  // Repeats for this module's own actor what the carrier did in the frame pass, so a local
  // transform written between the two passes does not last.
  if (actor* a = get_actor()) a->set_rel_po(identity());
}

void std_carry_inode::frame_logic(float dt) {
  entity_base* hero = game_hero();
  // Hidden with no glyph and no hero to come near: it stays so, and only
  // ages (an idle crowd's common frame).
  if (hero == nullptr && carried_by == nullptr && prompt_state == carry_prompt::hidden && prompt_button < 0) {
    // This must match what update_prompt does in the same case: the state stays hidden, no glyph
    // is touched and the age still grows.
    prompt_age += dt;
    return;
  }
  update_prompt(dt, hero);
}

void std_carry_inode::reset() {
  // The carrier puts this one down with this module's lock free: the
  // carrier's lock comes first.
  std_carry_inode* carrier = nullptr;
  {
    recursive_lock_guard hold(&lock);
    carrier = carried_by;
  }
  if (carrier != nullptr) carrier->put_down_ai(this, true);
  recursive_lock_guard hold(&lock);
  // Already null if the carrier had this module in its list; this covers a carrier that did not.
  carried_by = nullptr;
  target_actor = nullptr;
  target_object = nullptr;
  static const uint32_t put_down_event = compute_string_hash("PUT_DOWN");
  while (!carried_actors.empty()) {
    // Kept in a local because the put-down takes it out of the list, while the event is raised on
    // its actor afterwards.
    std_carry_inode* first = carried_actors.front();
    put_down_ai(first, true);
    if (actor* a = first->get_actor()) a->raise_event(put_down_event);
    // Clears a second entry of the same module. A list of A, A loses one to put_down_ai and the
    // other here, so "PUT_DOWN" is raised once rather than twice.
    if (carried_actors.contains(first)) carried_actors.erase_first(first);
  }
  drop_all_objects();
  if (prompt_button > -1) {
    carry_main_thread_call(this, [this]() {
      recursive_lock_guard held(&lock);
      // Checked again inside the lambda, because an earlier queued call may have removed the glyph
      // already.
      if (prompt_button > -1) remove_glyph(prompt_button);
      prompt_button = -1;
    });
  }
  prompt_state = carry_prompt::hidden;
  prompt_age = 0.0f;
}

// ---- the prompt ----

float carry_prompt_scale(float age) {
  using namespace carry_prompt;
  // At age 0.075, t is 0.5 and the scale is 0.4 + 0.65 = 1.05; at 0.225 it is 1.05 again on the
  // way down. Both branches give 1.3 at 0.15, so there is no jump.
  if (age <= pop_time) {
    const float t = age / pop_time;
    return small_scale * (1.0f - t) + large_scale * t;
  }
  if (age <= 2.0f * pop_time) {
    const float u = (age - pop_time) / pop_time;
    return large_scale * (1.0f - u) + small_scale * u;
  }
  return small_scale;
}

uint32_t std_carry_inode::choose_prompt_state(entity_base* hero) const {
  using namespace carry_prompt;
  actor* self = get_actor();
  // Being carried is decided first, so neither the hero's distance nor "allow_pickup" matters for
  // the put-down state.
  if (carried_by != nullptr) return allows_putdown() ? carried : hidden;
  // Without a hero nothing is in range: hidden, whatever "allow_pickup" says.
  if (hero == nullptr) return hidden;
  if (!allows_pickup_this_pass() || self == nullptr) return hidden;
  const float d = vector3d_distance(entity_abs_position(hero), entity_abs_position(self));
  // Nearness wins over targeting and skips the tracker check. At distance 10, the hero's target
  // decides: this actor gives targeted, another gives other, none gives hidden. At 36 it is
  // hidden. Both limits are inclusive.
  if (d <= near_distance) return near;
  if (d <= far_distance && interfaces_ui().tracker_allows_prompt(self)) {
    const entity_handle target = hero_current_target(hero);
    // Simple prompts have no separate distant form, so a targeted actor gets the near state at any
    // distance up to the far limit.
    if (target == self->handle) return uses_simple_prompts() ? near : targeted;
    if (target != 0) return other;
  }
  return hidden;
}

void std_carry_inode::update_prompt(float dt, entity_base* hero) {
  using namespace carry_prompt;
  actor* self = get_actor();
  const uint32_t next = choose_prompt_state(hero);
  if (next != prompt_state) {
    prompt_state = next;
    // Restarting the age replays the grow-and-shrink of carry_prompt_scale for the new state.
    prompt_age = 0.0f;
    // Near and targeted share a glyph, yet a change between them still removes it and shows it
    // afresh. Carried and hidden give -1, which just removes.
    const int32_t glyph = next == near || next == targeted ? glyph_pick_up : next == other ? glyph_other : -1;
    // The state has already been taken, so if no glyph can be shown now, the next attempt waits
    // for another state change.
    const bool show = glyph >= 0 && interfaces_ui().glyph_device();
    // The old glyph always goes before a new one comes.
    carry_main_thread_call(this, [this, glyph, show]() {
      recursive_lock_guard held(&lock);
      if (prompt_button > -1) remove_glyph(prompt_button);
      prompt_button = -1;
      if (!show) return;
      prompt_button = show_glyph(glyph);
      if (prompt_button < 0) return;
      interfaces_ui().set_game_button_alpha(prompt_button, 0.5f);
      interfaces_ui().set_game_button_scale(prompt_button, small_scale);
    });
  }
  // When the call above was queued, prompt_button still holds the old id here, so a newly shown
  // glyph may get its first position a frame later.
  if (prompt_button > -1 && self != nullptr) {
    vector3d anchor = entity_abs_position(self);
    if (conglomerate* c = as_conglomerate(self)) {
      vector3d head;
      // Half a unit above the head. An actor without that member keeps its own position as the
      // anchor.
      if (c->get_member_abs_position_by_name(head_bone, head)) anchor = vector3d_add(head, vector3d(0.0f, 0.5f, 0.0f));
    }
    carry_camera_view view{};
    const bool have_camera = ai_world().carry_camera(&view);
    float x = 0.0f;
    float y = 0.0f;
    bool behind = false;
    if (have_camera) {
      const float* m[4] = {view.view_projection.m[0], view.view_projection.m[1], view.view_projection.m[2],
                           view.view_projection.m[3]};
      float clip[4];
      // The vector is a row, so component k sums column k, and row 3 adds the translation.
      for (int k = 0; k < 4; ++k) clip[k] = anchor.x * m[0][k] + anchor.y * m[1][k] + anchor.z * m[2][k] + m[3][k];
      // Dividing by w gives the screen position; a w of zero is left undivided to avoid a division
      // by zero.
      if (clip[3] != 0.0f) {
        clip[0] /= clip[3];
        clip[1] /= clip[3];
      }
      x = clip[0];
      y = clip[1];
      // Needed beside the projection: with a perspective matrix, a point behind the camera has a
      // negative w, and the division can mirror it onto the screen.
      behind = vector3d_dot(vector3d_sub(anchor, view.position), view.forward) < 0.0f;
    }
    const bool faded = behind || !allows_button_tip() || self->is_culled();
    // A faded glyph stays alive at alpha 0, so it can return without being made again. Otherwise
    // it is full for simple prompts, a targeted button or the near state, and 0.5 for the rest.
    const float alpha = faded ? 0.0f : (uses_simple_prompts() || is_button_targeted() || prompt_state == near ? 1.0f : 0.5f);
    const float scale = carry_prompt_scale(prompt_age);
    // The values are captured by copy because the call may run after this function has returned.
    carry_main_thread_call(this, [this, have_camera, x, y, faded, alpha, scale]() {
      recursive_lock_guard held(&lock);
      if (prompt_button < 0) return;
      if (!interfaces_ui().is_game_button_shown(prompt_button)) {
        // The button system no longer shows this id, so it is forgotten instead of being moved or
        // removed later.
        prompt_button = -1;
        return;
      }
      if (have_camera) interfaces_ui().set_game_button_pos(prompt_button, x, y);
      interfaces_ui().set_game_button_alpha(prompt_button, alpha);
      if (!faded) interfaces_ui().set_game_button_scale(prompt_button, scale);
    });
  }
  // Added last, so the first frame of a state is scaled at age 0, which is 0.8.
  prompt_age += dt;
}

// ---- parameters ----

bool std_carry_inode::allows_pickup() const { return params().get_int(name_allow_pickup, 0, nullptr) != 0; }
void std_carry_inode::set_allow_pickup(int32_t value) { params().set_int(name_allow_pickup, value); }
// An absent parameter allows this, as it does for web pick-up and the button tip; an absent
// "allow_pickup" refuses, so an actor must opt in to being picked up.
bool std_carry_inode::allows_putdown() const { return params().get_int(name_allow_putdown, 1, nullptr) != 0; }
bool std_carry_inode::allows_web_pickup() const { return params().get_int(name_allow_web_pickup, 1, nullptr) != 0; }
bool std_carry_inode::allows_button_tip() const { return params().get_int(name_allow_button_tip, 1, nullptr) != 0; }
bool std_carry_inode::is_button_targeted() const { return params().get_int(name_button_targeted, 0, nullptr) != 0; }
void std_carry_inode::set_button_targeted(bool on) { params().set_int(name_button_targeted, on ? 1 : 0); }
bool std_carry_inode::uses_simple_prompts() const {
  return params().get_int(name_use_simple_prompts, 0, nullptr) != 0;
}
string_hash std_carry_inode::get_carry_type() const {
  uint32_t value = 0;
  // An absent type reads as 0, and pick_up_ai would then write that 0 to the carrier.
  params().get_hash(&value, name_carry_type, 0, nullptr);
  return string_hash(value);
}
entity_handle std_carry_inode::get_drop_target() const {
  uint32_t handle = 0;
  params().get_entity(&handle, name_drop_target, 0, nullptr);
  return handle;
}

// ---- lookups and services ----

bool carry_inode_has_links(const std_carry_inode* carry) {
  return carry != nullptr && (!carry->carried_actors.empty() || !carry->carried_objects.empty());
}

std_carry_inode* carry_inode_of(const entity_base* e) {
  const ai_core* core = e != nullptr ? ai_core_of(const_cast<entity_base*>(e)) : nullptr;
  info_node* m = core != nullptr ? core->get_inode(15) : nullptr;
  // Slot 15 may hold a module of another class, so the class is checked before the cast.
  return m != nullptr && m->is_a(std_carry_inode::mash_class_hash) ? static_cast<std_carry_inode*>(m) : nullptr;
}

void carry_answers(interfaces_ai_services& m) {
  // The link must be the module pointer that add_object stored in ai_link, since the class check
  // reads through it. The object should not be null: drop_object takes null to mean the first
  // entry.
  m.ai_link_released = [](void* link, const void* object) {
    auto* carry = static_cast<std_carry_inode*>(link);
    if (carry != nullptr && carry->is_a(std_carry_inode::mash_class_hash))
      carry->drop_object(const_cast<manip_obj_interface*>(static_cast<const manip_obj_interface*>(object)));
  };
}

void bind_carry_mash_classes() { mash_bind_class<std_carry_inode>(); }
