/*
 * Lets scripts read and steer an AI in combat: its tether, its movement, its place in the pie
 * around a target and its rappel rope. The first three functions start from an entity handle; the
 * others take a movement object, which is looked up afresh on each call and may have died since
 * the script stored it. Questions about a dead object get a neutral answer such as zero or false,
 * and commands to it do nothing. Rope functions go one step further, from the object's core to its
 * rappel module and, where needed, to the rope it holds. The table at the end binds the bodies to
 * their script names.
 */
#include "natives/combat_movement_natives.h"

#include <cstdint>

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/combat/targets/combat_pie.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/params/param_list.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

// The object fills the first slot, so the first real argument is at n, and what follows a leading
// vector is at n + v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// Parameter keys are hashed with mash_name_hash, while rope pivot names go through
// compute_string_hash. Each must stay with its own hash or lookups will miss.
constexpr uint32_t tether_active = mash_name_hash("TETHER_ACTIVE");
constexpr uint32_t tether_radius = mash_name_hash("TETHER_RADIUS");

const vector3d zero{0.0f, 0.0f, 0.0f};

// ---- the tether of an entity ----

ai_core* entity_core(const uint8_t* at) { return ai_core_of(entity_base_from_handle(script_native_word(at, 0))); }
// The fallback is 0, so a core without this parameter counts as untethered.
bool active(const ai_core* core) { return core->params.get_int(tether_active, 0, nullptr) > 0; }
// The fallback is 1000 units. This does not look at whether the tether is active; callers that
// care must ask that as well.
float radius(const ai_core* core) { return core->params.get_float(tether_radius, 1000.0f, nullptr); }

void entity_tether_center(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  ai_core* core = ai_core_of(e);
  vector3d p = zero;
  // Without a core or an active tether the centre is the entity's own position, and the zero
  // vector is left for a handle that names no entity.
  if (core != nullptr && active(core))
    core->get_tether_center(p);
  else if (e != nullptr)
    e->get_abs_position(p);
  script_native_push_vector(s, p);
}
// An inactive tether reads as radius 0, whatever the parameter holds.
void entity_tether_radius(script_stack* s, const uint8_t* at) {
  const ai_core* core = entity_core(at);
  script_stack_push_num(s, core != nullptr && active(core) ? radius(core) : 0.0f);
}
void entity_tether_active(script_stack* s, const uint8_t* at) {
  const ai_core* core = entity_core(at);
  script_native_push_bool(s, core != nullptr && active(core));
}

// ---- the movement object ----

// The object behind the value while a brain holds it: a value kept past
// its callback, or past its brain, names nothing.
struct movement {
  ai_core* core = nullptr;
  cpu_combat_inode* module = nullptr;
  // Both pointers are needed, since the functions below use the core and the pie of the module
  // without further checks.
  explicit operator bool() const { return core != nullptr && module != nullptr; }
  // Dereferences the module, so test the movement first.
  const pie_membership& pie() const { return module->pie_member; }
};
// Nothing is kept between calls: the word is resolved each time, and one that no longer names a
// live object gives an empty movement, which tests false.
movement movement_at(const uint8_t* at) {
  const cpu_combat_inode::movement_object* o = cpu_combat_movement_live(script_native_word(at, 0));
  return o != nullptr ? movement{o->core, o->module} : movement{};
}

vector3d clamped(const ai_core* core, const vector3d& p) {
  vector3d out;
  // The returned vector is the answer used here; `out` is there because the call asks for it.
  return core->clamp_to_tether(p, out, nullptr);
}

// Unlike the entity version this neither checks that the tether is active nor falls back to the
// actor's position.
void tether_center(script_stack* s, const uint8_t* at) {
  vector3d p = zero;
  if (const movement m = movement_at(at)) m.core->get_tether_center(p);
  script_native_push_vector(s, p);
}
// Gives the stored radius even when the tether is inactive: a live object with no radius set
// answers 1000, where the entity version answers 0.
void tether_radius_of(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  script_stack_push_num(s, m ? radius(m.core) : 0.0f);
}
void tether_active_of(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  script_native_push_bool(s, m && active(m.core));
}
void clip_to_tether(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  // A dead object gives the zero vector, not the point passed in, so a script should not take the
  // result as a goal unchecked.
  script_native_push_vector(s, m ? clamped(m.core, script_native_vector(at, n)) : zero);
}

// The getter is a template argument, so each one becomes a plain function of the signature the
// table needs, with the liveness check written once. pie_float and pie_count work the same way.
template <vector3d (pie_membership::*read)() const>
void pie_vector(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  script_native_push_vector(s, m ? (m.pie().*read)() : zero);
}
template <float (pie_membership::*read)() const>
void pie_float(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  script_stack_push_num(s, m ? (m.pie().*read)() : 0.0f);
}
template <uint32_t (pie_membership::*read)() const>
void pie_count(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  // Script numbers are floats, so the count is converted before it is pushed.
  script_stack_push_num(s, m ? static_cast<float>((m.pie().*read)()) : 0.0f);
}
void pie_target(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  // Pushed as a raw word, not as a number; 0 when the object is dead.
  script_stack_push_word(s, m ? m.pie().get_pie_target() : 0);
}
void new_pie_pos(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  // The pie's suggestion may lie beyond the tether, so it is clamped before the script sees it.
  script_native_push_vector(s, m ? clamped(m.core, m.pie().get_new_pie_pos()) : zero);
}
void pos_inside_slice(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  const vector3d p = script_native_vector(at, n);
  // The liveness test comes first in the expression because pie() needs a module.
  script_native_push_bool(s, m && m.pie().pos_inside_pie_slice(&p, false));
}
// Locomotion counts as under way for as long as its result is still ai_no_exit_code.
bool is_moving(const ai_core* core) { return core->locomotion_result == ai_no_exit_code; }
// While moving, where the movement leads; else where the actor stands.
void inside_slice(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  bool inside = false;
  if (m) {
    // Filled by one of the two branches before it is tested.
    vector3d p;
    if (is_moving(m.core))
      m.core->get_move_destination(p);
    else
      p = m.pie().actor_position();
    inside = m.pie().pos_inside_pie_slice(&p, false);
  }
  script_native_push_bool(s, inside);
}
void pie_ring(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  script_stack_push_num(s, m ? static_cast<float>(m.pie().ring) : 0.0f);
}
void pie_slice(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  script_stack_push_num(s, m ? static_cast<float>(m.pie().slice) : 0.0f);
}
void buffer_arc(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  script_stack_push_num(s, m ? m.pie().pie_angle_buffer_percent : 0.0f);
}
void moving(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  script_native_push_bool(s, m && is_moving(m.core));
}
void movement_dest(script_stack* s, const uint8_t* at) {
  const movement m = movement_at(at);
  vector3d p = zero;
  // Asked whether or not the actor is moving; a script that needs a current destination should
  // check is_moving too.
  if (m) m.core->get_move_destination(p);
  script_native_push_vector(s, p);
}
// Like the other commands here it pushes nothing, so a script cannot tell from the call that the
// object was dead.
void stop_movement(script_stack*, const uint8_t* at) {
  if (const movement m = movement_at(at)) m.core->stop_locomotion();
}
void face_point(script_stack*, const uint8_t* at) {
  if (const movement m = movement_at(at)) m.core->face_point(script_native_vector(at, n), 0.0f);
}
void face_pie_center(script_stack*, const uint8_t* at) {
  // The centre is read once, at the call; this call does not follow a centre that moves later.
  if (const movement m = movement_at(at)) m.core->face_point(m.pie().get_pie_center(), 0.0f);
}

// (movement, position, speed, radius[, clip to tether, e2, e3, e4]): the
// count slot names the arguments after the object, the vector as one. The
// goal keeps to the tether unless the first flag says otherwise.
template <bool strafe>
class go_to final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    // Slots per optional argument: three for the position, then one each for speed, radius and the
    // four flags.
    static constexpr uint8_t slots[] = {3, 1, 1, 1, 1, 1, 1};
    int32_t count = 0;
    // The n tells the pop that one fixed slot, the object, lies before the optional ones. The pop
    // comes before the liveness check, so the arguments leave the stack even when the object is
    // dead.
    const uint8_t* at = script_native_pop_optional(stack, n, slots, &count);
    if (at == nullptr) return true;
    const movement m = movement_at(at);
    if (!m) return true;
    vector3d goal = count >= 1 ? script_native_vector(at, n) : zero;
    // Speed and radius are passed on as -1 when the script left them out.
    const float speed = count >= 2 ? script_native_num(at, n + v) : -1.0f;
    const float radius_given = count >= 3 ? script_native_num(at, 2 * n + v) : -1.0f;
    // Flag k is present from a count of 3 + k and sits k slots past the radius. For k = 1 that is
    // a count of 4 and offset 3 * n + v, right after the radius at 2 * n + v. Values above 0.5 are
    // true.
    auto flag = [&](int32_t k, bool dflt) { return count >= 3 + k ? script_native_num(at, (2 + k) * n + v) > 0.5f : dflt; };
    // With just position, speed and radius the count is 3, so the default applies and the goal is
    // clamped. A fourth argument of 0 sends the actor to the raw goal.
    if (flag(1, true)) goal = clamped(m.core, goal);
    // Strafing is fixed by the template, which is all that separates the two script functions; the
    // remaining flags are false unless given.
    m.core->navigate_to(goal, speed, radius_given, strafe, flag(2, false), flag(3, false), flag(4, false));
    return true;
  }
};

// The size includes the object's slot: a function taking the object and one number needs 2 * n.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// ---- the rappel rope ----

constexpr uint32_t rappel_kind = 25;

// Null when the movement is dead or its core yields no rappel module, so callers have a single
// check to make.
ai_rappel_inode* rappel_of(const movement& m) { return m ? as_rappel_module(m.core->get_inode(rappel_kind)) : nullptr; }
ai_rappel_inode* rappel_at(const uint8_t* at) { return rappel_of(movement_at(at)); }
// A module may hold no rope, and that gives null just as a missing module does.
rappel_rope* held_rope_at(const uint8_t* at) {
  ai_rappel_inode* r = rappel_at(at);
  return r != nullptr ? r->held_rope : nullptr;
}

// Allowed means no more than that the module exists; it says nothing about a rope being held or
// ready.
void rappel_allowed(script_stack* s, const uint8_t* at) { script_native_push_bool(s, rappel_at(at) != nullptr); }
void rappel_is_firing(script_stack* s, const uint8_t* at) {
  const rappel_rope* rope = held_rope_at(at);
  script_native_push_bool(s, rope != nullptr && rope->is_firing());
}
void rappel_is_engaged(script_stack* s, const uint8_t* at) {
  const ai_rappel_inode* r = rappel_at(at);
  script_native_push_bool(s, r != nullptr && r->has_engaged_rope());
}
// (movement, anchor point, anchor entity, pivot name, rope length): the
// module's wishes, which its machine carries out; "should_fire_rope" last,
// so the machine never sees half of them.
template <bool fire>
void rappel_request(script_stack* stack, const uint8_t* at) {
  // Without a module nothing is written, so no request is left waiting.
  ai_rappel_inode* r = rappel_at(at);
  if (r == nullptr) return;
  param_list& p = r->params();
  // The offsets in order: point at n, entity at n + v, pivot at 2 * n + v, length at 3 * n + v.
  // With the length's own slot that makes the n + v + 3 * n given in the table.
  const char* pivot = script_native_str(stack, at, n + v + n);
  p.set_vector3d(mash_name_hash("desired_attach_pos"), script_native_vector(at, n));
  p.set_entity(mash_name_hash("desired_attach_entity"), script_native_word(at, n + v));
  // A null name is hashed as an empty string, so the hash function is never handed null.
  p.set_hash(mash_name_hash("desired_rope_pivot"), compute_string_hash(pivot != nullptr ? pivot : ""));
  p.set_float(mash_name_hash("desired_rope_length"), script_native_num(at, n + v + 2 * n));
  // Firing and attaching share the same wishes; this mode is what tells them apart.
  p.set_int(mash_name_hash("desired_rope_fire_mode"), fire ? 1 : 0);
  // Attaching leaves these three untouched, so values from an earlier firing may still be there
  // while the mode is 0.
  if (fire) {
    p.set_float(mash_name_hash("desired_fire_speed"), 20.0f);
    p.set_float(mash_name_hash("desired_fire_accel"), 10.0f);
    p.set_float(mash_name_hash("desired_fire_curve_rad"), 1.0f);
  }
  p.set_int(mash_name_hash("should_fire_rope"), 1);
}
void rappel_disengage(script_stack*, const uint8_t* at) {
  if (ai_rappel_inode* r = rappel_at(at)) r->drop_rope(3.0f, 1.0f);
}
void rappel_set_speed(script_stack*, const uint8_t* at) {
  // The speed is stored on the module, so it can be set before there is a rope. Length and pivot
  // belong to the rope, and setting them with none held has no effect.
  if (ai_rappel_inode* r = rappel_at(at)) r->rappel_speed = script_native_num(at, n);
}
void rappel_get_speed(script_stack* s, const uint8_t* at) {
  const ai_rappel_inode* r = rappel_at(at);
  script_stack_push_num(s, r != nullptr ? r->rappel_speed : 0.0f);
}
void rappel_set_length(script_stack*, const uint8_t* at) {
  if (rappel_rope* rope = held_rope_at(at)) rope->set_length(script_native_num(at, n), false);
}
void rappel_get_constraint(script_stack* s, const uint8_t* at) {
  const rappel_rope* rope = held_rope_at(at);
  // No rope reads as -1, which a script can tell from a rope of length 0.
  script_stack_push_num(s, rope != nullptr ? rope->get_length() : -1.0f);
}
void rappel_set_pivot(script_stack* stack, const uint8_t* at) {
  const char* name = script_native_str(stack, at, n);
  if (rappel_rope* rope = held_rope_at(at)) rope->set_pivot(compute_string_hash(name != nullptr ? name : ""));
}

// strafe_to_position and goto_position pop their own arguments, so they give no byte count here;
// the others must state one that covers each offset their body reads.
const script_core_native all[] = {
    entry<n, entity_tether_center>({6, 296, "slf__entity__get_tether_center__t"}),
    entry<n, entity_tether_radius>({6, 443, "slf__entity__get_tether_radius__t"}),
    entry<n, entity_tether_active>({6, 1, "slf__entity__is_tether_active__t"}),
    entry<n, tether_center>({16, 9, "slf__cpu_combat_movement__get_tether_center__t"}),
    entry<n, tether_radius_of>({16, 18, "slf__cpu_combat_movement__get_tether_radius__t"}),
    entry<n, tether_active_of>({16, 27, "slf__cpu_combat_movement__is_tether_active__t"}),
    entry<n + v, clip_to_tether>({16, 0, "slf__cpu_combat_movement__clip_to_tether__vector3d__t"}),
    entry<n, pie_target>({16, 10, "slf__cpu_combat_movement__get_pie_target__t"}),
    entry<n, pie_vector<&pie_membership::get_pie_center>>({16, 19, "slf__cpu_combat_movement__get_pie_center__t"}),
    entry<n, pie_vector<&pie_membership::get_pie_normal>>({16, 28, "slf__cpu_combat_movement__get_pie_normal__t"}),
    entry<n, pie_vector<&pie_membership::get_pie_facing>>({16, 1, "slf__cpu_combat_movement__get_pie_facing__t"}),
    entry<n, new_pie_pos>({16, 11, "slf__cpu_combat_movement__get_new_pie_pos__t"}),
    entry<n + v, pos_inside_slice>({16, 20, "slf__cpu_combat_movement__pos_inside_pie_slice__vector3d__t"}),
    entry<n, inside_slice>({16, 29, "slf__cpu_combat_movement__inside_pie_slice__t"}),
    entry<n, pie_float<&pie_membership::get_pie_min_dist>>({16, 2, "slf__cpu_combat_movement__get_pie_min_dist__t"}),
    entry<n, pie_float<&pie_membership::get_pie_max_dist>>({16, 12, "slf__cpu_combat_movement__get_pie_max_dist__t"}),
    entry<n, pie_ring>({16, 21, "slf__cpu_combat_movement__get_pie_ring__t"}),
    entry<n, pie_count<&pie_membership::get_pie_num_rings>>({16, 30, "slf__cpu_combat_movement__get_pie_num_rings__t"}),
    entry<n, pie_slice>({16, 3, "slf__cpu_combat_movement__get_pie_slice__t"}),
    entry<n, pie_count<&pie_membership::get_pie_num_slices>>(
        {16, 13, "slf__cpu_combat_movement__get_pie_num_slices__t"}),
    entry<n, buffer_arc>({16, 22, "slf__cpu_combat_movement__get_pie_buffer_arc_pct__t"}),
    entry<n, moving>({16, 31, "slf__cpu_combat_movement__is_moving__t"}),
    entry<n, movement_dest>({16, 4, "slf__cpu_combat_movement__get_movement_dest__t"}),
    script_native_entry<go_to<true>>({16, 14, "slf__cpu_combat_movement__strafe_to_position__vector3d__num__num__t"}),
    script_native_entry<go_to<false>>({16, 23, "slf__cpu_combat_movement__goto_position__vector3d__num__num__t"}),
    entry<n, stop_movement>({16, 32, "slf__cpu_combat_movement__stop_movement__t"}),
    entry<n + v, face_point>({16, 5, "slf__cpu_combat_movement__set_facing_point__vector3d__t"}),
    entry<n, face_pie_center>({16, 15, "slf__cpu_combat_movement__set_facing_pie_center__t"}),
    entry<n, rappel_allowed>({16, 24, "slf__cpu_combat_movement__rappel_allowed__t"}),
    entry<n, rappel_is_firing>({16, 33, "slf__cpu_combat_movement__rappel_is_firing__t"}),
    entry<n, rappel_is_engaged>({16, 6, "slf__cpu_combat_movement__rappel_is_engaged__t"}),
    entry<n + v + 3 * n, rappel_request<true>>(
        {16, 16, "slf__cpu_combat_movement__rappel_fire__vector3d__entity__str__num__t"}),
    entry<n + v + 3 * n, rappel_request<false>>(
        {16, 25, "slf__cpu_combat_movement__rappel_attach__vector3d__entity__str__num__t"}),
    entry<n, rappel_disengage>({16, 34, "slf__cpu_combat_movement__rappel_disengage__t"}),
    entry<2 * n, rappel_set_speed>({16, 7, "slf__cpu_combat_movement__rappel_set_speed__num__t"}),
    entry<2 * n, rappel_set_length>({16, 17, "slf__cpu_combat_movement__rappel_set_rope_length__num__t"}),
    entry<n, rappel_get_constraint>({16, 26, "slf__cpu_combat_movement__rappel_get_constraint__t"}),
    entry<n, rappel_get_speed>({16, 35, "slf__cpu_combat_movement__rappel_get_speed__t"}),
    entry<2 * n, rappel_set_pivot>({16, 8, "slf__cpu_combat_movement__rappel_set_rope_pivot__str__t"}),
};

}  // namespace

// The span views the static table, so it stays valid for the life of the program and callers need
// not copy it.
std::span<const script_core_native> combat_movement_natives() { return all; }
