/*
 * Takes a pooled grenade from its attachment to a thrown weapon until it is filed idle again.
 * attach_to_weapon resets the flight state, binds the script callbacks and files the grenade as
 * active; grenades_frame_update then steps the active list. Each frame_update checks regions and
 * countdown, ages the ignored entities, handles rest or flight, then arming, fuses and contacts,
 * and stops early when one of the first stages ends the grenade. detonate runs the script callback
 * and the blast and finishes in clear, while a fizzle goes to clear directly. clear sets weapon to
 * null partway through, so the steps that need the weapon or its owner come before that point.
 */
#include "world/weapons/grenades/grenade.h"

#include <algorithm>
#include <cmath>

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "entity/events/event_registry.h"
#include "entity/model/services/game_state.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "script/calls/script_calls.h"
#include "script/script_instance_shadow.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/weapons/weapon_interface.h"

// The position in this table is the callback's enum value: bind_callbacks binds entry i to
// refs[i], and run_callback indexes refs by the enum. Reordering one without the other would run
// the wrong script function. The argument records built by callers must also match the parameter
// lists here; detonate, for example, passes a number, a vector and an entity.
const char* const grenade_callback_signatures[grenade_callback_count] = {
    "launch(vector3d,entity)",
    "frame_advance(num)",
    "detonate(num,vector3d,entity)",
    "allow_target(vector3d,entity)",
    "apply_damage(vector3d,entity,num)",
    "clear()",
    "bounce(vector3d,vector3d,entity,num)",
};

namespace {

recursive_lock g_list_lock{};
recursive_lock g_thrown_weapon_lock{};
grenade* g_idle_head = nullptr;
grenade* g_active_head = nullptr;
std::vector<grenade*> g_live;

// The physical interface's rest bit: the grenade lies still or sticks.
constexpr uint32_t physics_rest_bit = physical_interface::flag_is_stuck;

// The caller must hold the list lock. It doesn't need to know which list holds the grenade: a head
// moves only if it points at g. For a grenade in neither list both links are null and no head
// matches, so nothing changes.
void unlink_locked(grenade* g) {
  if (g->prev_grenade != nullptr) g->prev_grenade->next_grenade = g->next_grenade;
  if (g->next_grenade != nullptr) g->next_grenade->prev_grenade = g->prev_grenade;
  if (g_idle_head == g) g_idle_head = g->next_grenade;
  if (g_active_head == g) g_active_head = g->next_grenade;
  g->next_grenade = nullptr;
  g->prev_grenade = nullptr;
}

void erase_first(std::vector<grenade*>& v, grenade* g) {
  auto it = std::find(v.begin(), v.end(), g);
  if (it != v.end()) v.erase(it);
}

// Gives null for handle 0, for a handle that no longer resolves and for an object that is not an
// entity, so callers need a single null check.
entity_base* entity_of(uint32_t handle) {
  keld_base* k = handle != 0 ? entity_from_handle(handle) : nullptr;
  return k != nullptr && k->is_entity() ? static_cast<entity_base*>(k) : nullptr;
}

// Does nothing for an entity without a sound interface.
void post_sound(entity_base* e, const char* event) {
  auto* s = static_cast<sound_interface*>(entity_get_interface(e, interface_type_sound));
  if (s != nullptr) s->post_event(compute_string_hash(event), false);
}

// Hidden and out of the flag-13 set, as a cleared grenade's parts are.
void hide(entity_base* e) {
  e->set_visible(false, false);
  e->flags &= ~entity_base::flag_13;
}

const local_collision::static_colgeom_filter<local_collision::static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST>
    static_geometry_only;

// A sphere of radius 0 makes this a point test. The entity filter rejects every entity, so only
// static geometry can answer; the contact point and normal are required by the call and dropped.
bool point_in_static_geometry(const vector3d& at) {
  vector3d point, normal;
  return sphere_collision_check(at, 0.0f, local_collision::entfilter_reject_all(), &static_geometry_only, point,
                                normal);
}

}  // namespace

recursive_lock& grenade_list_lock() { return g_list_lock; }
recursive_lock& thrown_weapon_lock() { return g_thrown_weapon_lock; }
std::vector<grenade*>& live_grenades() { return g_live; }
grenade* grenade_active_head() { return g_active_head; }
grenade* grenade_idle_head() { return g_idle_head; }

void grenade_list_file(grenade* g, bool force_idle) {
  recursive_lock_guard guard(&g_list_lock);
  unlink_locked(g);
  // A newly built grenade goes to the idle list because is_free starts out true. attach_to_weapon
  // has to lower is_free and is_detonated before it files the grenade, or the grenade would stay
  // idle and get no updates.
  grenade*& head = (!g->is_detonated && !g->is_free && !force_idle) ? g_active_head : g_idle_head;
  // unlink_locked has just nulled both links, so the new head's prev_grenade is already null and
  // only the old head needs a link back.
  g->next_grenade = head;
  if (head != nullptr) head->prev_grenade = g;
  head = g;
}

void grenade_list_unlink(grenade* g) {
  recursive_lock_guard guard(&g_list_lock);
  unlink_locked(g);
}

void grenade_remove_from_weapon(grenade* g) {
  recursive_lock_guard guard(&g_thrown_weapon_lock);
  // This has to run while weapon is still set, since the in-flight array is reached through it. A
  // grenade without a weapon still leaves the live array below.
  if (g->weapon != nullptr && g->weapon->grenades_in_flight != nullptr) erase_first(*g->weapon->grenades_in_flight, g);
  erase_first(g_live, g);
  g->weapon = nullptr;
}

void grenades_frame_update(float dt) {
  for (grenade* g = g_active_head; g != nullptr;) {
    // frame_update can end in clear, which refiles g at the head of the idle list. Reading
    // g->next_grenade afterwards would carry the walk on into idle grenades.
    grenade* next = g->next_grenade;
    g->frame_update(owner_scaled_step(g, dt, false));
    g = next;
  }
}

// ---- the grenade ----

grenade::grenade(string_hash id, uint32_t initial_flags) : actor(id, initial_flags) {
  create_physical_interface_on_demand(this);
  grenade_list_file(this, false);
}

grenade::~grenade() {
  // The callback is registered against the weapon owner's handle, so it is removed before
  // grenade_remove_from_weapon nulls weapon and the owner can no longer be found.
  if (radio_callback_id != 0 && weapon_owner() != nullptr)
    remove_event_callbacks(radio_callback_id, event_id::RADIO_DETONATE, weapon_owner()->handle);
  radio_callback_id = 0;
  grenade_remove_from_weapon(this);
  world_entity_list* list = g_game_state.world_entities;
  if (attached_entity != nullptr) {
    world_destroy_entity(list, attached_entity);
    attached_entity = nullptr;
  }
  if (entity* v = get_visual_entity()) world_destroy_entity(list, v);
  visual_handle = 0;
  grenade_list_unlink(this);
}

void grenade::render(float fade) {
  if (visual_handle == 0) actor::render(fade);
}

bool grenade::is_propelled() const {
  return weapon != nullptr && weapon->weapon != nullptr && (weapon->weapon->flags & grenade_weapon_flag::propelled) != 0;
}

entity* grenade::get_visual_entity() const {
  entity_base* e = entity_of(visual_handle);
  return e != nullptr ? static_cast<entity*>(e) : nullptr;
}

entity_base* grenade::weapon_owner() const { return weapon != nullptr ? weapon->get_owner() : nullptr; }

void grenade::stop_loop_sound() { post_sound(this, "stop_grenade_loop"); }

bool grenade::run_callback(grenade_callback which, const script_argument_record* records) {
  // The size check covers a cleared grenade, whose refs array is empty; the index check covers a
  // callback the script object does not define.
  if (which >= callbacks.refs.size() || callbacks.refs[which].function_index < 0) return false;
  return callbacks.call(which, records);
}

// The weapon must not be null here; attach_to_weapon checks that before the call. Old bindings are
// dropped first, so a grenade reused by another weapon can't call the previous weapon's script.
void grenade::bind_callbacks() {
  recursive_lock_guard guard(&callbacks.lock);
  callbacks.refs.clear();
  callbacks.shadow_handle = 0;
  callbacks.owner_word = 0;
  // The owner's script instance speaks for the grenade, else the holder's.
  script_instance* owner_script = nullptr;
  entity_base* owner = weapon_owner();
  if (owner != nullptr && owner->is_actor()) {
    auto* a = static_cast<actor*>(owner);
    if (a->extension != nullptr) owner_script = a->extension->entity_script;
  }
  if (owner_script == nullptr && weapon->weapon != nullptr) {
    keld_base* h = weapon->weapon->holder != 0 ? entity_from_handle(weapon->weapon->holder) : nullptr;
    if (h != nullptr && h->is_actor()) {
      auto* a = static_cast<actor*>(h);
      if (a->extension != nullptr) owner_script = a->extension->entity_script;
    }
  }
  callbacks.owner_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner_script));
  // The object the weapon names answers through its instance of its own name.
  const char* object_name = weapon->script_object_name.c_str();
  script_instance* instance = nullptr;
  if (object_name != nullptr && object_name[0] != '\0') {
    const uint32_t name_hash = compute_string_hash(object_name);
    if (script_object* object = script_find_object(name_hash, weapon->script_executable_name.c_str()))
      instance = script_object_find_instance(name_hash, object);
  }
  // The table gets its full size even when no instance was found, so each enum value has an entry,
  // and run_callback then decides by that entry's function index.
  callbacks.refs.resize(grenade_callback_count);
  if (instance == nullptr) return;
  callbacks.shadow_handle = script_instance_get_handle(instance);
  for (uint32_t i = 0; i < grenade_callback_count; ++i) callbacks.refs[i].bind(grenade_callback_signatures[i], instance);
}

void grenade::attach_to_weapon(thrown_weapon_interface* w) {
  // Set before the physics block because is_propelled reads it: a propelled grenade flies without
  // gravity, others fall.
  weapon = w;
  is_free = false;
  is_detonated = false;
  is_deflected = false;
  is_at_rest = false;
  is_first_frame = true;
  if (physical_interface* pi = find_physical_interface(this)) {
    pi->set_gravity_enabled(!is_propelled());
    // Velocity, the pending change and the last velocity are all zeroed so that nothing from the
    // grenade's previous flight carries over into the new throw.
    pi->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
    pi->set_physics_enabled(true);
    pi->set_suspended(false);
    pi->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
    pi->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
    pi->last_velocity = vector3d(0.0f, 0.0f, 0.0f);
  }
  time_at_rest = 0.0f;
  if (weapon != nullptr) bind_callbacks();
  grenade_list_file(this, false);
}

void grenade::request_detonation(uint32_t, int32_t frames) {
  // A countdown of 0 or more counts as pending, and -1 means none.
  if (is_detonated || is_free || detonation_countdown >= 0) return;
  detonation_countdown = frames < 0 ? 0 : frames;
}

void grenade::detonate(int32_t reason, entity_base* other) {
  if (is_detonated) return;
  // Set before the callback and the blast, so a detonate call on this grenade from inside either
  // one returns at once. clear does not lower it; the flag stays up in the pool until
  // attach_to_weapon resets it.
  is_detonated = true;
  last_detonation_reason = reason;
  vector3d at;
  get_abs_position(at);
  const float number = static_cast<float>(reason);
  // The records point at locals of this call, so they are valid only while run_callback runs. The
  // reason goes over as a float because the script signature declares a num.
  const script_argument_record records[] = {{1, &number, 0}, {2, &at, 0}, {3, &other, 0}};
  run_callback(grenade_callback_detonate, records);
  raise_event(event_id::EXPLODE);
  // A grenade whose weapon was torn down only goes back to the pool.
  if (weapon != nullptr) grenade_blast(this, reason, other, at);
  clear();
}

void grenade::clear(uint32_t) {
  is_free = false;
  if (auto* ise = static_cast<ise_interface*>(entity_get_interface(this, interface_type_ise))) ise->stop_all_effects();
  // Needs the owner, which is found through weapon, so it must stay ahead of
  // grenade_remove_from_weapon below.
  if (entity_base* owner = weapon_owner(); owner != nullptr && radio_callback_id != 0)
    remove_event_callbacks(radio_callback_id, event_id::RADIO_DETONATE, owner->handle);
  radio_callback_id = 0;
  if (flight_effect != 0) stop_ise_effect(flight_effect);
  if (lifetime_effect != 0) stop_ise_effect(lifetime_effect);
  flight_effect = 0;
  lifetime_effect = 0;
  grenade_remove_from_weapon(this);
  hide(this);
  time_at_rest = 0.0f;
  frames_outside_region = 0;
  // Cancels a pending countdown, which would otherwise go off in the grenade's next flight.
  detonation_countdown = -1;
  if (attached_entity != nullptr) hide(attached_entity);
  stop_loop_sound();
  if (entity* v = get_visual_entity()) {
    hide(v);
    v->remove_from_all_regions(false);
  }
  life_timer = 0.0f;
  is_clear_of_holder = false;
  is_armed = false;
  arming_timer = 0.0f;
  spare_value = -1.0f;
  spare_timer = 0.0f;
  unlink_from_parent();
  is_first_frame = true;
  spare_flag = true;
  is_deflected = false;
  if (script_thread[0] != 0 || script_thread[1] != 0) {
    // Either word may have gone stale: a dead instance or thread is left be.
    script_instance* instance = script_instance_from_handle(script_thread[0]);
    if (vm_thread* thread = vm_thread_find(instance, script_thread[1]))
      script_thread_kill_if_alive(thread, script_thread[1], instance);
    script_thread[0] = 0;
    script_thread[1] = 0;
  }
  if (physical_interface* pi = find_physical_interface(this)) {
    // The rest bit has to go here: when a fuse or contact clears the grenade, frame_update still
    // copies this bit into is_at_rest at its end.
    pi->flags &= ~(physics_rest_bit | physical_interface::flag_has_bounced);
    pi->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
    pi->set_physics_enabled(false);
    pi->set_suspended(true);
  }
  raise_event(event_id::FADED_OUT);
  ignore_list.clear();
  // The script hears of the clear while its bindings still exist; the block below empties them. By
  // now the grenade has left its weapon, so weapon is null during this callback.
  run_callback(grenade_callback_clear, nullptr);
  {
    recursive_lock_guard guard(&callbacks.lock);
    callbacks.refs.clear();
    callbacks.shadow_handle = 0;
    callbacks.owner_word = 0;
  }
  // Idle is forced because is_free is still false at this point, and a grenade that clears without
  // detonating has is_detonated false too, so the flags alone would file it as active.
  grenade_list_file(this, true);
  weapon = nullptr;
  spin_axis = vector3d(0.0f, 0.0f, 0.0f);
  spin_rate = 0.0f;
  // Raised last, so the grenade does not count as free until its effects, physics, bindings and
  // list place have all been reset.
  is_free = true;
}

bool grenade::update_at_rest(float dt) {
  if ((weapon == nullptr || (weapon->weapon != nullptr && (weapon->weapon->flags & grenade_weapon_flag::stop_loop_at_rest))) &&
      !loop_sound.is_active())
    stop_loop_sound();
  time_at_rest += dt;
  // Only a grenade attached to a parent can be carried out of the world or into a wall while at
  // rest, so one without a parent skips the geometry query.
  if (parent == nullptr) return true;
  vector3d at;
  get_abs_position(at);
  if (!lacks_region() && !point_in_static_geometry(at)) return true;
  // A weapon with no blast radius has nothing to set off, so its grenade is just cleared. Both
  // branches end the grenade, hence the false.
  if (weapon != nullptr && weapon->blast_radius > 0.0f)
    detonate(grenade_reason_stuck_in_geometry, nullptr);
  else
    clear();
  return false;
}

void grenade::update_holder_radius() {
  // Once the grenade has been clear of the holder it stays so until clear resets the flag, even if
  // the holder walks back to it.
  if (is_clear_of_holder || weapon == nullptr || weapon->weapon == nullptr) return;
  entity_base* holder = entity_of(weapon->weapon->holder);
  if (holder == nullptr) return;
  float r = 1.0f;
  if ((weapon->weapon->flags & grenade_weapon_flag::proximity) != 0) {
    // With a proximity radius of 3 the grenade must be more than 4 from the holder. Squares are
    // compared, so the distance squared must exceed 16, and exactly 4 does not count.
    r = weapon->proximity_radius + 1.0f;
  } else {
    const float visual = static_cast<entity*>(holder)->get_visual_radius();
    if (visual > 0.0f) r = visual;
  }
  vector3d a, b;
  get_abs_position(a);
  holder->get_abs_position(b);
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  is_clear_of_holder = dx * dx + dy * dy + dz * dz > r * r;
}

void grenade::update_arming(float dt) {
  // The timer that reaches 0 in this update also arms in this update. A timer already at 0 arms on
  // the first one.
  if (arming_timer > 0.0f) arming_timer = std::max(0.0f, arming_timer - dt);
  if (is_armed || arming_timer > 0.0f) return;
  // Makes the effect and the "ARMED" event below happen once per flight. A weapon with the
  // rest_fuse bit gets no arm effect, but its owner still receives the event.
  is_armed = true;
  if (weapon != nullptr && weapon->weapon != nullptr && (weapon->weapon->flags & grenade_weapon_flag::rest_fuse) == 0) {
    vector3d at;
    get_abs_position(at);
    const matrix4x4& po = *world_po;
    const vector3d z_axis(po.m[2][0], po.m[2][1], po.m[2][2]);
    entity_base* shown = get_visual_entity();
    if (shown == nullptr) shown = this;
    weapon->arm_effect.play(false, at, z_axis, weapon_owner(), shown, nullptr, vector3d(0.0f, 0.0f, 0.0f), true, true,
                            shown, -1.0f);
  }
  if (entity_base* owner = weapon_owner()) owner->raise_event(event_id::ARMED);
}

// The weapon must not be null; frame_update checks it before the call. With the remote bit neither
// timer fires.
bool grenade::update_fuse() {
  const uint32_t f = weapon->weapon != nullptr ? weapon->weapon->flags : 0;
  if ((f & grenade_weapon_flag::remote) != 0) return false;
  // While the grenade rests on a rest fuse, the life fuse is held off. With rest_fuse at 2, a
  // grenade 1.5 s at rest stays live even though its life_timer is 0, and it goes off once
  // time_at_rest reaches 2. A negative rest_fuse turns the rest fuse off and leaves the life fuse
  // in charge.
  const bool resting_on_fuse = weapon->rest_fuse >= 0.0f && (f & grenade_weapon_flag::rest_fuse) != 0 && is_at_rest;
  const bool life_fuse = !resting_on_fuse && (f & grenade_weapon_flag::life_timer) != 0 && life_timer <= 0.0f;
  const bool rest_fuse = resting_on_fuse && time_at_rest >= weapon->rest_fuse;
  if (!life_fuse && !rest_fuse) return false;
  // A grenade with the rest_fuse bit but not detonate_at_rest ends quietly when its fuse runs out
  // on the ground, even if its weapon has a blast radius.
  const bool fizzle_at_rest =
      (f & grenade_weapon_flag::rest_fuse) != 0 && is_at_rest && (f & grenade_weapon_flag::detonate_at_rest) == 0;
  if (weapon->blast_radius > 0.0f && !fizzle_at_rest)
    detonate(grenade_reason_fuse, nullptr);
  else
    clear();
  return true;
}

void grenade::spin(float dt) {
  const bool has_axis = spin_axis.x != 0.0f || spin_axis.y != 0.0f || spin_axis.z != 0.0f;
  if (!has_axis || std::fabs(spin_rate) <= 0.0001f || local_po == nullptr) return;
  matrix4x4 po = *local_po;
  const vector3d position(po.m[3][0], po.m[3][1], po.m[3][2]);
  // The translation is taken out before the multiply and put back after it, so the turn changes
  // only the orientation and can't move the grenade.
  po.m[3][0] = po.m[3][1] = po.m[3][2] = 0.0f;
  matrix4x4 turn;
  turn.set_rotation_about_axis(spin_axis, spin_rate * dt);
  matrix4x4 turned;
  matrix4x4_multiply(turned, po, turn);
  turned.m[3][0] = position.x;
  turned.m[3][1] = position.y;
  turned.m[3][2] = position.z;
  set_rel_po(turned);
}

void grenade::age_ignore_list(float dt) {
  if (ignore_list.empty()) return;
  const bool proximity = weapon != nullptr && weapon->weapon != nullptr &&
                         (weapon->weapon->flags & grenade_weapon_flag::proximity) != 0;
  // The reach is measured from the grenade to the entity's position. For a non-actor, a weapon
  // without the proximity bit and no extra radius it is 1.0 + 0.5 + 0.5 = 2.0, so the record goes
  // once the distance squared passes 4.
  const float base = proximity ? weapon->proximity_radius : 0.5f;
  vector3d at;
  get_abs_position(at);
  auto spent = [&](grenade_ignore_record& r) {
    r.seconds_left = std::max(0.0f, r.seconds_left - dt);
    if (r.seconds_left <= 0.0f) return true;
    entity_base* e = entity_of(r.entity_handle);
    if (e == nullptr) return true;
    float radius = 1.0f;
    if (e->is_actor()) {
      auto* a = static_cast<actor*>(e);
      // The collision radius is asked for only when the actor has collision geometry; otherwise
      // the visual radius stands in.
      radius = a->get_colgeom() != nullptr ? a->get_collision_radius() : a->get_visual_radius();
    }
    vector3d there;
    e->get_abs_position(there);
    const float dx = there.x - at.x, dy = there.y - at.y, dz = there.z - at.z;
    const float reach = radius + base + 0.5f + r.extra_radius;
    return dx * dx + dy * dy + dz * dz > reach * reach;
  };
  ignore_list.erase(std::remove_if(ignore_list.begin(), ignore_list.end(), spent), ignore_list.end());
}

void grenade::face_velocity() {
  physical_interface* pi = find_physical_interface(this);
  if (pi == nullptr || world_po == nullptr) return;
  vector3d v;
  pi->get_velocity(v);
  const float speed_sq = v.x * v.x + v.y * v.y + v.z * v.z;
  // Besides leaving a nearly still grenade as it lies, this keeps the division below away from
  // zero.
  if (speed_sq <= 0.01f * 0.01f) return;
  const float inv = 1.0f / std::sqrt(speed_sq);
  const vector3d facing(v.x * inv, v.y * inv, v.z * inv);
  const matrix4x4& po = *world_po;
  vector3d up(po.m[1][0], po.m[1][1], po.m[1][2]);
  const vector3d c(up.y * facing.z - up.z * facing.y, up.z * facing.x - up.x * facing.z,
                   up.x * facing.y - up.y * facing.x);
  // c is up x facing, and its squared length is the squared sine of the angle between them when
  // both are unit vectors. Below 0.01 the sine is under 0.1, so the two lie within about 6 degrees
  // of one line, in the same or opposite directions, and up is too close to the flight to serve as
  // a hint.
  if (c.x * c.x + c.y * c.y + c.z * c.z < 0.01f) {
    // Flying along its own y axis: the z axis is the up hint, turned away
    // from the flight when the grenade climbs along y.
    const bool along_y = up.x * facing.x + up.y * facing.y + up.z * facing.z > 0.0f;
    up = vector3d(po.m[2][0], po.m[2][1], po.m[2][2]);
    if (along_y) up = vector3d(-up.x, -up.y, -up.z);
  }
  // The hint made square to the flight, so that z is the flight itself.
  matrix4x4 faced;
  faced.set_from_facing_up(facing, vector3d_unit(plane_project(up, facing)), vector3d(po.m[3][0], po.m[3][1], po.m[3][2]));
  set_abs_po(faced);
}

// Gives the visual entity the grenade's world placement and the same regions, so it is shown
// wherever the grenade now is.
void grenade::follow_with_visual() {
  entity* v = get_visual_entity();
  if (is_detonated || v == nullptr) return;
  v->set_rel_po(*world_po);
  v->copy_regions_from(this);
  v->refresh_region_entries(this);
}

void grenade::frame_update(float dt) {
  // The region watch: the fourth update in a row outside every region clears.
  if (lacks_region()) {
    if (++frames_outside_region > 3) {
      clear();
      return;
    }
  } else {
    frames_outside_region = 0;
  }
  // A requested countdown: 0 and 1 both go off on this update.
  if (detonation_countdown >= 0) {
    // A countdown of 3 becomes 2, then 1, then 0, and goes off on the third update. A countdown of
    // 0 becomes -1, which is why the test is for 0 or less.
    if (--detonation_countdown <= 0) {
      detonation_countdown = -1;
      if (is_detonated) return;
      if (!is_free) {
        detonate(grenade_reason_countdown, nullptr);
        return;
      }
    }
  }
  // A detonated or free grenade does nothing more.
  if (is_detonated || is_free) return;
  {
    // Runs before the rest of the update, so the script acts on the state the last update left
    // behind.
    const script_argument_record records[] = {{1, &dt, 0}};
    run_callback(grenade_callback_frame_advance, records);
  }
  age_ignore_list(dt);
  // is_at_rest was read from the physics flags at the end of the previous update, so a grenade
  // that comes to rest is handled as resting from the next update on.
  if (is_at_rest) {
    // Detonated or cleared while lying there, the update ends.
    if (!update_at_rest(dt)) return;
  } else {
    if (weapon != nullptr && weapon->align_to_velocity != 0) face_velocity();
    spin(dt);  // in flight only
  }
  update_holder_radius();
  update_arming(dt);
  // The armed timers.
  if (is_armed) {
    // The life timer runs only once the grenade is armed, so the arming time comes on top: arming
    // 1 s and life 3 s give about 4 s in all. Without the life_timer bit it is held at 0, which
    // update_fuse ignores for such a weapon.
    const bool runs = weapon != nullptr && weapon->weapon != nullptr &&
                      (weapon->weapon->flags & grenade_weapon_flag::life_timer) != 0 && life_timer > 0.0f;
    life_timer = runs ? std::max(0.0f, life_timer - dt) : 0.0f;
    spare_timer = std::max(0.0f, spare_timer - dt);
  }
  // Without a weapon nothing fuses, touches or follows.
  if (weapon != nullptr && !update_fuse()) {
    if (handle_contacts(dt)) follow_with_visual();
  }
  // Bookkeeping, also after a fuse or a contact ended the flight.
  get_abs_position(previous_position);
  if (physical_interface* pi = find_physical_interface(this)) is_at_rest = (pi->flags & physics_rest_bit) != 0;
}
