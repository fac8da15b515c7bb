/*
 * Lets scripts read and change an entity's physical and standing state, push it with forces, and
 * switch its collisions. Handlers turn the handle in the first argument slot into an object, then
 * into the interface they need; a null there generally leaves a setter without effect and makes a
 * getter push 0 or false. Simple properties go through the set_value and get_value templates with
 * a lambda apiece, while forces choose between the physical interface and the rigid body. The
 * object's flag words are shared state: the automatic prop mark set here decides later whether a
 * force may start a body.
 */
#include "natives/physics/entity_physical_natives.h"

#include <array>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision_geometry.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"
#include "interfaces/standing_interface.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

using pi = physical_interface;

// `entity_only`: the native asks for a live entity; the others take any
// object behind the handle.
template <bool entity_only>
physical_interface* physical_of(const uint8_t* at) {
  // The null test must come first because the later ones use the object, and the interface is
  // fetched only once the table reports one. A dead handle, a wrong kind of object and a missing
  // interface all give the same null.
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr || (entity_only && !e->is_entity()) || !interface_table_has_physical(e)) return nullptr;
  return static_cast<physical_interface*>(entity_get_interface(e, interface_type_physical));
}

// Touches only the bits in the mask: 0x5 with mask 0x4 off becomes 0x1, and with mask 0x100 on
// becomes 0x105.
void set_bit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// The handle fills the first slot, so the number sits at n. Nothing is pushed, so a script gets no
// sign that the object had no interface.
template <auto write, bool entity_only = true>
void set_value(script_stack*, const uint8_t* at) {
  if (physical_interface* p = physical_of<entity_only>(at)) write(*p, script_native_num(at, n));
}
// The cast lets one template serve lambdas that return an int 0 or 1 and those that return a
// float. No interface reads as 0, the same as a cleared flag.
template <auto read, bool entity_only = true>
void get_value(script_stack* s, const uint8_t* at) {
  const physical_interface* p = physical_of<entity_only>(at);
  script_stack_push_num(s, p != nullptr ? static_cast<float>(read(*p)) : 0.0f);
}
void set_angular_velocity(script_stack*, const uint8_t* at) {
  if (physical_interface* p = physical_of<true>(at)) p->angular_velocity = script_native_vector(at, n);
}
// The whole velocity goes: no direction, forced.
void cancel_all_velocity(script_stack*, const uint8_t* at) {
  if (physical_interface* p = physical_of<false>(at)) p->cancel_velocity(vector3d{0, 0, 0}, true);
}

// ---- prop and biped physics ----

constexpr float switch_threshold = 0.0001f;
// Second flag word bit 8: the entity is driven by the physics world.
constexpr uint32_t flags2_physics_driven = 0x100;

// A prop started by a script falls under doubled gravity from rest: an
// interface made here starts disabled and suspended with gravity on; one
// the actor had keeps its settings.
physical_interface* prepared_for_props(entity_base* a) {
  if (interface_table_has_physical(a))
    return static_cast<physical_interface*>(entity_get_interface(a, interface_type_physical));
  physical_interface* p = create_physical_interface_on_demand(a);
  if (p == nullptr) return nullptr;
  p->set_physics_enabled(false);
  p->set_suspended(true);
  p->set_gravity_enabled(true);
  p->gravity_multiplier = 2.0f;
  return p;
}
entity_base* actor_at(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_actor() ? e : nullptr;
}
// (velocity, spin) with the switches (false, false, true), or
// (velocity, spin, a, b, c) with each switch on above 0.0001.
template <bool switches>
void start_prop_physics(script_stack*, const uint8_t* at) {
  // Only actors go on, and that is tested before prepared_for_props so that no interface is
  // created for another kind of object.
  entity_base* a = actor_at(at);
  if (a == nullptr) return;
  physical_interface* p = prepared_for_props(a);
  if (p == nullptr) return;
  const auto on = [&](uint32_t offset) { return script_native_above(script_native_num(at, offset), switch_threshold); };
  // The three switches start after handle, velocity and spin. The template flag is tested before
  // on() is called, so the short form, whose block ends there, never reads past its arguments.
  const bool first = switches && on(n + v + n), second = switches && on(n + v + 2 * n);
  const bool third = switches ? on(n + v + 3 * n) : true;
  p->start_prop_physics(script_native_vector(at, n), script_native_num(at, n + v), first, second, third, 0);
}
// Unlike the start, this creates no interface, so an actor without one is left as it is.
void stop_prop_physics(script_stack*, const uint8_t* at) {
  entity_base* a = actor_at(at);
  if (a != nullptr && interface_table_has_physical(a))
    static_cast<physical_interface*>(entity_get_interface(a, interface_type_physical))->stop_prop_physics(false);
}
// Without an interface the entity's own physics-driven mark answers.
void is_prop_physics_running(script_stack* s, const uint8_t* at) {
  // The handle is resolved here as well as in physical_of because the fallback needs the object
  // even when it has no interface. A dead handle leaves both null and answers false.
  const entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  const physical_interface* p = physical_of<false>(at);
  const bool running = p != nullptr ? p->is_prop_physics_running()
                                    : e != nullptr && (e->flags2 & flags2_physics_driven) != 0;
  script_native_push_bool(s, running);
}
void is_prop_physics_stable(script_stack* s, const uint8_t* at) {
  const physical_interface* p = physical_of<false>(at);
  script_native_push_bool(s, p != nullptr && p->is_prop_physics_stable(script_native_above(script_native_num(at, n), switch_threshold)));
}
// The stop and weapon handlers pass through this gate, so they act only while the running flag is
// set and are ignored otherwise.
physical_interface* running_biped(const uint8_t* at) {
  physical_interface* p = physical_of<false>(at);
  return p != nullptr && (p->flags & pi::flag_biped_running) != 0 ? p : nullptr;
}
void stop_biped_physics(script_stack*, const uint8_t* at) {
  if (physical_interface* p = running_biped(at)) p->stop_biped_physics(false);
}
// (switch[, inner radius 2.5[, outer radius 5.0]]) after the optional
// count, read through the frame's bounded reader.
class set_biped_physics_is_weapon final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  // The slots array gives the width of each optional argument, here one slot apiece, and count
  // comes back with how many the script passed. A null block ends the call before anything is
  // read.
  bool body(script_stack* stack) override {
    static constexpr std::array<uint8_t, 3> slots = {1, 1, 1};
    int32_t count = 0;
    const uint8_t* at = script_native_pop_optional(stack, n, slots, &count);
    if (at == nullptr) return true;
    // Each argument is read only if count covers it. With one argument the switch is read and the
    // radii stay 2.5 and 5.0; with none the switch is off.
    const bool on = count > 0 && script_native_flag(script_native_num(at, n));
    const float inner = count > 1 ? script_native_num(at, 2 * n) : 2.5f;
    const float outer = count > 2 ? script_native_num(at, 3 * n) : 5.0f;
    if (physical_interface* p = running_biped(at)) p->set_biped_physics_is_weapon(on, inner, outer);
    return true;
  }
};
void count_active_pendulums(script_stack* s, const uint8_t* at) {
  physical_interface* p = physical_of<false>(at);
  script_stack_push_num(s, p != nullptr ? static_cast<float>(p->get_num_active_pendulums()) : 0.0f);
}
void set_ballistic_target(script_stack*, const uint8_t* at) {
  if (physical_interface* p = physical_of<false>(at)) p->set_ballistic_target(script_native_vector(at, n));
}

// ---- forces ----

// The direction made unit (a zero one stays zero) times the magnitude, each
// product taken in double precision.
vector3d force_of(const vector3d& direction, float magnitude) {
  // Only the orientation of the direction counts: (0, 3, 4) with magnitude 10 becomes (0, 0.6,
  // 0.8) and then the force (0, 6, 8). A negative magnitude turns the force around.
  const vector4 u = vector4_normalize3(vector4(direction));
  const double m = magnitude;
  return vector3d(static_cast<float>(u.x * m), static_cast<float>(u.y * m), static_cast<float>(u.z * m));
}

// Where a force goes when the physical interface does not take it: a
// vehicle's body, or the body of an actor that physics drives (second flag
// word bit 8, its body running) or may drive (the automatic prop mark, its
// body started here as a prop that rests and goes when empty). Null for
// anything else and while no body is made.
rigid_body* body_for_force(entity_base* e) {
  const bool vehicle = e->is_vehicle();
  // A vehicle skips this filter. Anything else must be an actor with at least one of the two
  // marks, and the test comes before the start below so that no body is made for an object without
  // them.
  if (!vehicle && (!e->is_actor() || (e->flags2 & (flags2_physics_driven | entity_base::flags2_mesh_collision)) == 0))
    return nullptr;
  phys_entity_record* record = nullptr;
  // Starting is kept for an actor that has the automatic mark but is not yet driven, and it begins
  // with zero velocity. A vehicle or a driven actor goes to the map lookup instead.
  if (!vehicle && (e->flags2 & flags2_physics_driven) == 0) {
    const vector4 still(0, 0, 0, 0);
    record = phys_entity_start(e, phys_mode_release_at_rest | phys_mode_destroy_when_empty | phys_mode_owner_only,
                               &still, 0.0f, nullptr);
  } else {
    record = phys_entity_map_find(e);
  }
  // A record may have no first entry, and that entry may hold a null body, so callers test the
  // result again.
  return record != nullptr && record->first != nullptr ? record->first->body : nullptr;
}
// A vehicle's physical interface never takes the force: its body does.
physical_interface* interface_for_force(entity_base* e) {
  // Null sends the caller on to body_for_force, so a vehicle gets null here even when it does have
  // the interface.
  if (e->is_vehicle() || !interface_table_has_physical(e)) return nullptr;
  return static_cast<physical_interface*>(entity_get_interface(e, interface_type_physical));
}

// (direction, magnitude); no type test.
void apply_force(script_stack*, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr) return;
  const vector3d f = force_of(script_native_vector(at, n), script_native_num(at, n + v));
  // The two routes exclude each other: once the interface has taken the force the function
  // returns, or the push could be applied twice.
  if (physical_interface* p = interface_for_force(e)) {
    p->apply_force(f, false);
    return;
  }
  if (rigid_body* body = body_for_force(e)) {
    // Held until the block ends, so the three sums change under one lock. They add to the force
    // already gathered on the body and do not replace it.
    physics_lock_scope lock;
    body->force.x += f.x;
    body->force.y += f.y;
    body->force.z += f.z;
  }
}
// (direction, magnitude, position[, factor 1.0]) after the count slot.
class apply_force_at_pos final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    // Widths are in slots while the reads below use byte offsets, and the two must agree: 3 slots
    // match v and 1 matches n. Adding an argument means extending both.
    static constexpr std::array<uint8_t, 4> slots = {3, 1, 3, 1};
    int32_t count = 0;
    const uint8_t* at = script_native_pop_optional(stack, n, slots, &count);
    if (at == nullptr) return true;
    entity_base* e = entity_base_from_handle(script_native_word(at, 0));
    if (e == nullptr) return true;
    // Arguments can be left out only from the end of the list. With count 2 the position is the
    // zero vector and the factor 1.0; with count 0 the force is zero but still takes the same
    // route.
    const vector3d direction = count > 0 ? script_native_vector(at, n) : vector3d(0, 0, 0);
    const float magnitude = count > 1 ? script_native_num(at, n + v) : 0.0f;
    const vector3d position = count > 2 ? script_native_vector(at, 2 * n + v) : vector3d(0, 0, 0);
    const float factor = count > 3 ? script_native_num(at, 2 * n + 2 * v) : 1.0f;
    const vector3d f = force_of(direction, magnitude);
    if (physical_interface* p = interface_for_force(e)) {
      p->apply_force_at_pos(f, false, position, factor);
    } else if (rigid_body* body = body_for_force(e)) {
      physics_lock_scope lock;
      body->apply_force_at_pos(vector4(f), vector4(position), factor);
    }
    return true;
  }
};

// ---- the automatic prop and the really immobile actor ----

// Second flag word bit 11 is the automatic prop-physics mark (the same bit
// that says the geometry is a mesh or a hull: only such geometry carries
// it). It goes on only for a mesh or hull that is neither a member nor a
// conglomerate; an interface then takes the switch as well and mirrors its
// own outcome back into the bit.
void set_auto_prop_physics_activate(script_stack*, const uint8_t* at) {
  entity_base* a = actor_at(at);
  if (a == nullptr) return;
  const collision_geometry* g = a->get_colgeom();
  const uint32_t kind = g != nullptr ? g->get_geometry_kind() : 0;
  // All four conditions must hold at once. Asking to switch on an actor that does not qualify
  // therefore clears the bit, just as asking to switch off does.
  const bool on = script_native_above(script_native_num(at, n), switch_threshold) &&
                  (a->flags & entity_base::flag_member) == 0 && !a->is_conglomerate() &&
                  (kind == colgeom_kind_mesh || kind == colgeom_kind_convex_hull);
  // body_for_force tests this same bit, so an undriven actor with it cleared no longer takes
  // forces through a body.
  set_bit(a->flags2, entity_base::flags2_mesh_collision, on);
  if (interface_table_has_physical(a))
    static_cast<physical_interface*>(entity_get_interface(a, interface_type_physical))->set_auto_prop_physics(on);
}

// The actor's animation holder keeps the value: 10 held, 0 free.
// TODO(anim): the animation logic system's reader of the value.
void set_really_immobile(script_stack*, const uint8_t* at) {
  entity_base* e = actor_at(at);
  if (e == nullptr) return;
  // The downcast is valid because actor_at returns an object only after is_actor has agreed.
  actor* a = static_cast<actor*>(e);
  if (!a->extension || a->extension->als == nullptr) return;
  a->extension->als->reserved = script_native_above(script_native_num(at, n), switch_threshold) ? 10u : 0u;
}

// ---- standing ----

template <bool entity_only>
standing_interface* standing_of(const uint8_t* at) {
  // Same chain as physical_of, ending in the standing interface. The entity test applies to the
  // bit setters, while the standing query and the manual step accept any object.
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr || (entity_only && !e->is_entity()) || !interface_table_has_standing(e)) return nullptr;
  return static_cast<standing_interface*>(entity_get_interface(e, interface_type_standing));
}
// The bit is a template argument, so one body serves both flag natives and the table decides which
// flag is written.
template <uint32_t bit>
void set_standing_bit(script_stack*, const uint8_t* at) {
  if (standing_interface* st = standing_of<true>(at)) set_bit(st->flags, bit, script_native_flag(script_native_num(at, n)));
}
void is_effectively_standing(script_stack* s, const uint8_t* at) {
  const standing_interface* st = standing_of<false>(at);
  script_native_push_bool(s, st != nullptr && (st->flags & standing_interface::flag_standing) != 0);
}
// One short step of the standing test now, with no snap limit.
void manage_standing(script_stack*, const uint8_t* at) {
  if (standing_interface* st = standing_of<false>(at))
    st->manage_standing(0.01f, script_native_flag(script_native_num(at, n)), -1.0f);
}

// ---- an actor's own collision switches ----

entity_base* actor_of(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_actor() ? e : nullptr;
}
void enable_collisions(script_stack*, const uint8_t* at) {
  // The script number is reduced to 1 or 0 first; the second argument is the constant 1 whatever
  // the script passed.
  if (entity_base* a = actor_of(at)) a->enable_collisions(script_native_flag(script_native_num(at, n)) ? 1 : 0, 1);
}
void collisions_enabled(script_stack* s, const uint8_t* at) {
  const entity_base* a = actor_of(at);
  // This state is a bit in the object's flags, unlike character collisions, which are asked
  // through has_character_collisions. An object that is no actor answers false even if it has the
  // bit.
  script_native_push_bool(s, a != nullptr && (a->flags & entity_base::flag_collisions) != 0);
}
void enable_character_collisions(script_stack*, const uint8_t* at) {
  if (entity_base* a = actor_of(at)) a->set_character_collisions(script_native_flag(script_native_num(at, n)));
}
void character_collisions_enabled(script_stack* s, const uint8_t* at) {
  const entity_base* a = actor_of(at);
  script_native_push_bool(s, a != nullptr && a->has_character_collisions());
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}
// A setter's block is handle plus number, 2n. entity_only defaults to true, so a row that should
// accept any object must say false.
template <auto write, bool entity_only = true>
constexpr script_core_native setter(script_native_slot at) {
  return entry<2 * n, set_value<write, entity_only>>(at);
}
template <auto read, bool entity_only = true>
constexpr script_core_native getter(script_native_slot at) {
  return entry<n, get_value<read, entity_only>>(at);
}

// Each size must match the arguments in the name with the handle added in front: the long prop
// start is handle, vector and four numbers, n + v + 4n. The script_native_entry rows carry no size
// because their classes pop a variable number of arguments themselves. The setter and getter
// lambdas capture nothing, which lets them be template arguments.
const script_core_native all[] = {
    setter<[](pi& p, float x) { p.mass = x; }>({6, 415, "slf__entity__set_mass__num__t"}),
    setter<[](pi& p, float x) { p.slide_factor = x; }>({6, 561, "slf__entity__set_slide_factor__num__t"}),
    setter<[](pi& p, float x) { p.bounce_factor = x; }>({6, 121, "slf__entity__set_bounce_factor__num__t"}),
    setter<[](pi& p, float x) { p.set_bouncy(script_native_flag(x)); }>({6, 269, "slf__entity__set_bouncy__num__t"}),
    setter<[](pi& p, float x) { p.set_sticky(script_native_flag(x)); }>({6, 416, "slf__entity__set_sticky__num__t"}),
    getter<[](const pi& p) { return (p.flags & pi::flag_enabled) != 0 ? 1 : 0; }>(
        {6, 562, "slf__entity__is_physics_enabled__t"}),
    setter<[](pi& p, float x) { p.set_physics_enabled(script_native_flag(x)); }>(
        {6, 122, "slf__entity__set_physics_enabled__num__t"}),
    getter<[](const pi& p) { return (p.flags & pi::flag_suspended) != 0 ? 1 : 0; }>(
        {6, 270, "slf__entity__is_physics_suspended__t"}),
    setter<[](pi& p, float x) { p.set_suspended(script_native_flag(x)); }>(
        {6, 417, "slf__entity__set_physics_suspended__num__t"}),
    setter<[](pi& p, float x) { p.set_gravity_enabled(script_native_flag(x)); }>(
        {6, 563, "slf__entity__set_gravity_enabled__num__t"}),
    getter<[](const pi& p) { return p.gravity_multiplier; }>({6, 123, "slf__entity__get_gravity_multiplier__t"}),
    setter<[](pi& p, float x) { p.gravity_multiplier = x; }>({6, 271, "slf__entity__set_gravity_multiplier__num__t"}),
    // 0 forbids biped physics; anything else allows it.
    setter<[](pi& p, float x) { set_bit(p.flags, pi::flag_biped_not_allowed, !script_native_flag(x)); }>(
        {6, 418, "slf__entity__set_allow_biped_physics__num__t"}),
    entry<n + v, set_angular_velocity>({6, 564, "slf__entity__set_angular_velocity__vector3d__t"}),
    setter<[](pi& p, float x) { p.set_immobile(script_native_flag(x)); }, false>(
        {6, 280, "slf__entity__set_immobile__num__t"}),
    entry<n, cancel_all_velocity>({6, 275, "slf__entity__physical_ifc_cancel_all_velocity__t"}),
    getter<[](const pi& p) { return (p.flags & pi::flag_biped_running) != 0 ? 1 : 0; }, false>(
        {6, 422, "slf__entity__physical_ifc_is_biped_physics_running__t"}),

    entry<n + v + n, start_prop_physics<false>>(
        {6, 281, "slf__entity__physical_ifc_start_prop_physics__vector3d__num__t"}),
    entry<n + v + 4 * n, start_prop_physics<true>>(
        {6, 428, "slf__entity__physical_ifc_start_prop_physics__vector3d__num__num__num__num__t"}),
    entry<n, stop_prop_physics>({6, 574, "slf__entity__physical_ifc_stop_prop_physics__t"}),
    entry<n, is_prop_physics_running>({6, 568, "slf__entity__physical_ifc_is_prop_physics_running__t"}),
    entry<2 * n, is_prop_physics_stable>({6, 128, "slf__entity__physical_ifc_is_prop_physics_stable__num__t"}),
    entry<n, stop_biped_physics>({6, 276, "slf__entity__physical_ifc_stop_biped_physics__t"}),
    script_native_entry<set_biped_physics_is_weapon>(
        {6, 423, "slf__entity__physical_ifc_set_biped_physics_is_weapon__num__t"}),
    entry<n, count_active_pendulums>({6, 570, "slf__entity__get_num_of_active_pendulums__t"}),
    entry<n + v, set_ballistic_target>({6, 138, "slf__entity__physical_ifc_set_ballistic_target__vector3d__t"}),
    entry<n + v + n, apply_force>({6, 274, "slf__entity__physical_ifc_apply_force__vector3d__num__t"}),
    script_native_entry<apply_force_at_pos>(
        {6, 421, "slf__entity__physical_ifc_apply_force_at_pos__vector3d__num__vector3d__t"}),
    entry<2 * n, set_auto_prop_physics_activate>({6, 573, "slf__entity__set_auto_prop_physics_activate__num__t"}),
    entry<2 * n, set_really_immobile>({6, 427, "slf__entity__set_really_immobile__num__t"}),

    entry<2 * n, set_standing_bit<standing_interface::flag_allow_manage>>(
        {6, 120, "slf__entity__set_allow_manage_standing__num__t"}),
    entry<2 * n, set_standing_bit<standing_interface::flag_allow_swimming>>(
        {6, 268, "slf__entity__set_allow_swimming__num__t"}),
    entry<n, is_effectively_standing>({6, 567, "slf__entity__physical_ifc_is_effectively_standing__t"}),
    entry<2 * n, manage_standing>({6, 127, "slf__entity__physical_ifc_manage_standing__num__t"}),

    entry<2 * n, enable_collisions>({6, 130, "slf__entity__enable_collisions__num__t"}),
    entry<n, collisions_enabled>({6, 278, "slf__entity__collisions_enabled__t"}),
    entry<2 * n, enable_character_collisions>({6, 425, "slf__entity__enable_character_collisions__num__t"}),
    entry<n, character_collisions_enabled>({6, 571, "slf__entity__character_collisions_enabled__t"}),
};

}  // namespace

std::span<const script_core_native> entity_physical_natives() { return all; }
