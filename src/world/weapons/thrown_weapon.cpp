/*
 * Handles the life of a thrown weapon's settings and run-time state, from construction or loading
 * through binding to release. A loaded weapon goes through unmash, then post_unmash, which clears
 * stale pointers and runs the grenade set-up; a built one needs that set-up called separately.
 * set_owner then takes a grenade pool reference, and both release_members and the destructor run
 * the teardown.
 */
#include <array>

#include "world/weapons/grenade_pool.h"
#include "world/weapons/weapon_interface.h"

// Most settings start at zero. The exceptions keep a bare weapon usable: damage factor 1, speed
// 10, throw and spin along +z, and a rest fuse of -1. The in-flight array stays null until set-up.
thrown_weapon_interface::thrown_weapon_interface()
    : damage(0), impact(0), word_24(0), word_28(0), direct_hit_factor(1.0f), blast_radius(0), word_40(0),
      push_force(0), life_time(0), life_variance(0), arming_delay(0), bounce_factor(0), slide_factor(0), pad_68(0),
      throw_direction(0, 0, 1), throw_speed(10.0f), last_explosion_position(0, 0, 0), throw_effect_offset(0, 0, 0),
      spin_axis(0, 0, 1), spin_rate(0), spin_variance(0), visual_template(), lifetime_effect_name(0),
      flight_effect_name(0), holder_throw_effect_name(0), victim_effect_name(0), fuse_effect_name(0),
      impact_effect_name(0), guided_lock_chance(0), guidance_turn_mode(0), guidance_turn_rate(0),
      guidance_acceleration(0), guidance_tumble_time(0), guidance_steer_delay_base(0), guidance_accel_delay_base(0),
      guidance_tumble_time_range(0), guidance_steer_delay_range(0), guidance_accel_delay_range(0),
      guidance_drive_time(0), sticky_offset(0), proximity_radius(0), visibility_distance(0), grenade_pool(nullptr),
      pending_throw(0), pad_pending{}, pending_target(0), pending_point(0, 0, 0), submunition_template(),
      submunition_item(0), submunition_count(0), submunition_spread(0), submunition_axis(0),
      submunition_turn_axis(0), rest_fuse(-1.0f), throw_spread(0), reaction_pair_a{}, reaction_pair_tracked{},
      reaction_pair{}, guided_redirect(0), plain_visual(0), random_spin_axis(0), align_to_velocity(0),
      grenades_in_flight(nullptr) {}

thrown_weapon_interface::~thrown_weapon_interface() {
  // Teardown may already have run through release_members, so it has to accept a second call.
  thrown_weapon_grenade_teardown(this);
  owner = nullptr;
  weapon = nullptr;
}

// Levels count from 1, two to a pair: 4 gives reaction_pair_tracked[1], while 0 or 7 gives 0.
int32_t thrown_weapon_interface::get_reaction_level(uint32_t which) const {
  switch (which) {
    case 1: return reaction_pair_a[0];
    case 2: return reaction_pair_a[1];
    case 3: return reaction_pair_tracked[0];
    case 4: return reaction_pair_tracked[1];
    case 5: return reaction_pair[0];
    case 6: return reaction_pair[1];
    default: return 0;
  }
}

// The walk order is part of the stored format: the effect records' strings, then the executable
// name, then the object name. Reordering it would give strings each other's text.
void thrown_weapon_interface::unmash(mash_info& info, void* owner_word, uint32_t section) {
  for (weapon_fx_record* r : effect_records())
    r->unmash(info, owner_word, section);
  script_executable_name.unmash(info, owner_word, section);
  script_object_name.unmash(info, owner_word, section);
}

void thrown_weapon_interface::post_unmash() {
  weapon_interface_extender::post_unmash();
  owner = nullptr;
  weapon = nullptr;
  // The pool and the in-flight array are run-time pointers: the stored words
  // are stale until the owner and the set-up below fill them.
  grenade_pool = nullptr;
  grenades_in_flight = nullptr;
  for (weapon_fx_record* r : effect_records())
    r->post_unmash();
  // Set-up comes after the pointers are nulled, because it creates the in-flight array and a later
  // reset would lose it.
  thrown_weapon_grenade_setup(this);
}

void thrown_weapon_interface::release_members() {
  thrown_weapon_grenade_teardown(this);
  for (weapon_fx_record* r : effect_records())
    r->release();
  // A loaded weapon's strings lie in its pack and are let go here; a
  // constructed one lets go of its own in its destructor.
  if (constructed == 0) {
    for (weapon_fx_record* r : effect_records())
      r->script_function.finalize();
    script_executable_name.finalize();
    script_object_name.finalize();
  }
  weapon_interface_extender::release_members();
}

entity_base* thrown_weapon_interface::set_owner(entity_base* e) {
  weapon_interface_extender::set_owner(e);
  if (weapon == nullptr) return e;
  // Flags of 0x9 become 0x2109801 on a built weapon.
  if (constructed != 0) weapon->flags = (weapon->flags | 0x2109800u) & ~0x8u;
  // A second owner gives the first pool reference back, so the pool counts
  // one user per weapon.
  grenade_pool_release(grenade_pool);
  grenade_pool = grenade_pool_acquire(this, 0);
  return e;
}

void thrown_weapon_interface::throw_at(entity_base*, uint32_t, const vector3d&) {
  // TODO(world): the throw.
}
