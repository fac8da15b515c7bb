#pragma once
// The ped manager's services around the ped frame: ped values (flag bits of
// each ped's wander module), the filter the script searches apply, finding
// one or several peds near a point, clearing peds from a sphere, returning a
// ped to the pool, the collision and animation switches of the ped and
// vendor jobs, the vendors' distance bands, and switching the ped system.
//
// The pooled peds are the handles of ped_lists().peds, in the order scripts
// added them; a handle whose entity died is skipped. The script services run
// on the main thread before the ped frame submits its jobs; the per-ped
// operations touch only the entity they are given and its modules, so jobs
// on different peds share nothing.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

class actor;
class entity;
class entity_base;
class ai_wander_inode;

// Bits of the wander module's flag word the ped values and the searches
// read.
namespace ped_wander_bits {
inline constexpr uint32_t value_2 = 0x400;
inline constexpr uint32_t value_3_off = 0x800;  // set while value 3 is 0; such a ped is not removable
inline constexpr uint32_t cleared_by_reset_a = 0x2000;
inline constexpr uint32_t value_6 = 0x10000;
inline constexpr uint32_t filtered_0x200 = 0x40000;
inline constexpr uint32_t vendor_cleared = 0x200000;
inline constexpr uint32_t value_7 = 0x400000;  // also a vendor's collisions outside the collide band
inline constexpr uint32_t value_5 = 0x1000000;
inline constexpr uint32_t cleared_by_reset_b = 0x2000000;
}  // namespace ped_wander_bits

// Filter flags of the searches.
namespace ped_filter {
inline constexpr uint32_t needs_ai = 0x1;
inline constexpr uint32_t not_in_car = 0x2;
inline constexpr uint32_t drawn = 0x10;
inline constexpr uint32_t not_drawn_in_play = 0x20;
inline constexpr uint32_t value_2_clear = 0x40;
inline constexpr uint32_t value_2_set = 0x80;
inline constexpr uint32_t any_play_state = 0x100;
inline constexpr uint32_t bit_0x40000_clear = 0x200;  // wander bit 0x40000 clear; what that bit means is not known
inline constexpr uint32_t out_of_play = 0x400;
inline constexpr uint32_t value_5_clear = 0x800;
inline constexpr uint32_t value_5_set = 0x1000;
}  // namespace ped_filter

// The ped system's switch (off until set) and the frame's in-play count.
extern uint8_t g_peds_enabled;
extern int32_t g_peds_in_play_count;
// The round-robin start of peds_find_ped_near, kept between calls.
extern int32_t g_ped_find_cursor;

// The wander module of an entity's AI, or null.
ai_wander_inode* ped_wander_module(const entity_base* e);

void peds_set_ped_value(uint32_t ped, int32_t id, float value);
float peds_get_ped_value(uint32_t ped, int32_t id);

bool ped_passes_filter(entity* e, uint32_t filter);
// One ped near the centre (0 when none); a count below 1 searches the whole
// list from a random start; a negative radius has no limit.
uint32_t peds_find_ped_near(const vector3d& centre, float radius, int32_t count, uint32_t filter);
// Up to count peds (every one for a negative count) strictly inside the
// radius (no limit for a negative one); out-of-play peds that the filter
// allows are put back into play where they stand.
int32_t peds_find_peds_near(const vector3d& centre, float radius, int32_t count, uint32_t filter,
                            std::vector<uint32_t>& found);
// Every living ped in play strictly inside the radius goes back to the pool.
void peds_clear_in_radius(const vector3d& centre, float radius);

// Hidden, collisions off, "UNSPAWNED", AI reset (keeping ped values 2 and 5,
// clearing value 3's bit) and suspended.
void ped_reset(entity_base* ped);
bool ped_is_removable(entity_base* ped);
// Nothing when the collision state already equals `on`; else the switch,
// and the avoidance module's off bit from !avoidance.
void ped_set_collisions(entity_base* ped, bool on, bool avoidance);
// The animation controller's update (!animating) and level-of-detail
// (!moving) switches.
void ped_set_animation_active(entity_base* ped, bool moving, bool animating);
// The vendor's bands about the camera and the reference position; true
// when the vendor was taken out of play.
bool vendor_update_lod(entity_base* vendor, const vector3d& reference, const vector3d& camera,
                       const vector3d& camera_forward);
// "BIP01_R_PROP_HAND" for 0, "BIP01_L_PROP_HAND" for 1, else the empty name.
uint32_t ped_hand_bone_name(int32_t hand);

// Links the item under the receiver's hand member (the receiver itself
// without one; only conglomerates have members) at the identity, or at the
// receiver's position when it takes no parent; the item is made visible.
// Nothing unless both live.
void peds_give_item_to_ped(uint32_t receiver, uint32_t item, int32_t hand);

// The spawn-position search's two requests made on behalf of an owner: the
// owner, its answer, and whether the search still works on it.
// TODO(world): what fills them (which requester writes an owner and sets
// the busy byte) is not known; none does. TODO(missions): the mission clean-up that cancels
// a mission's requests when its objects go.
struct ped_spawn_search_owner_request {
  uint32_t owner;
  uint32_t result;
  uint8_t busy;
};
extern ped_spawn_search_owner_request g_ped_spawn_search_owner_requests[2];
// Forgets the requests of an owner: a busy one is waited for first (its
// search job type, once a frame), so no job writes an answer afterwards.
void ped_spawn_search_cancel_owner(uint32_t owner);

// Two peds walking together: b stands half a unit beside a and its
// animation follows a's; each ped's AI takes its walk word, and their
// wander modules switch to the pair's steps. Nothing unless both are live
// actors.
void peds_walk_pair(uint32_t a, uint32_t b, int32_t walk_word_a, int32_t walk_word_b);
// Undoes a pair: b's animation stops following a's and both walk alone
// (walk words 0). Nothing unless a lives; b is left alone when it is gone.
void peds_walk_alone(uint32_t a, uint32_t b);

// Writes the shared script variable "peds_enabled"; switching off zeroes
// every road segment's fake-ped count.
void peds_set_enabled(bool on);

// A vendor into play (visible, collisions off, "VENDOR_AWAKE") and out of
// it (hidden, collisions off, "VENDOR_ASLEEP", suspended).
void ped_entity_show(entity_base* vendor);
void ped_entity_hide(entity_base* vendor);
