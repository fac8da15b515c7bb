/*
 * Makes an entity a prop that can be lifted and thrown and that damages what it hits, from
 * construction or loading to tear-down. set_owner sorts the object into a global set under the
 * manip lock and registers on_owner_collided, which turns rigid-body contacts into on_impact
 * calls. These damage the entity hit and, with the self-destruct flag, the owner too. pick_up may
 * put a spawned throwee in the owner's place, and disarm later drops the contact list, the
 * collision ignorance and the impact callback.
 */
#include "interfaces/manip/manip_obj_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/game_state.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/manip/manip_internal.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "physics/collision_geometry.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/rigid_body_event.h"

namespace {

// The name is hashed once, on first use, so comparing names in get_num and set_num costs no
// repeated hashing.
const string_hash& throw_velocity_name() {
  static const string_hash name("MANIP_THROW_VELOCITY");
  return name;
}
const string_hash& damage_name() {
  static const string_hash name("MANIP_DAMAGE");
  return name;
}
uint32_t collide_prop_event() {
  static const uint32_t id = string_hash("COLLIDE_PROP").value;
  return id;
}
uint32_t pick_up_sound() {
  static const uint32_t id = compute_string_hash("pick_up");
  return id;
}

// The owner's second-flag-word bit that marks it manipulable.
constexpr uint32_t owner_flags2_manip = 0x8000;
// Rigid-body modes of an owner without a body of its own: the owner alone,
// and with the second shape released at rest.
constexpr uint32_t body_mode_first_shape = 16;
// start_physics picks this mode when flag_second_shape is set.
constexpr uint32_t body_mode_second_shape = 19;

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The owner stops ignoring the entity of a live handle when it is an actor.
void stop_ignoring(entity_base* owner, uint32_t handle) {
  if (owner == nullptr || !owner->is_actor()) return;
  keld_base* other = entity_from_handle(handle);
  if (other == nullptr || !other->is_actor()) return;
  // disarm passes every handle of the contact list, including actors without a capsule, which
  // on_impact lists but never makes the owner ignore. A removal can therefore come without a
  // matching add.
  static_cast<actor*>(owner)->remove_collision_ignorance(handle);
}

// The impact callback on the owner: a contact of one of its bodies.
void on_owner_collided(event* e, uint32_t recipient, uint32_t data) {
  if (e == nullptr || !e->is_a(rigid_body_event::mash_class_hash)) return;
  auto* m = reinterpret_cast<manip_obj_interface*>(static_cast<uintptr_t>(data));
  entity_base* o = m->get_owner();
  // Only contacts reported for the present owner count; one addressed to any other entity is
  // dropped.
  if (o == nullptr || o->handle != recipient) return;
  const auto* contact = static_cast<const rigid_body_event*>(e);
  // The owner may be either side of the contact, so this decides which handle and which velocity
  // belong to the other entity.
  const bool first = contact->handle_a == recipient;
  entity_base* other = entity_base_from_handle(first ? contact->handle_b : contact->handle_a);
  if (other == nullptr || other == o) return;
  const float* own = first ? contact->velocity_a : contact->velocity_b;
  const float* theirs = first ? contact->velocity_b : contact->velocity_a;
  const vector3d v(own[0] - theirs[0], own[1] - theirs[1], own[2] - theirs[2]);
  const float speed = v.length();
  vector3d n(contact->normal[0], contact->normal[1], contact->normal[2]);
  // A hard hit runs into the surface rather than grazing it.
  bool hard = false;
  const float nl = n.length();
  // The quotient is the cosine of the angle between the relative velocity and the normal, and the
  // absolute value makes the normal's direction irrelevant. With v = (3, -4, 0) and n = (0, 1, 0)
  // it is 4 / 5 = 0.8, a hard hit; v = (5, 0, 0) gives 0, a graze. The length tests keep the
  // division away from zero.
  if (speed > 0.0001f && nl > 0.0001f) hard = std::fabs(dot(v, n)) / (speed * nl) > 0.1f;
  m->on_impact(other, contact, v, speed, hard);
}

sound_interface* sound_of(entity_base* e) {
  // The table is asked first, because the cast below is valid only for an entity that has a sound
  // interface.
  if (e == nullptr || !interface_table_has_sound(e)) return nullptr;
  return static_cast<sound_interface*>(entity_get_interface(e, interface_type_sound));
}

// A spawn of the pick-up in the owner's place: created at its transform,
// opaque and shown.
entity_base* spawn_in_place(entity_base* o, uint32_t name, const char* prefix) {
  // The pick-up's spawns are made in the world's list; none without a world.
  world_entity_list* list = g_game_state.world_entities;
  if (list == nullptr || o == nullptr || o->world_po == nullptr) return nullptr;
  uint32_t id = 0;
  make_unique_entity_id(&id, prefix);
  entity_base* e = world_create_entity(list, name, &id, o->world_po, manip_spawn_creation_flags, nullptr, 0, 0);
  if (e == nullptr) return nullptr;
  if (e->is_entity()) static_cast<entity*>(e)->set_render_alpha(1.0f);
  e->set_visible(true, false);
  e->register_by_id();
  return e;
}

// Takes the handle by reference so that it is 0 afterwards, even when the entity has already gone
// or there is no world list to destroy it in.
void remove_spawn(uint32_t& handle) {
  entity_base* e = entity_base_from_handle(handle);
  if (e != nullptr) {
    if (world_entity_list* list = g_game_state.world_entities) world_destroy_entity(list, e);
  }
  handle = 0;
}

}  // namespace

// ---- life cycle ----

manip_obj_interface::manip_obj_interface()
    : set_link{},
      word_24(0),
      damage(1),
      damage_kind(3),
      self_damage_kind(-1),
      holder(0),
      float_44(0),
      callbacks{},
      ignore_timer(0),
      target(0),
      target_point(0, 0, 0),
      flight_time_start(0.5f),
      mashed_floats{},
      throw_velocity(15.0f),
      impact_speed_threshold(5.0f),
      push_scale(10.0f),
      vertical_push(10.0f),
      manip_flags(default_flags),
      homing_time(0),
      ignored_entity(0),
      flight_gravity(1.0f),
      word_128(0),
      contacts(nullptr),
      words_136{-3, -3},
      reaction(0),
      throwee_name(0),
      throwee_word(0),
      throwee_handle(0),
      thrower_name(0),
      thrower_word(0),
      thrower_handle(0),
      word_172(0),
      ai_link(nullptr),
      word_180(0),
      lock{},
      word_200(0),
      indicator_id(-1),
      rigid_body(nullptr),
      mass(1.0f),
      points{},
      word_264(0) {
  start(false);
}

manip_obj_interface::~manip_obj_interface() { tear_down(); }

// The loaded bytes hold pointers, set links and lock state that mean nothing in this process, so
// they are cleared before start may put the object into the flagged list. The loaded tuning values
// stay, because start(true) does not reset them.
void manip_obj_interface::post_unmash() {
  actor_interface::post_unmash();
  owner = nullptr;
  set_link[0] = set_link[1] = set_link[2] = 0;
  callbacks[0] = event_callback_ref{};
  callbacks[1] = event_callback_ref{};
  contacts = nullptr;
  ai_link = nullptr;
  std::memset(&lock, 0, sizeof lock);
  start(true);
}

void manip_obj_interface::release_members() {
  tear_down();
  actor_interface::release_members();
}

void manip_obj_interface::start(bool loaded) {
  if (!loaded) {
    damage = 1;
    damage_kind = 3;
    self_damage_kind = -1;
    throw_velocity = 15.0f;
    impact_speed_threshold = 5.0f;
    push_scale = 10.0f;
    vertical_push = 10.0f;
    manip_flags = default_flags;
    reaction = 0;
  } else if ((manip_flags & flag_listed) != 0) {
    // Only a loaded object can have this flag here: default_flags is 0x63, which does not contain
    // 0x4.
    manip_flagged_join(this);
  }
  holder = 0;
  ignore_timer = 0;
  target = 0;
  target_point = vector3d(0, 0, 0);
  indicator_id = -1;
  rigid_body = nullptr;
  mass = 1.0f;
  flight_gravity = 1.0f;
  // Keeps flag_throwable the exact opposite of flag_allow_pickup, whatever was loaded. A fresh
  // object has 0x63 without 0x400, so it ends up with 0x73.
  if ((manip_flags & flag_allow_pickup) == 0)
    manip_flags |= flag_throwable;
  else
    manip_flags &= ~flag_throwable;
}

// Runs from release_members and from the destructor, so it may run twice on one object. The spawn
// handles, the indicator id and the contact list are reset as they are released, which keeps a
// second pass from releasing them again.
void manip_obj_interface::tear_down() {
  entity_base* o = get_owner();
  // The body is found through the owner, so this has to happen while the owner can still be
  // reached.
  if (o != nullptr) stop_physics();
  remove_spawn(thrower_handle);
  remove_spawn(throwee_handle);
  disarm();
  if (o != nullptr) callbacks[0].remove(o->handle, collide_prop_event());
  manip_obj_interface_unregister(this);
  if (indicator_id >= 0) {
    interfaces_ui().remove_game_button(indicator_id);
    indicator_id = -1;
  }
  manip_forget(this);
}

// Setting the same owner again keeps its callbacks and only sorts the object anew. A null owner
// leaves the object in none of the four sets. The lock is held throughout, so other holders of it
// never see the object between two sets.
entity_base* manip_obj_interface::set_owner(entity_base* e) {
  manip_lock_scope guard;
  entity_base* old = get_owner();
  if (old != nullptr && old != e) {
    // The callbacks are registered under the old owner's handle, so they must go before owner is
    // overwritten.
    callbacks[1].remove(old->handle, collide_prop_event());
    callbacks[0].remove(old->handle, collide_prop_event());
  }
  manip_sets_leave(this);
  owner = e;
  if (e == nullptr) return e;
  manip_set_join(this, manip_owner_is_living(e) ? manip_set_a : manip_set_b);
  manip_all_join(this);
  manip_listen_for_impacts(this);
  e->flags2 |= owner_flags2_manip;
  return e;
}

void manip_listen_for_impacts(manip_obj_interface* m) {
  entity_base* o = m->get_owner();
  // A callback id other than 0 means the owner is already being listened to; a second registration
  // would report each contact twice.
  if (o == nullptr || m->callbacks[1].callback_id != 0) return;
  // The object's address travels in the 32-bit data word and on_owner_collided casts it back,
  // which works only where pointers have 32 bits. The callback must be removed before the object
  // dies.
  m->callbacks[1].add(o->handle, collide_prop_event(), on_owner_collided,
                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m)));
}

// ---- named values ----

bool manip_obj_interface::get_num(string_hash name, float& out, uint32_t flags) {
  if (name == throw_velocity_name()) {
    out = throw_velocity;
    return true;
  }
  if (name == damage_name()) {
    out = static_cast<float>(damage);
    return true;
  }
  return false;
}

bool manip_obj_interface::set_num(string_hash name, float value, uint32_t flags) {
  if (name == throw_velocity_name()) {
    throw_velocity = value;
    return true;
  }
  if (name == damage_name()) {
    // The cast drops the fraction towards zero: 2.9 is stored as 2, and get_num then answers 2.0.
    damage = static_cast<int32_t>(value);
    return true;
  }
  return false;
}

// Being thrown has no flag of its own; it is membership of set C, stored as 2 + 1 = 3.
bool manip_obj_interface::is_thrown() const { return set_link[2] == manip_set_c + 1; }

// ---- physics ----

void manip_obj_interface::start_physics() {
  entity_base* o = get_owner();
  if (o == nullptr) return;
  ::rigid_body* body = nullptr;
  if (o->is_vehicle()) {
    auto* v = static_cast<vehicle*>(o);
    // A vehicle keeps its own body, which is only switched on here if it was off.
    if (v->physics_on == 0) vehicle_enable_physics(v, true);
    body = static_cast<::rigid_body*>(v->rigid_body);
  } else if (physical_interface* pi = find_physical_interface(o)) {
    pi->start_prop_physics(vector3d(0, 0, 0), 0.0f, false, true, true, 0);
    pi->set_gravity_enabled(true);
    if (pi->prop_record != nullptr && pi->prop_record->first != nullptr) body = pi->prop_record->first->body;
  } else {
    phys_entity_record* record = phys_entity_map_find(o);
    // An existing record is reused, so repeated calls do not start a second body for the same
    // entity.
    if (record == nullptr) {
      const vector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
      record = phys_entity_start(
          o, (manip_flags & flag_second_shape) != 0 ? body_mode_second_shape : body_mode_first_shape, &zero, 0.0f,
          nullptr);
    }
    if (record != nullptr && record->first != nullptr) body = record->first->body;
  }
  rigid_body = body;
  // An inverse mass of 0.05 gives a mass of 20. With no body, or an inverse mass of 0, the
  // previous mass stays and nothing is divided by zero.
  if (body != nullptr && body->inv_mass > 0.0f) mass = 1.0f / body->inv_mass;
}

void manip_obj_interface::stop_physics() {
  entity_base* o = get_owner();
  // A vehicle's body belongs to the vehicle and keeps running; for it only the pointer below is
  // dropped.
  if (o != nullptr && (o->flags2 & entity_flags2_has_body) != 0 && !o->is_vehicle()) {
    if (physical_interface* pi = find_physical_interface(o)) {
      pi->stop_prop_physics(false);
    } else {
      // The physics lock covers both the lookup and the destruction, so the record cannot change
      // in between for others that take the lock.
      physics_lock_scope physics;
      if (phys_entity_record* record = phys_entity_map_find(o)) phys_entity_record_destroy(record);
    }
  }
  rigid_body = nullptr;
}

// ---- pick-up ----

uint32_t manip_obj_interface::get_hold_entity(entity_base* holder) {
  (void)holder;  // the holder is recorded by the throw, not the pick-up
  entity_handle held = 0;
  pick_up(held);
  return held;
}

entity_base* manip_obj_interface::pick_up(entity_handle& out) {
  entity_base* o = get_owner();
  // The owner is the answer unless a throwee is spawned below. A spawned thrower is only
  // remembered by its handle and never becomes the held entity.
  out = o != nullptr ? o->handle : 0;
  if (o == nullptr) return nullptr;
  entity_base* held = o;
  if (thrower_name != 0) {
    if (entity_base* t = spawn_in_place(o, thrower_name, "thrower")) thrower_handle = t->handle;
  }
  if (throwee_name != 0) {
    if (entity_base* t = spawn_in_place(o, throwee_name, "throwee")) {
      throwee_handle = t->handle;
      // The owner stays in the world, hidden and with its collisions changed, while the throwee
      // stands at the same transform.
      o->set_visible(false, false);
      if (o->is_conglomerate())
        static_cast<conglomerate*>(o)->enable_collisions_with_members(false);
      else
        o->enable_collisions(0, 1);
      // The throwee is the object that will be thrown, so it needs the holder's handle for
      // on_impact to name the right attacker.
      if (interface_table_has_manip_obj(t))
        static_cast<manip_obj_interface*>(entity_get_interface(t, interface_type_manip_obj))->holder = holder;
      out = t->handle;
      held = t;
    }
  }
  {
    manip_lock_scope guard;
    vector3d centre;
    float radius = 0.0f;
    manip_owner_bounds(o, centre, radius);
    // A copy: starting physics may change what the search list holds.
    const std::vector<manip_obj_interface*> pile = find_stacked_manip_objects(centre, radius + 0.1f, 0);
    // The neighbours get physics because the object they may rest on is about to be taken away.
    // This object is left out, since it goes to the holder.
    for (manip_obj_interface* m : pile)
      if (m != this) m->start_physics();
  }
  if (sound_interface* s = sound_of(o)) s->post_event(pick_up_sound(), false);
  return held;
}

// ---- impacts ----

bool manip_obj_interface::note_contact(entity_handle handle) {
  if (contacts == nullptr) contacts = new manip_contact_list();
  for (manip_contact& c : *contacts) {
    if (c.handle == handle) {
      c.time = 0.0f;
      return true;
    }
  }
  contacts->push_back(manip_contact{0.0f, handle});
  return false;
}

namespace {

// Translates the stored reaction field into the reaction argument of apply_damage: 3 becomes 6,
// for instance, and a value outside 2 to 4 becomes 0.
int32_t reaction_for(int32_t field) {
  switch (field) {
    case 2: return 1;
    case 3: return 6;
    case 4: return 4;
    default: return 0;
  }
}

void gravity_back_on(entity_base* o, void* body) {
  if (physical_interface* pi = find_physical_interface(o)) {
    pi->set_gravity_enabled(true);
  } else if (body != nullptr) {
    static_cast<::rigid_body*>(body)->flags &= ~rigid_body_gravity_by_interface;
  }
}

}  // namespace

// Filters the contact first, then damages the entity hit, then possibly the owner. A resting
// object gets past the filter only with a hard hit above impact_speed_threshold, while a thrown
// one passes at any speed and is tested for speed later.
void manip_obj_interface::on_impact(entity_base* hit, const rigid_body_event* contact, const vector3d& direction,
                                    float speed, bool hard_hit) {
  entity_base* o = get_owner();
  if (o == nullptr || hit == nullptr || !manip_owner_is_living(o)) return;
  // Part of a conglomerate stands for the whole, so that two members touched in one throw count as
  // one victim. A member with its own manip interface is treated separately.
  if (hit->is_member() && !interface_table_has_manip_obj(hit)) {
    entity_base* root = hit->get_conglom_owner();
    if (root != nullptr) hit = root;
  }
  // Any contact of a living owner ends a flight without gravity, even one that the tests below
  // discard.
  gravity_back_on(o, rigid_body);
  const bool thrown = is_thrown();
  if (!thrown && !(hard_hit && speed > impact_speed_threshold)) return;
  // The object must not hurt the hero or the entities spawned for its own pick-up.
  if (hit->is_hero() || hit->handle == thrower_handle || hit->handle == throwee_handle) return;
  // While an entity stays listed, further contacts with it end here, so one throw does not damage
  // it on every physics step.
  if (note_contact(hit->handle)) return;
  if (hit->is_actor() && o->is_actor()) {
    collision_geometry* g = hit->get_colgeom();
    // Keeps the object from colliding with the same character again; disarm lifts this through the
    // contact list.
    if (g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule)
      static_cast<actor*>(o)->add_collision_ignorance(hit->handle);
  }

  const vector3d at = contact != nullptr ? vector3d(contact->position[0], contact->position[1], contact->position[2])
                                         : po_position(*o->world_po);
  vector3d d = direction;
  // A direction shorter than 0.01 is no use for a push. The line from the owner to the entity hit
  // replaces it, and if the two positions coincide as well, the owner's z axis does.
  if (d.length_squared() < 0.0001f && hit->world_po != nullptr && o->world_po != nullptr)
    d = v3_sub(po_position(*hit->world_po), po_position(*o->world_po));
  if (d.length_squared() < 0.0001f && o->world_po != nullptr) d = po_axis(*o->world_po, 2);
  if (d.length_squared() > 0.0f) d = v3_scale(d, 1.0f / d.length());

  // A thrown object that touches something slowly has been listed by now but does no damage. At
  // the default threshold of 5, a speed of exactly 5 still counts as slow.
  if (speed <= impact_speed_threshold) return;
  entity_base* attacker = entity_base_from_handle(holder);
  // Without a live holder the object is blamed itself, so apply_damage gets an attacker in either
  // case.
  if (attacker == nullptr) attacker = o;
  const string_hash no_type;
  if (damage_interface* victim = damage_interface_of(hit)) {
    // Kind 4 pushes with a fixed strength, other kinds with the impact speed. For d = (1, 0, 0)
    // and the default scales, kind 4 gives (10, 10, 0); kind 3 at speed 8 gives (8, 0, 0).
    vector3d push = damage_kind == 4 ? v3_scale(d, push_scale) : v3_scale(d, speed);
    if (damage_kind == 4) push.y += vertical_push;
    victim->apply_damage(attacker, o, damage, reaction_for(reaction), damage_kind, nullptr, nullptr, at, d, 0,
                         no_type, push, damage_zone_none, 0, nullptr, 0);
  }

  if ((manip_flags & flag_self_destruct) == 0) return;
  damage_interface* self = damage_interface_of(o);
  if (self == nullptr) return;
  int32_t kind = self_damage_kind;
  entity_base* h = entity_base_from_handle(holder);
  if (h != nullptr && h->is_actor() && interface_table_has_player(h)) {
    auto* pi = static_cast<player_interface*>(entity_get_interface(h, interface_type_player));
    collision_geometry* g = hit->get_colgeom();
    // When the player setting is on and the victim has a capsule, the prop is destroyed with kind
    // 2, even if self_damage_kind is -1.
    if (pi->get_thrown_props_explode() && g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule) {
      self->set_hit_points(0, false, h, o);
      kind = 2;
    }
  }
  // A negative kind means no damage to itself. Otherwise 40 current hit points give an amount of
  // 40, and 0 gives 1, so the blow is never empty.
  if (kind >= 0) {
    // Enough to destroy it whatever its hit points are.
    const int32_t amount = std::max(self->hit_points.current, 1);
    self->apply_damage(attacker, o, amount, 0, kind, nullptr, nullptr, at, d, 0, no_type, v3_scale(d, speed),
                       damage_zone_none, 0, nullptr, 0);
  }
  // Reached even when kind is negative, but only with the self-destruct flag and a damage
  // interface on the owner. Parts within 1.5 of the contact point are destroyed.
  if (o->is_vehicle()) static_cast<vehicle*>(o)->destroy_parts_in_sphere(at.x, at.y, at.z, 1.5f);
}

// Ends the effects of a throw but leaves holder and the set membership alone. Afterwards the
// owner's impacts go unheard until the callback is registered again.
void manip_obj_interface::disarm() {
  entity_base* o = get_owner();
  for (uint32_t* handle : {&throwee_handle, &thrower_handle}) {
    stop_ignoring(o, *handle);
    *handle = 0;
  }
  ignore_timer = 0;
  target = 0;
  callbacks[1].remove(o != nullptr ? o->handle : 0, collide_prop_event());
  if (contacts != nullptr) {
    // The handles are needed to lift the ignorance, so the list is walked before it is deleted.
    // The null pointer lets note_contact start a new list, and earlier victims can be hit again.
    for (const manip_contact& c : *contacts) stop_ignoring(o, c.handle);
    delete contacts;
    contacts = nullptr;
  }
}
