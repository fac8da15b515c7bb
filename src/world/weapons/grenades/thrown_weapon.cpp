/*
 * Turns a weapon's throw settings into a flying grenade. The throw starts from a stored direction,
 * is carried into the holder's frame, scattered within a cone, and ends in a launch that takes a
 * grenade from a pool and resets it for this flight. The weapon side keeps the pool reference and
 * the in-flight array: set-up follows loading, the pool comes with the owner, and teardown begins
 * both release and destruction. Until an owner has brought a pool, a throw produces no grenade.
 * Pool grenades are reused, so much of the launch overwrites what the last flight left behind.
 */
#include <array>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_collision_history.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "entity/model/measures/distance_clip_range.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/grenades/grenade_pool.h"
#include "world/weapons/grenades/guidance_system.h"
#include "world/weapons/weapon_interface.h"

namespace {

// v as a row vector times the rotation rows of m (no translation).
vector3d turned(const vector3d& v, const matrix4x4& m) {
  // Multiplying from the left means (0, 0, 1) comes out as row 2 of m. The length of v survives
  // only if the rows are orthonormal, so callers normalize afterwards.
  return vector3d(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

// The frame looking along d from the origin.
matrix4x4 looking_along(const vector3d& d) {
  matrix4x4 f;
  f.set_identity();
  matrix4x4_look_at(f, d);
  return f;
}

// (2r - 1) x scale: a draw in [-scale, scale].
float signed_draw(float scale) { return (2.0f * random_unit_float() - 1.0f) * scale; }

// A tumble of up to half a turn a second about each axis; z drawn first.
vector3d random_tumble() {
  // Three separate statements fix the order of the draws. Written as constructor arguments, their
  // evaluation order would be up to the compiler, and the same random sequence could give another
  // tumble.
  const float z = signed_draw(pi);
  const float y = signed_draw(pi);
  const float x = signed_draw(pi);
  return vector3d(x, y, z);
}

// Handle 0 stands for no entity and skips the lookup. Callers test the result for null before they
// use it.
entity_base* entity_of(uint32_t handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }

// Its regions follow from where it is at the next region update.
void file_in_regions(entity_base* e) {
  if (e->is_entity()) static_cast<entity*>(e)->request_region_update();
}

// An entity without a sound interface stays silent; that is not an error.
void post_sound(entity_base* e, const char* event) {
  if (auto* s = static_cast<sound_interface*>(entity_get_interface(e, interface_type_sound)))
    s->post_event(compute_string_hash(event), false);
}

// A remote weapon's "RADIO_DETONATE": the grenade of the callback blows up.
void thrown_weapon_grenade_action_callback(event*, uint32_t, uint32_t data) {
  // The data word is the grenade's address, packed by launch when it registers this callback, so a
  // pointer has to fit in 32 bits for the round trip to work.
  if (auto* g = reinterpret_cast<grenade*>(data)) g->detonate(4, nullptr);
}

}  // namespace

// The default direction has unit length (0.7071 squared, twice, is 1) and points halfway between y
// and z. The pool and the in-flight array start out null, and launch checks both.
thrown_weapon_interface::thrown_weapon_interface()
    : damage(0), impact(0), word_24(0), word_28(0), direct_hit_factor(1.0f), blast_radius(0), word_40(0),
      push_force(0), life_time(0), life_variance(0), arming_delay(0), bounce_factor(0), slide_factor(0), pad_68(0),
      throw_direction(0, 0.70710677f, 0.70710677f), throw_speed(10.0f), last_explosion_position(0, 0, 0), throw_effect_offset(0, 0, 0),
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

// Teardown is handed this object while owner and weapon are still set; they are cleared after it
// returns.
thrown_weapon_interface::~thrown_weapon_interface() {
  thrown_weapon_grenade_teardown(this);
  owner = nullptr;
  weapon = nullptr;
}

// Selectors 1 to 6 run through three pairs, odd for the first element and even for the second: 4
// gives reaction_pair_tracked[1]. Any other selector gives 0.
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
  thrown_weapon_grenade_setup(this);
}

// Runs from the derived state down to the base: teardown, effect records, strings, then the base
// class's own members.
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
  // The base call above comes first because the weapon pointer is tested right after it. With no
  // weapon the function returns here and leaves the pool as it was.
  if (weapon == nullptr) return e;
  if (constructed != 0) weapon->flags = (weapon->flags | 0x2109800u) & ~0x8u;
  // A second owner gives the first pool reference back, so the pool counts
  // one user per weapon.
  grenade_pool_release(grenade_pool);
  grenade_pool = grenade_pool_acquire(this, 0);
  return e;
}

// Only the direction is kept; the length of the argument is dropped, since speed comes from
// throw_speed.
void thrown_weapon_interface::set_throw_direction(const vector3d& direction) {
  throw_direction = direction;
  throw_direction.normalize();
}

void thrown_weapon_interface::use(entity_base* thrower) {
  // Cleared before the throw, so a request made by a script or event during the throw is not wiped
  // out afterwards. The pending target and point are left as they are.
  pending_throw = 0;
  throw_at(thrower, pending_target, pending_point);
}

void thrown_weapon_interface::throw_at(entity_base* thrower, uint32_t target, const vector3d& target_point) {
  entity_base* t = weapon != nullptr ? entity_of(weapon->holder) : nullptr;
  // The frame for the throw comes from the weapon's holder, else the given thrower, else the
  // owner. If none is found, or it has no world frame, the direction is used unturned.
  if (t == nullptr) t = thrower != nullptr ? thrower : get_owner();
  vector3d d = throw_direction;
  const uint32_t flags = weapon != nullptr ? weapon->flags : 0;
  if ((flags & flag_world_aim) == 0 && t != nullptr && t->world_po != nullptr) d = turned(d, *t->world_po);
  d.normalize();
  if (throw_spread > 0.0f) {
    // Scatter in a cone: tilt about row 1 by up to half of throw_spread either way, then roll
    // about row 2 by up to a full turn. With a spread of 0.2 and a draw of 0.75 the tilt is 0.5 x
    // 0.2 x 0.5 = 0.05 radians. The tilt must come first, as rolling a direction about itself
    // changes nothing. Both axes come from the untilted frame f.
    const matrix4x4 f = looking_along(d);
    matrix4x4 about;
    about.set_rotation_about_axis(row(f, 1), (2.0f * random_unit_float() - 1.0f) * throw_spread * 0.5f);
    d = turned(d, about);
    about.set_rotation_about_axis(row(f, 2), random_unit_float() * two_pi);
    d = turned(d, about);
    d.normalize();
  }
  launch(target, target_point, d, throw_speed, false, vector3d(0.0f, 0.0f, 0.0f));
  // Raised whether or not launch returned a grenade.
  if (entity_base* w = get_owner()) w->raise_event(event_id::USE);
}

// Expects d at unit length, because velocity is d times speed. Facing and guidance come first,
// then place, visual, regions, timers and motion; sounds, lists, effects and the script callback
// follow once the grenade is under way. Returns null without a pool.
grenade* thrown_weapon_interface::launch(uint32_t target, const vector3d& target_point, const vector3d& d,
                                         float speed, bool use_position, const vector3d& position) {
  if (grenade_pool == nullptr) return nullptr;
  entity_base* weapon_entity = get_owner();
  const uint32_t flags = weapon != nullptr ? weapon->flags : 0;
  const bool propelled = (flags & grenade_weapon_flag::propelled) != 0;
  grenade* g = grenade_pool_take(grenade_pool, this);
  physical_interface* p = find_physical_interface(g);

  // How it faces and flies.
  if ((flags & flag_world_aim) != 0) {
    g->set_rel_po(looking_along(d));
    if (p != nullptr) {
      p->angular_velocity = random_tumble();
      p->set_gravity_enabled(false);
    }
  } else if (propelled) {
    if (p != nullptr) {
      // Made only for a grenade that carries none yet: a pool grenade keeps
      // its rocket from one throw to the next.
      guidance_system* guide = p->get_guidance(0);
      if (guide == nullptr) guide = p->get_guidance(1);
      if (auto* rocket = static_cast<rocket_guidance_sys*>(guide)) {
        // One draw decides the lock. With a chance of 0.7, a draw of 0.4 sets the mode's bit and
        // clears the other, while a draw of 0.9 clears both. The guided flag is tested first and
        // wins if both flags are set.
        if ((flags & grenade_weapon_flag::guided) != 0)
          rocket->flags = guided_lock_chance >= random_unit_float() ? (rocket->flags | 0x1u) & ~0x2u
                                                                    : rocket->flags & ~0x3u;
        else if ((flags & grenade_weapon_flag::straight_redirect) != 0)
          rocket->flags = guided_lock_chance >= random_unit_float() ? (rocket->flags | 0x2u) & ~0x1u
                                                                    : rocket->flags & ~0x3u;
        rocket->target = target;
        rocket->aim_point = target_point;
        rocket->owner = weapon_entity != nullptr ? weapon_entity->handle : 0;
        // Each throw takes the weapon's settings afresh: the pool's rocket
        // may have flown for another weapon.
        rocket->turn_mode = guidance_turn_mode;
        rocket->turn_rate = guidance_turn_rate;
        rocket->acceleration = guidance_acceleration;
        rocket->tumble_time = guidance_tumble_time;
        rocket->steer_delay_base = guidance_steer_delay_base;
        rocket->accel_delay_base = guidance_accel_delay_base;
        rocket->tumble_time_range = guidance_tumble_time_range;
        rocket->steer_delay_range = guidance_steer_delay_range;
        rocket->accel_delay_range = guidance_accel_delay_range;
        rocket->drive_time = guidance_drive_time;
      }
    }
    g->set_rel_po(looking_along(d));
  } else if (p != nullptr) {
    p->angular_velocity = random_tumble();
    // Switched on explicitly, since a pool grenade may last have flown a world-aimed throw, which
    // turns gravity off.
    p->set_gravity_enabled(true);
  }

  if (p != nullptr) {
    p->set_sticky((flags & grenade_weapon_flag::rest_fuse) != 0);
    p->set_bouncy(true);
    // A grenade that ended its last flight stuck must not begin this one that way.
    p->flags &= ~physical_interface::flag_is_stuck;
    p->sticky_offset = sticky_offset;
    p->bounce_factor = bounce_factor;
    p->slide_factor = slide_factor;
  }

  // Where it starts.
  vector3d from = position;
  // A given position wins, else the weapon entity's place is used. With neither, the start stays
  // at the position argument, which throw_at passes as the origin.
  if (use_position)
    g->is_first_frame = false;
  else if (weapon_entity != nullptr)
    weapon_entity->get_abs_position(from);
  // Has to follow set_rel_po: the frames from looking_along sit at the origin and would undo the
  // position.
  g->set_rel_position(from);
  // A pool grenade last flew somewhere else: without this its first sweep
  // would run from where it came to rest to the thrower's hand.
  actor_reset_collision_history(g);
  g->get_abs_position(g->previous_position);

  // The visual entity follows the grenade's frame and shows or not as the
  // weapon's data says.
  entity_base* v = entity_of(g->visual_handle);
  if (v != nullptr) {
    // Copied after the grenade has been placed, so that the visual starts at the same spot.
    if (g->world_po != nullptr) v->set_rel_po(*g->world_po);
    v->flags |= 0x2000u;
    v->set_visible(false, false);
    v->set_visible(true, false);
    if (visibility_distance > 0.0f) entity_set_distance_clip_for(v, visibility_distance, 0);
    v->flags |= 0x40u;
    if (physical_interface* vp = find_physical_interface(v)) vp->set_physics_enabled(false);
    v->enable_collisions(0, 1);
    file_in_regions(v);
  }
  // Without a visual entity the grenade itself is what is seen. The same choice goes to the throw
  // effect and the launch script.
  entity_base* looks = v != nullptr ? v : g;
  if (plain_visual != 0)
    looks->flags &= ~0x800000u;
  else
    looks->flags |= 0x800000u;

  // Regions: taken over from the weapon entity, else the holder, and let go
  // of at once, so that from the next region update its own regions follow
  // from where it flies.
  entity_base* source = weapon_entity != nullptr && !weapon_entity->lacks_region() ? weapon_entity : nullptr;
  if (source == nullptr && weapon != nullptr) {
    entity_base* holder = entity_of(weapon->holder);
    if (holder != nullptr && !holder->lacks_region()) source = holder;
  }
  // The is_entity test has to come before the cast. With no usable source the copy is skipped.
  if (source != nullptr && source->is_entity()) {
    g->copy_regions_from(static_cast<entity*>(source));
    g->clear_manual_regions();
  }

  g->enable_collisions(0, 1);
  g->flags |= 0x40u | 0x2000u;
  g->set_visible(true, false);

  // The draw spreads the life evenly around life_time: 3 with a variance of 0.5 and a draw of 0.9
  // gives 3 + 0.5 x 0.8 = 3.4.
  g->life_timer = life_time + life_variance * (2.0f * random_unit_float() - 1.0f);
  g->arming_timer = arming_delay;

  vector3d axis = spin_axis;
  if (random_spin_axis != 0) {
    float c[3];
    // The first draw picks the sign, the second the size: 0.7 then 0.2 gives 0.2001, 0.3 then 0.2
    // gives -0.2001. The 0.0001 keeps each component off zero, so the axis can be normalized.
    for (float& k : c) k = random_unit_float() >= 0.5f ? random_unit_float() + 0.0001f : -0.0001f - random_unit_float();
    axis = vector3d(c[0], c[1], c[2]);
  }
  axis.normalize();
  g->spin_axis = axis;
  g->spin_rate = spin_rate + spin_variance * (2.0f * random_unit_float() - 1.0f);
  if (!propelled && g->arming_timer > 0.0f) g->is_clear_of_holder = true;

  const vector3d velocity = vector3d_scale(d, speed);
  if (p != nullptr) {
    p->set_physics_enabled(true);
    p->set_suspended(false);
    // Leftover motion is cancelled before the new push, which would otherwise add to it.
    p->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  }
  // A grenade put away in limbo comes back with its script running.
  g->leave_limbo();
  file_in_regions(g);
  if (p != nullptr) {
    // A guide in slot 0 takes over the launch with direction and speed; any other grenade is
    // pushed by its physics.
    if (guidance_system* guide = p->get_guidance(0))
      guide->launch(d, speed);
    else
      p->apply_force(velocity, true);
  }

  // Stopping first keeps a loop left from an earlier flight from playing under the new one.
  post_sound(g, "stop_grenade_loop");
  post_sound(g, "start_grenade_loop");
  post_sound(g, "grenade_throw");

  // The event is tied to the weapon entity's handle, so without that entity nothing is registered.
  if ((flags & grenade_weapon_flag::remote) != 0 && weapon_entity != nullptr)
    g->radio_callback_id = add_event_callback(event_id::RADIO_DETONATE, weapon_entity->handle,
                                              thrown_weapon_grenade_action_callback,
                                              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g)), true);

  {
    // One lock covers both lists, and the block ends it before effects and script run.
    recursive_lock_guard guard(&thrown_weapon_lock());
    if (grenades_in_flight != nullptr) grenades_in_flight->push_back(g);
    live_grenades().push_back(g);
  }

  if ((flags & grenade_weapon_flag::rest_fuse) != 0 && flight_effect_name != 0)
    g->flight_effect = g->add_ise_effect(string_hash(flight_effect_name), nullptr, string_hash(), string_hash(),
                                         false, false, false);
  if (lifetime_effect_name != 0)
    g->lifetime_effect = g->add_ise_effect(string_hash(lifetime_effect_name), nullptr, string_hash(),
                                           string_hash(), false, false, false);
  if (holder_throw_effect_name != 0 && weapon_entity != nullptr)
    weapon_entity->add_ise_effect(string_hash(holder_throw_effect_name), nullptr, string_hash(), string_hash(),
                                  false, false, false);

  vector3d at;
  g->get_abs_position(at);
  // A grenade without a world frame falls back to the z axis.
  const vector3d z = g->world_po != nullptr ? row(*g->world_po, 2) : vector3d(0.0f, 0.0f, 1.0f);
  throw_effect.play(false, at, z, weapon_entity, looks, weapon_entity, throw_effect_offset, true,
                    (flags & flag_silent_throw) == 0, weapon_entity, -1.0f);

  entity_base* shown = looks;
  // The records hold addresses of locals, so they are good only until this function returns. The
  // callback runs last and finds the grenade set up, moving and listed.
  const script_argument_record records[] = {{2, &velocity, 0}, {3, &shown, 0}};
  g->run_callback(grenade_callback_launch, records);
  return g;
}
