/*
 * Connects script calls about pedestrians, their impostor crowd, towing and zombies to the engine
 * functions and settings behind them. Each handler receives the script stack and a pointer to its
 * argument block, reads values at byte offsets built from n and v, and pushes a result if the call
 * has one. Whole numbers arrive as floats and pass through whole, while entities arrive as
 * handles. Handlers that need an actor look the handle up first and do nothing, or answer a
 * default, when it is not one. Settings go into shared globals, so they are not kept per script.
 * The table at the end ties handlers to names and argument sizes.
 */
#include "natives/actors/peds/ped_natives.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "ai/civilian/ai_item_holder_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "core/debug/debug.h"
#include "entity/model/entity_base.h"
#include "interfaces/towing_interface.h"
#include "resources/packs/resource_context.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/crowd/ped_settings.h"
#include "world/peds/placement/ped_spawn.h"
#include "world/peds/placement/ped_spawn_search.h"
#include "world/peds/crowd/scripted_ped_lists.h"
#include "world/peds/placement/viewer_spawn_placement.h"
#include "world/zombies/zombie_manager.h"

namespace {

// Argument offsets are sums of these two sizes: a vector3d takes v, while a number, handle, string
// or array takes n. For (vector3d, num, num) the numbers therefore sit at v and v + n.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The byte count must cover everything run reads through its argument pointer, so a handler that
// gains or loses an argument needs its table entry changed with it.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Truncates towards zero and saturates at two thousand million either way, because converting a
// float outside the int32_t range is undefined. So 3.9 gives 3, -1.5 gives -1 and 1.0e10 gives
// 2000000000.
int32_t whole(float value) {
  // Written as a negated comparison so that NaN, which fails every ordering test, also ends here
  // and not in the cast.
  if (!(value > -2.0e9f)) return -2000000000;
  return value < 2.0e9f ? static_cast<int32_t>(value) : 2000000000;
}

// Callers must cope with null: append reports it, and extended_goto takes it as a route of no
// points.
script_ref_item* array_argument(script_stack* stack, const uint8_t* at, uint32_t offset) {
  return script_native_array(stack, at, offset);
}

// Appends one element to a script's array (a missing array is reported).
void append(script_stack* stack, script_ref_item* array, const void* value, uint32_t bytes, const char* what) {
  // The handler carries on after a missing array, so a result it pushes afterwards still reaches
  // the script.
  if (array == nullptr) {
    debug_printf("%s: no array to append to\n", what);
    return;
  }
  script_array_append(stack->owner, array, value, bytes);
}

// The vector is stored as one element of sizeof(vector3d) bytes, not as three numbers.
void append_vector(script_stack* stack, script_ref_item* array, const vector3d& value, const char* what) {
  append(stack, array, &value, sizeof value, what);
}

// Lifts a found position by one unit in y before a script sees it: (4, 0, 9) becomes (4, 1, 9).
// Directions are passed on unraised.
vector3d raised(const vector3d& p) { return vector3d(p.x, p.y + 1.0f, p.z); }

// (centre, direction, inner, outer, angle a, angle b, array).
template <bool closest>
void find_spawn_point(script_stack* s, const uint8_t* at) {
  // Names the call in the message append prints when the array is missing.
  const char* what = closest ? "peds_find_closest_spawn_point" : "peds_find_any_spawn_point";
  // The search leaves the direction alone when it finds nothing: scripts get
  // the zero vector then, never stack garbage.
  vector3d position(0, 0, 0), direction(0, 0, 0), target(0, 0, 0);
  // Two vectors come first, so the four numbers start at 2 * v and the array follows them at 2 * v
  // + 4 * n, which adds up to the 2 * v + 5 * n in the table.
  const bool found = peds_find_spawn_point_with_fallback(
      closest, position, direction, target, script_native_vector(at, 0), script_native_vector(at, v),
      script_native_num(at, 2 * v), script_native_num(at, 2 * v + n), script_native_num(at, 2 * v + 2 * n),
      script_native_num(at, 2 * v + 3 * n));
  script_ref_item* array = array_argument(s, at, 2 * v + 4 * n);
  // Position goes first and direction second, and both are appended even when nothing was found. A
  // script must test the pushed number, not the array's length, to know whether the search
  // succeeded.
  append_vector(s, array, raised(position), what);
  append_vector(s, array, direction, what);
  script_stack_push_num(s, found ? 1.0f : 0.0f);
}

// (point, array).
void spawn_point_near_point(script_stack* s, const uint8_t* at) {
  uint8_t refresh = 1;
  // target is filled in for the search and then dropped; the script gets the position and
  // direction.
  vector3d position(0, 0, 0), direction(0, 0, 0), target(0, 0, 0);
  // The radius is the shared value that slf__peds_set_ped_spawn_radius writes, so changing it
  // there changes this search too.
  peds_spawn_point_near_point(refresh, position, direction, target, script_native_vector(at, 0),
                              vector3d(0, 0, 0), 0.0f, ped_spawn_radius(), ped_min_visible_spawn_distance());
  script_ref_item* array = array_argument(s, at, v);
  // Unlike find_spawn_point, no number is pushed here, so the script has just the two appended
  // vectors to go by.
  append_vector(s, array, raised(position), "peds_get_spawn_point_near_point");
  append_vector(s, array, direction, "peds_get_spawn_point_near_point");
}

// Ignores a handle that names nothing or something other than an actor. get_ped_value has no such
// check here and hands its handle straight on.
void set_ped_value(script_stack*, const uint8_t* at) {
  const uint32_t e = script_native_word(at, 0);
  const entity_base* b = entity_base_from_handle(e);
  if (b == nullptr || !b->is_actor()) return;
  peds_set_ped_value(e, whole(script_native_num(at, n)), script_native_num(at, 2 * n));
}

void get_ped_value(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, peds_get_ped_value(script_native_word(at, 0), whole(script_native_num(at, n))));
}

// Answers the same as get_ped_value asked for index 1.
void get_behavior(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, peds_get_ped_value(script_native_word(at, 0), 1));
}

// (centre, radius, count, flags).
void find_ped_near(script_stack* s, const uint8_t* at) {
  // The flags go through a signed conversion first, so -1 sets every bit. A positive number
  // saturates below 2^31 and cannot reach the top bit. Floats also hold whole numbers exactly only
  // up to 2^24, so larger masks may lose low bits.
  const uint32_t found = peds_find_ped_near(script_native_vector(at, 0), script_native_num(at, v),
                                            whole(script_native_num(at, v + n)),
                                            static_cast<uint32_t>(whole(script_native_num(at, v + 2 * n))));
  // Pushed as a raw word because it is a handle; turning it into a float would change its bits.
  script_stack_push_word(s, found);
}

// (centre, radius, count, flags, array).
void find_peds_near(script_stack* s, const uint8_t* at) {
  std::vector<uint32_t> found;
  const int32_t count = peds_find_peds_near(script_native_vector(at, 0), script_native_num(at, v),
                                            whole(script_native_num(at, v + n)),
                                            static_cast<uint32_t>(whole(script_native_num(at, v + 2 * n))), found);
  script_ref_item* array = array_argument(s, at, v + 3 * n);
  // Handles are appended one by one in the order the search gave them. With no array each one is
  // reported instead, and the count is still pushed.
  for (uint32_t h : found) append(s, array, &h, sizeof h, "peds_find_peds_near");
  script_stack_push_num(s, static_cast<float>(count));
}

void clear_in_radius(script_stack*, const uint8_t* at) {
  peds_clear_in_radius(script_native_vector(at, 0), script_native_num(at, v));
}

// (entity, front): the ped joins the pool, at its front above 0.0001.
void add_ped_entity(script_stack*, const uint8_t* at) {
  peds_add_ped_entity(script_native_word(at, 0), script_native_above(script_native_num(at, n), 0.0001f) ? 1.0f : 0.0f);
}

void add_vendor_entity(script_stack*, const uint8_t* at) { peds_add_vendor_entity(script_native_word(at, 0)); }
void remove_ped_entity(script_stack*, const uint8_t* at) { peds_remove_ped_entity(script_native_word(at, 0)); }
void remove_vendor_entity(script_stack*, const uint8_t* at) { peds_remove_vendor_entity(script_native_word(at, 0)); }

// Any number other than zero enables, negative ones and fractions included. get_enabled then
// answers exactly 1 or 0.
void set_enabled(script_stack*, const uint8_t* at) { peds_set_enabled(script_native_num(at, 0) != 0.0f); }
void get_enabled(script_stack* s, const uint8_t*) { script_stack_push_num(s, g_peds_enabled != 0 ? 1.0f : 0.0f); }
// max_peds returns a reference, so this writes the shared limit itself. The value is truncated and
// saturated but not otherwise checked, so a negative limit is stored as given.
void set_max_peds(script_stack*, const uint8_t* at) { max_peds() = whole(script_native_num(at, 0)); }
void get_max_peds(script_stack* s, const uint8_t*) { script_stack_push_num(s, static_cast<float>(max_peds())); }

// One handler body serves every radius setter: the template argument is a function returning a
// reference to the float to write. The number is stored unchecked, whatever its sign or size.
template <float& (*setting)()>
void set_radius(script_stack*, const uint8_t* at) {
  setting() = script_native_num(at, 0);
}

// (ped a, ped b, walk word a, walk word b).
void walk_pair(script_stack*, const uint8_t* at) {
  // The two peds come first and the walk words after them, each truncated on its own.
  peds_walk_pair(script_native_word(at, 0), script_native_word(at, n), whole(script_native_num(at, 2 * n)),
                 whole(script_native_num(at, 3 * n)));
}
void walk_alone(script_stack*, const uint8_t* at) { peds_walk_alone(script_native_word(at, 0), script_native_word(at, n)); }

// (point, radius, maximum count).
void find_vehicle_near(script_stack* s, const uint8_t* at) {
  // Answers a handle, so it is pushed as a word like the ped searches.
  script_stack_push_word(s, peds_find_vehicle_near(script_native_vector(at, 0), script_native_num(at, v),
                                                   whole(script_native_num(at, v + n))));
}

// (entity, item, receiver, hand, unused): only an actor's call gives.
// (tower, its tow point, towed, its towed point), both in the entity's own
// frame. A gone entity on either side links nothing.
void setup_towing(script_stack*, const uint8_t* at) {
  // The entities and vectors alternate, so the offsets do too: tower at 0, its point at n, towed
  // entity at n + v and its point at 2 * n + v.
  const vector3d tow = script_native_vector(at, n), towed = script_native_vector(at, 2 * n + v);
  towing_attach(entity_base_from_handle(script_native_word(at, 0)), tow.x, tow.y, tow.z,
                entity_base_from_handle(script_native_word(at, n + v)), towed.x, towed.y, towed.z);
}

void give_item_to_ped(script_stack*, const uint8_t* at) {
  // The first argument is only checked, not passed on. The receiver at 2 * n goes ahead of the
  // item at n in the call below, so the script's order and the engine's differ.
  const entity_base* caller = entity_base_from_handle(script_native_word(at, 0));
  if (caller == nullptr || !caller->is_actor()) return;
  peds_give_item_to_ped(script_native_word(at, 2 * n), script_native_word(at, n), whole(script_native_num(at, 3 * n)));
}

// (entity, start at nearest, speed factor, array of points): the first
// ped_route_capacity points of a longer array, never past the buffer.
void extended_goto(script_stack* s, const uint8_t* at) {
  const uint32_t e = script_native_word(at, 0);
  const entity_base* b = entity_base_from_handle(e);
  if (b == nullptr || !b->is_actor()) return;
  const script_ref_item* array = array_argument(s, at, 3 * n);
  vector3d route[ped_route_capacity];
  // A missing array counts as no points. The loop then reads nothing, and the goto is still issued
  // with a count of 0.
  uint32_t count = array != nullptr ? array->count : 0;
  // route is a fixed buffer on the stack, so the count must be cut before the loop writes to it.
  if (count > ped_route_capacity) {
    debug_printf("peds_extended_goto: %u points; the route keeps the first %u\n", count, ped_route_capacity);
    count = ped_route_capacity;
  }
  // Elements are copied out by bytes into the local route, which lasts until this handler returns.
  for (uint32_t i = 0; i < count; ++i) {
    const script_ref_element element = script_array_read(s->owner, array, i);
    std::memcpy(&route[i], element.bytes, sizeof(vector3d));
  }
  // The second argument counts as yes when it is above zero, so 0 and negative numbers leave the
  // start at the first point.
  peds_extended_goto(e, static_cast<int32_t>(count), route, script_native_num(at, n) > 0.0f,
                     script_native_num(at, 2 * n));
}

// (kind, texture name, picture count): a thread started for a pack names
// the texture in that pack's context.
template <int32_t view>
void set_fake_ped_texture(script_stack* s, const uint8_t* at) {
  // A named local so that it lives through the call below; an unnamed temporary would be destroyed
  // before the texture name is used.
  const script_native_owner_context context(s);
  fake_peds_set_texture(view, whole(script_native_num(at, 0)), script_native_str(s, at, n),
                        whole(script_native_num(at, 2 * n)));
}

// The impostor crowd's settings: counts are truncated, distances and the
// tint taken as they come. A new record count takes effect in the crowd's
// next frame after a draw.
template <int32_t fake_ped_settings::*setting>
void set_fake_ped_count(script_stack*, const uint8_t* at) {
  // The member pointer picks the field at compile time, so one body serves both max_fake_peds and
  // spawn_rate. A spawn rate of 2.7 is stored as 2.
  g_fake_ped_settings.*setting = whole(script_native_num(at, 0));
}
template <float fake_ped_settings::*setting>
void set_fake_ped_value(script_stack*, const uint8_t* at) {
  // Serves the tint, the two radii and the outer height. No order between the inner and outer
  // radius is enforced here.
  g_fake_ped_settings.*setting = script_native_num(at, 0);
}
void get_max_fake_ped_height_outer(script_stack* s, const uint8_t*) {
  script_stack_push_num(s, g_fake_ped_settings.height_outer);
}

// ---- single peds ----

// The ped argument when it is an actor, else null.
entity_base* ped_at(const uint8_t* at, uint32_t offset = 0) {
  // The handle is looked up afresh on each call, so a ped that has gone since the script stored it
  // gives null.
  entity_base* e = entity_base_from_handle(script_native_word(at, offset));
  return e != nullptr && e->is_actor() ? e : nullptr;
}

// Null when the ped argument is not an actor. Callers test the result before using it, which is
// what makes a bad handle a quiet no-op.
ai_core* ped_core(const uint8_t* at) {
  entity_base* e = ped_at(at);
  return e != nullptr ? ai_core_of(e) : nullptr;
}

// The same for the wander module. A null result makes the setters do nothing and makes
// is_on_extended_goto answer false.
ai_wander_inode* ped_wander(const uint8_t* at) {
  entity_base* e = ped_at(at);
  return e != nullptr ? ped_wander_module(e) : nullptr;
}

// The wander module's bit that puts the ped back on its path.
constexpr uint32_t wander_resume_path = 0x4;

// Answers yes without looking at the ped; the argument still has its place in the table entry's
// size.
void safe_to_remove(script_stack* s, const uint8_t*) { script_stack_push_num(s, 1.0f); }

// -1 picks one of the six idles at random; any other value is kept whole.
void set_custom_idle(script_stack*, const uint8_t* at) {
  ai_core* core = ped_core(at);
  if (core == nullptr) return;
  // The test for -1 comes after truncation, so -1.5 also asks for a random idle.
  const int32_t style = whole(script_native_num(at, n));
  // rand() % 6 gives 0 to 5. Other values are not limited to that range, so 9 is stored as 9.
  core->custom_idle = style == -1 ? rand() % 6 : style;
}

void set_custom_walk(script_stack*, const uint8_t* at) {
  // Here -1 has no special meaning and is stored like any other number.
  if (ai_core* core = ped_core(at)) core->custom_walk = whole(script_native_num(at, n));
}

void set_wander_speed(script_stack*, const uint8_t* at) {
  if (ai_wander_inode* w = ped_wander(at)) w->set_wander_speed(script_native_num(at, n));
}

// The item natives that only check their ped: giving without a receiver,
// asking for the item (always none) and dropping it.
void ped_only(script_stack*, const uint8_t*) {}
// Pushes the zero word so that the caller still finds a result on the stack, whatever ped was
// named.
void get_item(script_stack* s, const uint8_t*) { script_stack_push_word(s, 0); }

void get_item_type(script_stack* s, const uint8_t* at) {
  const entity_base* e = ped_at(at);
  const ai_item_holder_inode* holder = e != nullptr ? item_holder_of(e->handle) : nullptr;
  // A non-actor and a ped without a holder both answer 0, which a script cannot tell apart from a
  // hold_slot of 0.
  script_stack_push_num(s, holder != nullptr ? static_cast<float>(holder->hold_slot) : 0.0f);
}

void set_resume_path(script_stack*, const uint8_t* at) {
  // Sets the bit through set_bits and leaves clearing it to others; no native in this table takes
  // it back.
  if (ai_wander_inode* w = ped_wander(at)) w->set_bits(wander_resume_path);
}

void is_on_extended_goto(script_stack* s, const uint8_t* at) {
  const ai_wander_inode* w = ped_wander(at);
  // Reads the ROUTE flag at the moment of the call, so a script waiting for the end of a route has
  // to ask again.
  script_native_push_bool(s, w != nullptr && w->has(wander_flag::ROUTE));
}

// ---- zombies ----

template <uint8_t zombie_manager::*flag>
void set_zombie_flag(script_stack*, const uint8_t* at) {
  // Without a manager the call is dropped and not remembered, so a script that runs too early has
  // to set the flag again. The byte is stored as exactly 1 or 0.
  if (g_zombie_manager != nullptr) g_zombie_manager->*flag = script_native_flag(script_native_num(at, 0)) ? 1 : 0;
}

// Each name lists its argument types in order, and the byte count must agree with them:
// vector3d__num__num__num gives v + 3 * n. Templated handlers appear once per setting they serve,
// and ped_only stands behind both give_item and drop_item.
const script_core_native all[] = {
    entry<2 * v + 5 * n, find_spawn_point<false>>(
        {0, 296, "slf__peds_find_any_spawn_point__vector3d__vector3d__num__num__num__num__dynamic_array__t"}),
    entry<2 * v + 5 * n, find_spawn_point<true>>(
        {0, 525, "slf__peds_find_closest_spawn_point__vector3d__vector3d__num__num__num__num__dynamic_array__t"}),
    entry<v + n, spawn_point_near_point>({0, 58, "slf__peds_get_spawn_point_near_point__vector3d__dynamic_array__t"}),
    entry<3 * n, set_ped_value>({0, 524, "slf__peds_set_ped_value__entity__num__num__t"}),
    entry<2 * n, get_ped_value>({0, 748, "slf__peds_get_ped_value__entity__num__t"}),
    entry<n, get_behavior>({0, 753, "slf__peds_get_behavior__entity__t"}),
    entry<v + 3 * n, find_ped_near>({0, 749, "slf__peds_find_ped_near__vector3d__num__num__num__t"}),
    entry<v + 4 * n, find_peds_near>({0, 59, "slf__peds_find_peds_near__vector3d__num__num__num__dynamic_array__t"}),
    entry<v + n, clear_in_radius>({0, 297, "slf__peds_clear_in_radius__vector3d__num__t"}),
    entry<2 * n, add_ped_entity>({0, 294, "slf__peds_add_ped_entity__entity__num__t"}),
    entry<n, remove_ped_entity>({0, 523, "slf__peds_remove_ped_entity__entity__t"}),
    entry<n, add_vendor_entity>({0, 57, "slf__peds_add_vendor_entity__entity__t"}),
    entry<n, remove_vendor_entity>({0, 295, "slf__peds_remove_vendor_entity__entity__t"}),
    entry<n, set_enabled>({0, 518, "slf__peds_set_peds_enabled__num__t"}),
    entry<0, get_enabled>({0, 742, "slf__peds_get_peds_enabled__t"}),
    entry<n, set_max_peds>({0, 52, "slf__peds_set_max_peds__num__t"}),
    entry<0, get_max_peds>({0, 290, "slf__peds_get_max_peds__t"}),
    entry<n, set_radius<ped_spawn_radius>>({0, 519, "slf__peds_set_ped_spawn_radius__num__t"}),
    entry<n, set_radius<ped_collide_radius>>({0, 743, "slf__peds_set_ped_collide_radius__num__t"}),
    entry<n, set_radius<ped_animate_radius>>({0, 53, "slf__peds_set_ped_animate_radius__num__t"}),
    entry<n, set_radius<ped_anim_move_radius>>({0, 291, "slf__peds_set_ped_anim_move_radius__num__t"}),
    entry<2 * n + 2 * v, setup_towing>({0, 752, "slf__peds_setup_towing__entity__vector3d__entity__vector3d__t"}),
    entry<5 * n, give_item_to_ped>({0, 751, "slf__peds_give_item_to_ped__entity__entity__entity__num__num__t"}),
    entry<4 * n, walk_pair>({0, 300, "slf__peds_walk_pair__entity__entity__num__num__t"}),
    entry<2 * n, walk_alone>({0, 529, "slf__peds_walk_alone__entity__entity__t"}),
    entry<4 * n, extended_goto>({0, 301, "slf__peds_extended_goto__entity__num__num__dynamic_array__t"}),
    entry<v + 2 * n, find_vehicle_near>({0, 526, "slf__peds_find_vehicle_near__vector3d__num__num__t"}),
    entry<3 * n, set_fake_ped_texture<fake_ped_view_front>>(
        {0, 520, "slf__peds_set_fake_ped_front_texture__num__str__num__t"}),
    entry<3 * n, set_fake_ped_texture<fake_ped_view_side>>(
        {0, 54, "slf__peds_set_fake_ped_side_texture__num__str__num__t"}),
    entry<3 * n, set_fake_ped_texture<fake_ped_view_top>>(
        {0, 744, "slf__peds_set_fake_ped_top_texture__num__str__num__t"}),
    entry<n, set_fake_ped_count<&fake_ped_settings::max_fake_peds>>({0, 292, "slf__peds_set_max_fake_peds__num__t"}),
    entry<n, set_fake_ped_value<&fake_ped_settings::tint>>({0, 521, "slf__peds_set_fake_ped_tint__num__t"}),
    entry<n, set_fake_ped_count<&fake_ped_settings::spawn_rate>>({0, 745, "slf__set_fake_ped_spawn_rate__num__t"}),
    entry<n, set_radius<min_fake_ped_radius>>({0, 55, "slf__set_min_fake_ped_radius__num__t"}),
    entry<n, set_fake_ped_value<&fake_ped_settings::radius_inner>>(
        {0, 293, "slf__set_max_fake_ped_radius_inner__num__t"}),
    entry<n, set_fake_ped_value<&fake_ped_settings::radius_outer>>(
        {0, 522, "slf__set_max_fake_ped_radius_outer__num__t"}),
    entry<n, set_fake_ped_value<&fake_ped_settings::height_outer>>(
        {0, 746, "slf__set_max_fake_ped_height_outer__num__t"}),
    entry<0, get_max_fake_ped_height_outer>({0, 56, "slf__get_max_fake_ped_height_outer__t"}),
    entry<n, safe_to_remove>({0, 747, "slf__peds_safe_to_remove_ped_entity__entity__t"}),
    entry<2 * n, set_custom_idle>({0, 750, "slf__peds_set_custom_idle__entity__num__t"}),
    entry<2 * n, set_custom_walk>({0, 60, "slf__peds_set_custom_walk__entity__num__t"}),
    entry<2 * n, set_wander_speed>({0, 298, "slf__peds_set_wander_speed__entity__num__t"}),
    entry<4 * n, ped_only>({0, 527, "slf__peds_give_item__entity__entity__num__num__t"}),
    entry<n, get_item>({0, 61, "slf__peds_get_item__entity__t"}),
    entry<n, get_item_type>({0, 299, "slf__peds_get_item_type__entity__t"}),
    entry<n, ped_only>({0, 528, "slf__peds_drop_item__entity__t"}),
    entry<n, set_resume_path>({0, 62, "slf__peds_set_resume_path__entity__t"}),
    entry<n, is_on_extended_goto>({0, 63, "slf__peds_is_on_extended_goto__entity__t"}),
    entry<n, set_zombie_flag<&zombie_manager::enabled>>({0, 51, "slf__zombie_set_zombies_enabled__num__t"}),
    entry<n, set_zombie_flag<&zombie_manager::suspended>>({0, 289, "slf__zombie_suspend__num__t"}),
};

}  // namespace

// The span views a table with static storage, so it stays valid for the whole run and nothing is
// copied. The unnamed namespace keeps this table apart from the one of the same name in
// attraction_natives.cpp.
std::span<const script_core_native> ped_natives() { return all; }
