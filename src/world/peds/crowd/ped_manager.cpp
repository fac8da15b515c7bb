/*
 * Looks up peds and vendors and changes their state: script values, searches of the ped list,
 * taking peds out of play, vendor detail by distance, items in hands, walking in pairs and
 * cancelled spawn searches. Work on a ped goes from handle to entity, then to its AI core and one
 * of the core's modules, and a missing link mostly ends that step quietly. The wander module's
 * flag bits are the main shared state: peds_set_ped_value writes them, the filter, removal and
 * vendor code reads them, and ped_reset carries two of them across the core's reset.
 * peds_find_ped_near also keeps its place in the list between calls, in g_ped_find_cursor.
 */
#include "world/peds/crowd/ped_manager.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/walking/ai_avoidance.h"
#include "ai/services/ai_script_services.h"
#include "ai/traffic/road/road_network.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity.h"
#include "entity/model/measures/entity_position.h"
#include "interfaces/standing_interface.h"
#include "script/script_manager.h"
#include "world/peds/crowd/ped_job_types.h"
#include "world/peds/crowd/ped_settings.h"
#include "world/peds/placement/ped_spawn.h"
#include "world/peds/crowd/scripted_ped_lists.h"

uint8_t g_peds_enabled = 0;
int32_t g_peds_in_play_count = 0;
// List index where the next peds_find_ped_near call with a count of 1 or more starts. It may lie
// past the end after the list shrinks, so it is used modulo the list's size.
int32_t g_ped_find_cursor = 0;

namespace {

constexpr uint32_t kind_car = 7;
constexpr uint32_t kind_wander = 8;
constexpr uint32_t kind_civilian = 17;
constexpr uint32_t kind_avoidance = 11;
constexpr uint32_t flavor_conglomerate = 9;
const uint32_t currently_in_car = string_hash("currently_in_car").value;

ai_core* core_of(const entity_base* e) {
  if (e == nullptr || !e->is_actor()) return nullptr;
  return static_cast<const actor*>(e)->get_ai_core();
}

// The cast is unchecked, so the kind passed in must be the one under which the core holds that
// module type. Null comes back for a null entity, one that is not an actor, an actor without a
// core, or a core without the module.
template <class module>
module* module_of(const entity_base* e, uint32_t kind) {
  const ai_core* core = core_of(e);
  return core != nullptr ? static_cast<module*>(core->get_inode(kind)) : nullptr;
}

// Turns a handle into an entity, or null when it resolves to nothing or to something that is not
// an entity. It tests nothing about the ped's health.
entity* living(uint32_t handle) {
  entity_base* e = entity_base_from_handle(handle);
  return e != nullptr && e->is_entity() ? static_cast<entity*>(e) : nullptr;
}

// Distances stay squared to spare the root, so callers compare them with a squared radius.
float distance_squared(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length_squared(); }
float horizontal_distance_squared(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// A ped without a wander module answers false, the same as one whose bits are clear. Callers that
// must tell the two apart test the module themselves.
bool wander_has(const entity_base* e, uint32_t bits) {
  const ai_wander_inode* w = ped_wander_module(e);
  return w != nullptr && w->has(bits);
}

// A ped run by a behaviour script answers through its AI flag; any other
// through its car module's in-car byte.
bool in_car(const entity_base* e) {
  auto* a = const_cast<entity_base*>(e);
  if (ai_is_slim_actor(a)) return ai_get_ai_flag(static_cast<actor*>(a), currently_in_car);
  const ai_car_inode* car = module_of<ai_car_inode>(e, kind_car);
  return car != nullptr && car->in_car != 0;
}

ai_civilian_inode* civilian_of(const entity_base* e) {
  const ai_core* core = core_of(e);
  return as_civilian_module(core != nullptr ? core->get_inode(kind_civilian) : nullptr);
}

// The civilian module's availability: free or wandering, in play, not busy
// with puppet, carry, standing or car modules. A ped without the module has
// nothing to refuse with.
bool civilian_available(const entity_base* e) {
  ai_civilian_inode* c = civilian_of(e);
  return c == nullptr || c->is_available();
}

// Sets both switches alike; ped_set_animation_active is the variant that sets them separately.
void animation_switches(entity_base* e, bool off) {
  if (!e->is_actor()) return;
  actor* a = static_cast<actor*>(e);
  if (a->anim_controller != nullptr) {
    a->anim_controller->set_update_disabled(off ? 1 : 0);
    a->anim_controller->set_lod_disabled(off ? 1 : 0);
  }
  // TODO(anim): the animation logic system's freeze switch (set_frozen) with
  // `off`; the system has no such switch yet.
}

}  // namespace

ai_wander_inode* ped_wander_module(const entity_base* e) { return module_of<ai_wander_inode>(e, kind_wander); }

// ---- ped values ----

void peds_set_ped_value(uint32_t ped, int32_t id, float value) {
  entity_base* e = entity_base_from_handle(ped);
  if (e == nullptr || !e->is_actor()) return;
  // Any number a script hands over, as the processor's conversion gives it
  // (a plain cast of one past the integers is undefined).
  const int32_t v = truncate_like_x86(value);
  // Value 1 is not a wander flag, so it is handled before the module test and reaches peds that
  // have no wander module.
  if (id == 1) {
    ped_set_wandering(ped, v);
    return;
  }
  ai_wander_inode* w = ped_wander_module(e);
  if (w == nullptr) return;
  switch (id) {
    // Value 2 is set by exactly 1, while 5, 6 and 7 are set by anything but 0. A script's 2.7
    // truncates to 2, which clears value 2 but sets value 5; 0.9 truncates to 0 and clears either.
    case 2: w->set_bits_to(ped_wander_bits::value_2, v == 1); break;
    // Value 3 is stored inverted: the bit means off, so 0 sets it and any other number clears it.
    case 3: w->set_bits_to(ped_wander_bits::value_3_off, v == 0); break;
    case 5: w->set_bits_to(ped_wander_bits::value_5, v != 0); break;
    case 6: w->set_bits_to(ped_wander_bits::value_6, v != 0); break;
    case 7: w->set_bits_to(ped_wander_bits::value_7, v != 0); break;
    default: break;
  }
}

float peds_get_ped_value(uint32_t ped, int32_t id) {
  entity_base* e = entity_base_from_handle(ped);
  if (e == nullptr || !e->is_actor()) return 0.0f;
  if (id == 1) {
    const ai_civilian_inode* c = civilian_of(e);
    // Read from the civilian module's present state rather than from what was last set, so it can
    // differ from the number a script passed in.
    return c != nullptr && c->victim_state == CIV_WANDERING ? 1.0f : 0.0f;
  }
  const ai_wander_inode* w = ped_wander_module(e);
  // Without the module value 3 reads 0 as well, although a clear off bit would read 1.
  if (w == nullptr) return 0.0f;
  switch (id) {
    case 2: return w->has(ped_wander_bits::value_2) ? 1.0f : 0.0f;
    case 3: return w->has(ped_wander_bits::value_3_off) ? 0.0f : 1.0f;
    case 5: return w->has(ped_wander_bits::value_5) ? 1.0f : 0.0f;
    case 6: return w->has(ped_wander_bits::value_6) ? 1.0f : 0.0f;
    case 7: return w->has(ped_wander_bits::value_7) ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}

// ---- searches ----

bool ped_passes_filter(entity* e, uint32_t filter) {
  using namespace ped_filter;
  // The filter bits combine: a ped must pass each test whose bit is set.
  if ((filter & needs_ai) != 0 && core_of(e) == nullptr) return false;
  if ((filter & not_in_car) != 0 && in_car(e)) return false;
  if ((filter & drawn) != 0 && e->is_culled()) return false;
  // Rejects only a ped that is both visible and not culled; a hidden ped or a culled one passes.
  if ((filter & not_drawn_in_play) != 0 && !e->is_culled() && e->is_visible_now()) return false;
  if ((filter & value_2_clear) != 0 && wander_has(e, ped_wander_bits::value_2)) return false;
  // The set tests let a ped without a wander module through, so on such a ped neither the set nor
  // the clear form of a value refuses.
  if ((filter & value_2_set) != 0 && ped_wander_module(e) != nullptr && !wander_has(e, ped_wander_bits::value_2))
    return false;
  if ((filter & value_5_clear) != 0 && wander_has(e, ped_wander_bits::value_5)) return false;
  if ((filter & value_5_set) != 0 && ped_wander_module(e) != nullptr && !wander_has(e, ped_wander_bits::value_5))
    return false;
  if ((filter & bit_0x40000_clear) != 0 && wander_has(e, ped_wander_bits::filtered_0x200)) return false;
  // The play state is decided last. out_of_play wins if any_play_state is set too, and with
  // neither bit the ped must be visible.
  if ((filter & out_of_play) != 0) return !e->is_visible_now();
  if ((filter & any_play_state) != 0) return true;
  return e->is_visible_now();
}

// Returns the first match, or 0. With a count of 1 or more it examines that many list entries from
// where the last such search stopped, which spreads a long search over several calls. With a
// smaller count it goes through the whole list once from a random start.
uint32_t peds_find_ped_near(const vector3d& centre, float radius, int32_t count, uint32_t filter) {
  const std::vector<uint32_t>& list = ped_lists().peds;
  const int32_t n = static_cast<int32_t>(list.size());
  const bool from_caller = count >= 1;
  if (!from_caller) {
    count = n;
    g_ped_find_cursor = n > 0 ? rand() % n : 0;
  }
  // An empty list must leave here, before the remainders by n below.
  if (n == 0) return 0;
  const bool out_of_play_search = (filter & ped_filter::out_of_play) != 0;
  // Out-of-play peds are searched from the end of the list; more than n
  // steps would run off its front.
  if (out_of_play_search && count > n) count = n;
  const float r2 = radius * radius;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = out_of_play_search ? n - i - 1 : (g_ped_find_cursor + i) % n;
    entity* e = living(list[static_cast<uint32_t>(index)]);
    if (e == nullptr) continue;
    // A negative radius switches the distance test off. The comparison is strict, so a ped exactly
    // at the radius is not found and a radius of 0 finds nobody.
    if (radius >= 0.0f && !(distance_squared(entity_abs_position(e), centre) < r2)) continue;
    if (!ped_passes_filter(e, filter)) continue;
    // An out-of-play search also accepts a ped whose civilian module is unavailable, provided
    // value 3 reads 1, which needs a wander module with the off bit clear.
    if (!(civilian_available(e) || (out_of_play_search && peds_get_ped_value(e->handle, 3) == 1.0f)))
      continue;
    // The cursor stays on the ped found, not after it, so the next counted search looks at that
    // ped first.
    if (from_caller) g_ped_find_cursor = (g_ped_find_cursor + i) % n;
    return e->handle;
  }
  // After a miss the cursor moves past the entries examined: with 10 peds, a cursor of 8 and a
  // count of 5, entries 8, 9, 0, 1 and 2 were tried and the next search starts at 3.
  g_ped_find_cursor = (g_ped_find_cursor + count) % n;
  return 0;
}

// Appends up to count handles to found without clearing it, and returns how many it added. A
// negative count means no limit and a negative radius no practical distance limit. The walk starts
// at a random entry and visits each entry at most once.
int32_t peds_find_peds_near(const vector3d& centre, float radius, int32_t count, uint32_t filter,
                            std::vector<uint32_t>& found) {
  const std::vector<uint32_t>& list = ped_lists().peds;
  const int32_t n = static_cast<int32_t>(list.size());
  if (n < 1) return 0;
  const int32_t start = rand() % n;
  const float r2 = radius < 0.0f ? FLT_MAX : radius * radius;
  if (count < 0) count = n;
  int32_t got = 0;
  for (int32_t j = 0; j < n && got < count; ++j) {
    entity* e = living(list[static_cast<uint32_t>((start + j) % n)]);
    if (e == nullptr || !(distance_squared(entity_abs_position(e), centre) < r2)) continue;
    if (!ped_passes_filter(e, filter) || !civilian_available(e)) continue;
    // A match that is out of play is respawned with the search centre as its position argument
    // before it is handed over. The distance test above used the position it had before that.
    if ((filter & (ped_filter::any_play_state | ped_filter::out_of_play)) != 0 && !e->is_visible_now())
      ped_respawn(e, centre, vector3d(0, 0, 0), false, false);
    found.push_back(e->handle);
    ++got;
  }
  return got;
}

void peds_clear_in_radius(const vector3d& centre, float radius) {
  // Walks a copy, since resetting a ped raises an event and the live list could change under the
  // loop. Each handle is resolved again when its turn comes.
  const std::vector<uint32_t> list = ped_lists().peds;
  const float r2 = radius * radius;
  for (uint32_t handle : list) {
    entity* e = living(handle);
    if (e == nullptr || !e->is_visible_now()) continue;
    if (distance_squared(entity_abs_position(e), centre) < r2) ped_reset(e);
  }
}

// ---- per-ped operations ----

void ped_reset(entity_base* ped) {
  // Takes a ped out of play: hidden, without collisions, its AI core reset and the entity
  // suspended. The steps around the core's reset depend on their order.
  if (ped == nullptr) return;
  ped->set_visible(false, false);
  ped->enable_collisions(0, 0);
  ped->raise_event(string_hash("UNSPAWNED").value);
  if (standing_interface* s = find_standing_interface(ped)) s->manage_standing(0.01f, true, -1.0f);
  if (ai_core* core = core_of(ped)) {
    // The ped manager drives the civilian until it hands it back to wandering.
    if (ai_civilian_inode* c = civilian_of(ped)) c->resume_wander = 0;
    ai_wander_inode* w = ped_wander_module(ped);
    uint32_t kept = 0;
    if (w != nullptr) {
      // Values 2 and 5 must outlast the core's reset, so they are read before it. Clearing both
      // afterwards and then setting the saved ones gives the old state whatever the reset did to
      // them: a ped with only value 2 set ends with only value 2 set.
      kept = w->get_flags() & (ped_wander_bits::value_2 | ped_wander_bits::value_5);
      w->clear_bits(ped_wander_bits::value_3_off | ped_wander_bits::cleared_by_reset_a |
                    ped_wander_bits::cleared_by_reset_b);
    }
    core->reset();
    if (w != nullptr) {
      w->clear_bits(ped_wander_bits::value_2 | ped_wander_bits::value_5);
      w->set_bits(kept);
    }
  }
  // The flag test keeps a ped that is already suspended from being suspended a second time.
  if ((ped->flags & entity_base::flag_actor_suspended) == 0 && ped->is_entity())
    static_cast<entity*>(ped)->suspend(1);
}

bool ped_is_removable(entity_base* ped) {
  // A civilian in a crime, a service or a carry stays in play.
  if (ai_civilian_inode* c = civilian_of(ped))
    if (!c->is_unengaged()) return false;
  // Setting value 3 to 0 therefore protects a ped from removal until the value is set again or
  // ped_reset clears the bit. A ped without a wander module has no such protection.
  return !wander_has(ped, ped_wander_bits::value_3_off);
}

void ped_set_collisions(entity_base* ped, bool on, bool avoidance) {
  const bool current = (ped->flags & entity_base::flag_collisions) != 0;
  // When collisions already match, the avoidance flag is left alone too, so a call cannot change
  // avoidance by itself.
  if (current == on) return;
  ped->enable_collisions(on ? 1 : 0, 1);
  if (avoidance_inode* a = module_of<avoidance_inode>(ped, kind_avoidance)) {
    if (avoidance)
      a->flags &= ~avoidance_inode::flag_off;
    else
      a->flags |= avoidance_inode::flag_off;
  }
}

// The two switches are inverted: animating false disables updates, and moving false disables the
// controller's LOD.
void ped_set_animation_active(entity_base* ped, bool moving, bool animating) {
  if (!ped->is_actor()) return;
  actor* a = static_cast<actor*>(ped);
  if (a->anim_controller != nullptr) {
    a->anim_controller->set_update_disabled(animating ? 0 : 1);
    a->anim_controller->set_lod_disabled(moving ? 0 : 1);
  }
  // TODO(anim): the animation logic system's freeze switch (set_frozen) with
  // !animating; the system has no such switch yet.
}

// Returns true only from the call that hides the vendor. A hidden vendor can only be shown here; a
// visible one is tested against the bands from the outermost inwards, each test relying on the one
// before having failed.
bool vendor_update_lod(entity_base* vendor, const vector3d& reference, const vector3d& camera,
                       const vector3d& camera_forward) {
  (void)camera_forward;
  if (vendor == nullptr || !vendor->is_entity()) return false;
  entity* e = static_cast<entity*>(vendor);
  const vector3d p = entity_abs_position(e);
  const float dh2 = horizontal_distance_squared(p, camera);
  const float d32 = distance_squared(p, reference);
  const float r = ped_spawn_radius() * ped_radius_scale();
  // Height counts only while the camera is below y = 0. It then keeps a hidden vendor hidden, and
  // hides a visible one that is past the outermost band.
  const bool height_fails = camera.y < 0.0f && std::fabs(p.y - camera.y) > ped_height_limit();
  // Both distances must exceed the band. With a band of 20, a vendor 30 from the camera but 10
  // from the reference is still inside, as 100 is not over 400.
  auto beyond = [&](float band) { return dh2 > band * band && d32 > band * band; };

  if (!e->is_visible_now()) {
    // Showing looks at the camera distance alone. The vendor starts with collisions and animation
    // off, and the next call picks its band.
    if (dh2 <= r * r && !height_fails) {
      ped_entity_show(e);
      animation_switches(e, true);
    }
    return false;
  }
  ai_wander_inode* w = ped_wander_module(e);
  if (w != nullptr) w->clear_bits(ped_wander_bits::vendor_cleared);
  // With value 7 set, the vendor keeps collisions and avoidance on in the farther bands, where
  // others lose them.
  const bool b = w != nullptr && w->has(ped_wander_bits::value_7);
  if (beyond(ped_anim_move_radius())) {
    ped_set_collisions(e, b, b);
    animation_switches(e, true);
    // Hiding needs this as well as the band test above, so a vendor far from the camera stays
    // visible while it is near the reference.
    if (dh2 > r * r || height_fails) {
      ped_entity_hide(e);
      return true;
    }
    return false;
  }
  // A culled vendor is treated as a distant one however near it is.
  if (e->is_culled() || beyond(ped_animate_radius())) {
    ped_set_collisions(e, b, b);
    animation_switches(e, true);
    return false;
  }
  if (beyond(ped_collide_radius()))
    ped_set_collisions(e, b, b);
  else
    ped_set_collisions(e, true, true);
  animation_switches(e, false);
  return false;
}

uint32_t ped_hand_bone_name(int32_t hand) {
  if (hand == 0) return string_hash("BIP01_R_PROP_HAND").value;
  if (hand == 1) return string_hash("BIP01_L_PROP_HAND").value;
  return string_hash("").value;
}

void peds_give_item_to_ped(uint32_t receiver, uint32_t item, int32_t hand) {
  entity_base* r = entity_base_from_handle(receiver);
  entity_base* it = entity_base_from_handle(item);
  if (r == nullptr || it == nullptr) return;
  // The item hangs on the hand's member entity if there is one. A receiver that is no
  // conglomerate, lacks the bone or has no entity for that member takes the item itself.
  entity_base* attach = r;
  if (r->get_flavor() == flavor_conglomerate) {
    auto* c = static_cast<conglomerate*>(r);
    const int16_t member = c->find_member_index(ped_hand_bone_name(hand));
    if (member >= 0)
      if (entity_base* m = c->get_member_entity(member)) attach = m;
  }
  it->set_parent(attach);
  // The parent is read back because placement depends on whether attaching worked: an attached
  // item sits at its parent's origin, and any other is put at the receiver's world position.
  if (it->parent != nullptr) {
    matrix4x4 identity;
    identity.set_identity();
    it->set_rel_po(identity);
  } else {
    it->set_abs_position(entity_abs_position(r));
  }
  it->set_visible(true, false);
}

void peds_set_enabled(bool on) {
  if (g_script_manager != nullptr) {
    if (uint8_t* var = g_script_manager->find_shared_var("peds_enabled")) {
      const float value = on ? 1.0f : 0.0f;
      // The shared variable is reached as raw bytes, so the float is copied in rather than written
      // through a cast pointer.
      std::memcpy(var, &value, sizeof value);
    }
  }
  // The fake ped counts are zeroed only on the change from on to off. The old value of
  // g_peds_enabled is needed for that, so it is overwritten last.
  if (g_peds_enabled != 0 && !on && g_road_network != nullptr) {
    for (uint32_t i = 0; i < g_road_network->segments.count; ++i)
      if (road_segment* s = road_network_segment(i)) s->fake_ped_count = 0;
  }
  g_peds_enabled = on ? 1 : 0;
}

// Wakes the entity before making it visible and raising the event; ped_entity_hide runs the other
// way round and suspends last. Collisions stay off in both, and vendor_update_lod turns them on
// later by distance.
void ped_entity_show(entity_base* vendor) {
  if (vendor == nullptr || !vendor->is_entity()) return;
  entity* e = static_cast<entity*>(vendor);
  if (e->is_suspended()) e->unsuspend(1);
  e->set_visible(true, false);
  e->enable_collisions(0, 0);
  e->raise_event(string_hash("VENDOR_AWAKE").value);
}

void ped_entity_hide(entity_base* vendor) {
  if (vendor == nullptr || !vendor->is_entity()) return;
  entity* e = static_cast<entity*>(vendor);
  e->set_visible(false, false);
  e->enable_collisions(0, 0);
  e->raise_event(string_hash("VENDOR_ASLEEP").value);
  if (!e->is_suspended()) e->suspend(1);
}

// ---- walking in pairs ----

namespace {

// Bits of the wander flags a pair changes.
constexpr uint32_t pair_reacquire = wander_flag::REACQUIRE;                        // 0x8, both peds
// Taken from the leader while the pair walks and given back by peds_walk_alone.
constexpr uint32_t pair_detail = wander_flag::NEAR | wander_flag::FULL_DETAIL;     // 0x180, the leader's
constexpr uint32_t pair_face_by_animation = wander_flag::FACE_BY_ANIMATION;        // 0x200, the leader's

void recompute_region(entity_base* e) {
  if (e->is_entity()) static_cast<entity*>(e)->request_region_update();
}

// The signed word is stored with its bits unchanged, so -1 becomes 0xFFFFFFFF. A ped without an AI
// core is skipped.
void set_walk_word(entity_base* e, int32_t word) {
  if (ai_core* core = core_of(e)) core->walk_word = static_cast<uint32_t>(word);
}

// True only when b's controller is synchronised to a's; a missing controller on either side counts
// as not following.
bool follows(const actor* b, const actor* a) {
  return b->anim_controller != nullptr && a->anim_controller != nullptr &&
         b->anim_controller->get_sync_master() == a->anim_controller;
}

}  // namespace

// Makes b walk beside a, with a as the leader whose animation b copies. Both handles must resolve
// to actors, or neither ped is changed.
void peds_walk_pair(uint32_t a_handle, uint32_t b_handle, int32_t walk_word_a, int32_t walk_word_b) {
  entity_base* a = entity_base_from_handle(a_handle);
  entity_base* b = entity_base_from_handle(b_handle);
  if (a == nullptr || b == nullptr || !a->is_actor() || !b->is_actor()) return;
  auto* leader = static_cast<actor*>(a);
  auto* follower = static_cast<actor*>(b);

  vector3d at(0, 0, 0);
  a->get_abs_position(at);
  // The offset is half a unit along world x, whichever way the leader faces.
  b->set_abs_position(vector3d(at.x + 0.5f, at.y, at.z));
  recompute_region(b);
  if (follower->get_als() != nullptr && follower->anim_controller != nullptr && leader->anim_controller != nullptr &&
      !follows(follower, leader))
    follower->anim_controller->set_sync_master(leader->anim_controller, 0);
  recompute_region(a);

  set_walk_word(a, walk_word_a);
  if (ai_wander_inode* w = ped_wander_module(a)) {
    w->clear_bits(pair_detail);
    w->set_bits(pair_face_by_animation | pair_reacquire);
  }
  recompute_region(b);
  set_walk_word(b, walk_word_b);
  if (ai_wander_inode* w = ped_wander_module(b)) w->set_bits(pair_reacquire);
}

// Undoes peds_walk_pair. The leader is restored even if b no longer exists, while a missing a ends
// the call with b untouched.
void peds_walk_alone(uint32_t a_handle, uint32_t b_handle) {
  entity_base* a = entity_base_from_handle(a_handle);
  if (a == nullptr) return;
  entity_base* b = entity_base_from_handle(b_handle);
  if (b != nullptr && a->is_actor() && b->is_actor()) {
    auto* follower = static_cast<actor*>(b);
    // The link is cut only if b still follows a, so a sync to some other master made since then
    // survives.
    if (follower->get_als() != nullptr && follows(follower, static_cast<actor*>(a)))
      follower->anim_controller->set_sync_master(nullptr, 0);
  }
  set_walk_word(a, 0);
  if (ai_wander_inode* w = ped_wander_module(a)) {
    w->clear_bits(pair_face_by_animation);
    w->set_bits(pair_detail | pair_reacquire);
  }
  if (b == nullptr) return;
  set_walk_word(b, 0);
  if (ai_wander_inode* w = ped_wander_module(b)) {
    w->clear_bits(pair_face_by_animation);
    w->set_bits(pair_reacquire);
  }
}

// ---- spawn-position requests ----

ped_spawn_search_owner_request g_ped_spawn_search_owner_requests[2] = {};

// Clears the slots held by this owner. The wait comes before the owner test, so a busy slot is
// waited for even when another owner holds it, and a slot is emptied only after its wait. The busy
// mark itself is left as it was.
void ped_spawn_search_cancel_owner(uint32_t owner) {
  for (ped_spawn_search_owner_request& request : g_ped_spawn_search_owner_requests) {
    // The wait returns at once when the type was already waited for since
    // its last submit.
    if (request.busy != 0) ped_spawn_quad_search_job_type.wait(false, true);
    if (request.owner == owner) {
      request.owner = 0;
      request.result = 0;
    }
  }
}
