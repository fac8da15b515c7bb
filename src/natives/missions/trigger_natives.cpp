/*
 * Lets scripts make, find, query, change and destroy sphere and box triggers. Scripts hold only
 * handles, which are resolved again on every call, so a handle that no longer names a trigger
 * yields 0, false, a zero vector or no effect. The making functions read their arguments first and
 * then give create a builder, which runs only when a calling instance can own the result. The
 * setters for position, radius and flags leave triggers locked against scripts alone. The table at
 * the end ties each function to the size of its arguments and its slot.
 */
#include "natives/missions/trigger_natives.h"

#include <cstdint>

#include "core/debug/debug.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "world/objects/triggers/box_trigger.h"
#include "world/objects/triggers/sphere_trigger.h"
#include "world/objects/triggers/trigger.h"
#include "world/objects/triggers/trigger_manager.h"

namespace {

// Arguments are addressed by byte offset from the first one, in units of one slot (n) and one
// vector (v). A name, a position and a radius therefore lie at 0, n and n + v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
// Handles at and above this index are no script's triggers.
constexpr uint32_t trigger_handle_limit = 25600;

// A handle can name any kind of entity, so is_trigger has to be asked before the static_cast;
// casting another kind would be undefined behaviour.
trigger* trigger_of(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_trigger() ? static_cast<trigger*>(k) : nullptr;
}
// Member functions receive the trigger they act on as their first argument, at offset 0.
trigger* trigger_at(const uint8_t* at) { return trigger_of(script_native_word(at, 0)); }
// The trigger, unless game code controls it.
trigger* script_trigger_at(const uint8_t* at) {
  // A locked trigger looks the same as a missing one, so callers need only one null check.
  trigger* t = trigger_at(at);
  return t != nullptr && !t->has_flag(trigger::flag_script_locked) ? t : nullptr;
}
entity_base* entity_at(const uint8_t* at, uint32_t offset) {
  return entity_base_from_handle(script_native_word(at, offset));
}

// A given name always hashes to the same id, which is what lets find_named reach the trigger
// later. Without a name, a unique id is made from the kind.
string_hash name_or_unique(const char* name, const char* kind) {
  if (name != nullptr) return string_hash(name);
  uint32_t id = 0;
  make_unique_entity_id(&id, kind);
  return string_hash(id);
}

// The new trigger goes to the calling instance, whose end destroys it; a
// call outside a script instance makes none, since nothing would free it.
template <class make>
void create(script_stack* s, make build) {
  // The owner is checked before the builder runs, so a refused call has neither allocated a
  // trigger nor used up a unique id. Each path pushes exactly one word, so callers must not push a
  // result after calling this.
  script_instance* owner = script_native_caller(s);
  if (owner == nullptr) {
    debug_printf("create_trigger: no script instance to own the trigger; none made\n");
    script_stack_push_word(s, 0);
    return;
  }
  trigger* t = build();
  if (t == nullptr) {
    script_stack_push_word(s, 0);
    return;
  }
  // Files the handle under the same kind that destroy later removes it from; the two must stay in
  // step.
  owner->add_owned(script_owned_kind_triggers, t->handle);
  script_stack_push_word(s, t->handle);
}

// The unnamed form has its position at 0 and radius at v; a name shifts both by one slot, which is
// what o adds.
template <bool named>
void create_at(script_stack* s, const uint8_t* at) {
  const uint32_t o = named ? n : 0;
  const char* name = named ? script_native_str(s, at, 0) : nullptr;
  const vector3d position = script_native_vector(at, o);
  const float radius = script_native_num(at, o + v);
  // The builder captures locals by reference. That holds because create runs it before returning
  // and does not keep it.
  create(s, [&]() -> trigger* { return new sphere_trigger(name_or_unique(name, "sphere_trigger"), position, radius); });
}

// The sphere is given the entity's handle instead of a fixed position.
template <bool named>
void create_on(script_stack* s, const uint8_t* at) {
  const uint32_t o = named ? n : 0;
  const char* name = named ? script_native_str(s, at, 0) : nullptr;
  entity_base* e = entity_at(at, o);
  const float radius = script_native_num(at, o + n);
  // Answers 0 before create is reached, because the builder dereferences e. The comma with void()
  // lets a void function push and return in one statement.
  if (e == nullptr) return script_stack_push_word(s, 0), void();
  create(s, [&]() -> trigger* { return new sphere_trigger(name_or_unique(name, "sphere_trigger"), e->handle, radius); });
}

// The arguments are the entity, then the inner and the outer radius, one slot each.
void create_double_on(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at, 0);
  const float inner = script_native_num(at, n), outer = script_native_num(at, 2 * n);
  if (e == nullptr) return script_stack_push_word(s, 0), void();
  create(s, [&]() -> trigger* {
    return new double_sphere_trigger(name_or_unique(nullptr, "double_sphere_trigger"), e->handle, inner, outer);
  });
}

// The first three vectors are used as the box's axes just as given, without normalizing; the
// fourth is its position. The axes are set inside the builder, so the script never receives a
// handle to a box without them.
void create_box_from_frame(script_stack* s, const uint8_t* at) {
  const vector3d a = script_native_vector(at, 0), b = script_native_vector(at, v), c = script_native_vector(at, 2 * v);
  const vector3d position = script_native_vector(at, 3 * v);
  create(s, [&]() -> trigger* {
    auto* t = new box_trigger(name_or_unique(nullptr, "box_trigger"), position);
    t->set_frame_axes(a, b, c);
    return t;
  });
}

// Directions a and b (taken as perpendicular), sizes s: the axes are
// (a x b) * s.x, b * s.y and a * s.z, in that order.
template <bool named>
void create_box(script_stack* s, const uint8_t* at) {
  const uint32_t o = named ? n : 0;
  const char* name = named ? script_native_str(s, at, 0) : nullptr;
  // Both directions are brought to unit length so that the box's extent comes from size alone and
  // not from how long the script's vectors were.
  vector3d a = vector3d_unit(script_native_vector(at, o));
  vector3d b = vector3d_unit(script_native_vector(at, o + v));
  const vector3d size = script_native_vector(at, o + 2 * v);
  const vector3d position = script_native_vector(at, o + 3 * v);
  create(s, [&]() -> trigger* {
    auto* t = new box_trigger(name_or_unique(name, "box_trigger"), position);
    // For a = (2, 0, 0), b = (0, 3, 0) and size = (4, 5, 6), the unit directions are x and y,
    // their cross product is z, and the axes become (0, 0, 4), (0, 5, 0) and (6, 0, 0). If a and b
    // are not perpendicular the cross product is shorter than 1: at 30 degrees the first axis has
    // only half of size.x.
    vector3d c = vector3d_cross(a, b);
    c = vector3d(c.x * size.x, c.y * size.x, c.z * size.x);
    const vector3d bs(b.x * size.y, b.y * size.y, b.z * size.y), as(a.x * size.z, a.y * size.z, a.z * size.z);
    t->set_frame_axes(c, bs, as);
    return t;
  });
}

// The record goes first, so the instance's end never meets a handle the
// script already destroyed.
void destroy(script_stack* s, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  if (script_instance* owner = script_native_caller(s)) owner->remove_owned(script_owned_kind_triggers, handle);
  // Resolved through trigger_of, so a handle that is stale or names another kind of entity deletes
  // nothing.
  if (trigger* t = trigger_of(handle)) delete t;
}

// Searches by the hash of the name. A null name or a missing manager counts as not found.
trigger* named(script_stack* stack, const uint8_t* at) {
  const char* name = script_native_str(stack, at, 0);
  return name != nullptr && g_trigger_manager != nullptr ? g_trigger_manager->find_trigger(string_hash(name).value)
                                                         : nullptr;
}
// Shared by the find and exists forms, so both give the same answer for the same entity.
trigger* of_entity(const uint8_t* at) {
  entity_base* e = entity_at(at, 0);
  return e != nullptr ? trigger_find_for_entity(e) : nullptr;
}

void find_named(script_stack* s, const uint8_t* at) {
  trigger* t = named(s, at);
  script_stack_push_word(s, t != nullptr ? t->handle : 0);
}
void find_of_entity(script_stack* s, const uint8_t* at) {
  trigger* t = of_entity(at);
  script_stack_push_word(s, t != nullptr ? t->handle : 0);
}
void exists_named(script_stack* s, const uint8_t* at) { script_native_push_bool(s, named(s, at) != nullptr); }
void exists_of_entity(script_stack* s, const uint8_t* at) { script_native_push_bool(s, of_entity(at) != nullptr); }

// Only the index part of the handle is held against the limit: index 25599 can pass, 25600 fails
// even if it resolves to a trigger. The whole handle must then still resolve.
void is_valid(script_stack* s, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  script_native_push_bool(s, (handle & entity_handle_index_mask) < trigger_handle_limit && trigger_of(handle) != nullptr);
}

// ---- members ----

void get_abs_position(script_stack* s, const uint8_t* at) {
  // A locked or missing trigger reads as the origin, which a script cannot tell from a trigger
  // that really stands there.
  trigger* t = script_trigger_at(at);
  script_native_push_vector(s, t != nullptr ? t->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f));
}
void set_position(script_stack*, const uint8_t* at) {
  if (trigger* t = script_trigger_at(at)) t->set_position(script_native_vector(at, n));
}
void get_radius(script_stack* s, const uint8_t* at) {
  // Unlike the position, the radius can be read from a locked trigger too.
  trigger* t = trigger_at(at);
  script_stack_push_num(s, t != nullptr ? t->get_radius() : 0.0f);
}
void set_radius(script_stack*, const uint8_t* at) {
  trigger* t = script_trigger_at(at);
  // The type is checked before the cast, so calling this on a box has no effect.
  if (t != nullptr && t->is_sphere_trigger()) static_cast<sphere_trigger*>(t)->set_radius(script_native_num(at, n));
}
void set_box_frame(script_stack*, const uint8_t* at) {
  trigger* t = trigger_at(at);
  if (t == nullptr || !t->is_box_trigger()) return;
  // The three axes follow the handle, so they start at n and end at n + 3 * v, the size given for
  // this function in the table.
  const vector3d axes[3] = {script_native_vector(at, n), script_native_vector(at, n + v),
                            script_native_vector(at, n + 2 * v)};
  static_cast<box_trigger*>(t)->set_frame(axes);
}

// The predicate is a template argument, so one body serves both type questions. A missing trigger
// answers false.
template <bool (keld_base::*test)() const>
void type_test(script_stack* s, const uint8_t* at) {
  trigger* t = trigger_at(at);
  script_native_push_bool(s, t != nullptr && (t->*test)());
}
// Reports the flag stored on the trigger and tests no positions, whereas contains below computes
// its answer at the time of the call.
void is_occupied(script_stack* s, const uint8_t* at) {
  trigger* t = trigger_at(at);
  script_native_push_bool(s, t != nullptr && t->has_flag(trigger::flag_occupied));
}
void contains(script_stack* s, const uint8_t* at) {
  trigger* t = trigger_at(at);
  entity_base* e = entity_at(at, n);
  bool inside = false;
  if (t != nullptr && e != nullptr) {
    vector3d p;
    // Only the entity's position is tested, not its extent: a body that reaches into the trigger
    // while its position lies outside gives false.
    e->get_abs_position(p);
    inside = t->contains_point(p);
  }
  script_native_push_bool(s, inside);
}

// The setter is chosen at compile time, and the script's number is turned into a bool by
// script_native_flag. Locked triggers are left unchanged.
template <void (trigger::*set)(bool)>
void set_flag(script_stack*, const uint8_t* at) {
  if (trigger* t = script_trigger_at(at)) (t->*set)(script_native_flag(script_native_num(at, n)));
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The first template argument is the total size of the arguments and must match what the function
// reads: the named box reads a name and four vectors, n + 4 * v. In the group numbered 14 the
// trigger's handle is counted as well, though the part of the name after the function does not
// list it, so set_radius takes 2 * n for a single number.
const script_core_native all[] = {
    entry<v + n, create_at<false>>({0, 8, "slf__create_trigger__vector3d__num__t"}),
    entry<n + v + n, create_at<true>>({0, 248, "slf__create_trigger__str__vector3d__num__t"}),
    entry<2 * n, create_on<false>>({0, 480, "slf__create_trigger__entity__num__t"}),
    entry<3 * n, create_on<true>>({0, 704, "slf__create_trigger__str__entity__num__t"}),
    entry<3 * n, create_double_on>({0, 9, "slf__create_double_sphere_trigger__entity__num__num__t"}),
    entry<4 * v, create_box_from_frame>(
        {0, 249, "slf__create_box_trigger_from_frame__vector3d__vector3d__vector3d__vector3d__t"}),
    entry<4 * v, create_box<false>>({0, 481, "slf__create_box_trigger__vector3d__vector3d__vector3d__vector3d__t"}),
    entry<n + 4 * v, create_box<true>>(
        {0, 705, "slf__create_box_trigger__str__vector3d__vector3d__vector3d__vector3d__t"}),
    entry<n, destroy>({0, 10, "slf__destroy_trigger__trigger__t"}),
    entry<n, find_named>({0, 7, "slf__find_trigger__str__t"}),
    entry<n, find_of_entity>({0, 247, "slf__find_trigger__entity__t"}),
    entry<n, exists_named>({0, 479, "slf__trigger_exists__str__t"}),
    entry<n, exists_of_entity>({0, 703, "slf__trigger_exists__entity__t"}),
    entry<n, is_valid>({0, 250, "slf__trigger_is_valid__trigger__t"}),
    entry<n, get_abs_position>({14, 0, "slf__trigger__get_abs_position__t"}),
    entry<n + v, set_position>({14, 10, "slf__trigger__set_position__vector3d__t"}),
    entry<n, get_radius>({14, 6, "slf__trigger__get_radius__t"}),
    entry<2 * n, set_radius>({14, 2, "slf__trigger__set_radius__num__t"}),
    entry<n + 3 * v, set_box_frame>({14, 15, "slf__trigger__set_box_trigger_frame__vector3d__vector3d__vector3d__t"}),
    entry<n, type_test<&keld_base::is_box_trigger>>({14, 14, "slf__trigger__is_box_trigger__t"}),
    entry<n, type_test<&keld_base::is_sphere_trigger>>({14, 3, "slf__trigger__is_sphere_trigger__t"}),
    entry<n, is_occupied>({14, 7, "slf__trigger__is_occupied__t"}),
    entry<2 * n, contains>({14, 8, "slf__trigger__contains__entity__t"}),
    entry<2 * n, set_flag<&trigger::set_active>>({14, 12, "slf__trigger__set_active__num__t"}),
    entry<2 * n, set_flag<&trigger::set_use_any_char>>({14, 1, "slf__trigger__set_use_any_char__num__t"}),
    entry<2 * n, set_flag<&trigger::set_multiple_entrance>>({14, 5, "slf__trigger__set_multiple_entrance__num__t"}),
    entry<2 * n, set_flag<&trigger::set_sees_dead_people>>({14, 9, "slf__trigger__set_sees_dead_people__num__t"}),
    entry<2 * n, set_flag<&trigger::set_uses_extended_events>>(
        {14, 13, "slf__trigger__set_uses_extended_events__num__t"}),
};

}  // namespace

// The span refers to an array with static storage, so it stays valid for as long as the program
// runs.
std::span<const script_core_native> trigger_natives() { return all; }
