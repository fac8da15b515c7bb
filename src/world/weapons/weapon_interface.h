// The weapon interfaces: weapon_interface (type 6), which every weapon entity
// carries, and the three kinds that sit beside it on the same entity and keep
// a pointer to it (thrown 7, gun 8, melee 9).
//
// The thrown weapon's throw and launch steps are in thrown_weapon.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "core/strings/string_hash_id.h"
#include "interfaces/base/entity_interface.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/resource_key.h"
#include "world/objects/mash_record_ptr_vector.h"
#include "world/weapons/guns/gun_beam.h"
#include "world/weapons/weapon_fx_record.h"

class entity_base;
class grenade;

// Where a weapon sits on its holder: on the hand bone while drawn, on the
// holster bone while put away, each with a scale, a rotation in degrees and
// an offset. key, id, the two values and the flag bits other than 16 are
// carried for the data; nothing here reads them.
struct weapon_attach_info {
  resource_key key;
  string_hash_id id;
  float value_a;
  float value_b;
  uint32_t attach_flags;
  resource_key hand_bone;
  float hand_scale;
  vector3d hand_rotation;  // degrees
  vector3d hand_offset;
  resource_key holster_bone;  // empty: no holster bone, a holstered weapon is hidden
  float holster_scale;
  vector3d holster_rotation;  // degrees
  vector3d holster_offset;

  // "bip01 r hand", scales 1, the flags 0x4084, the rest zero and empty.
  void set_defaults();
};
static_assert(sizeof(weapon_attach_info) == 96);
static_assert(offsetof(weapon_attach_info, hand_bone) == 24);
static_assert(offsetof(weapon_attach_info, holster_bone) == 60);

// One entry of a weapon's hit-reaction lists: the gun looks its hit up by
// key and takes the level and the two values for the victim's reaction.
struct hit_reaction_entry {
  string_hash key;
  int32_t level;
  float value_1;
  float value_2;
};
static_assert(sizeof(hit_reaction_entry) == 16);

class weapon_interface : public entity_interface {
  MASH_CLASS_GLUE(weapon_interface, "weapon_interface", entity_interface)

 public:
  // The placement defaults, nothing held, hidden; into the registry.
  weapon_interface();
  explicit weapon_interface(mash_in_place_t t) : entity_interface(t), name(mString::in_place_tag{}) {}
  // Out of the registry; the name and the lists go with the object.
  ~weapon_interface() override;
  // The name's text, then both reaction lists: the slots and each entry
  // behind them. The description id and the placement's keys and id are
  // plain words with nothing to fix.
  void unmash(mash_info& info, void* owner_object, uint32_t section) override;
  // Loaded in place: nothing held, hidden, not drawn, links cleared, then
  // into the registry.
  void post_unmash() override;
  // Out of the registry; lets go of the name and both lists.
  void release_members() override;

  uint32_t get_type_id() const override { return interface_type_weapon; }

  // attach_flags bit 16: the weapon is never shown while attached.
  static constexpr uint32_t attach_never_shown = 0x10000;
  // Bit 0 of the flag word: in the hand (set by draw, cleared by holster).
  static constexpr uint32_t flag_drawn = 0x1;

  // Held: the weapon follows its holder's visibility (while meant to be
  // shown) and fade, and its physics stays off. Dropped and settling: the
  // settle timer runs down until the weapon slows to 0.25 u/s or less (or
  // the time is up); then its physics stops, it is filed in the regions
  // again and it is hidden.
  virtual void frame_advance(float dt);
  // Onto the holster bone (hidden without one), or the hand bone; shown
  // when asked and bit 16 of the attach flags allows it.
  virtual void holster(bool shown);
  virtual void draw(bool shown);
  virtual void hide();
  virtual void show();
  // Shows or hides for now without changing whether it is meant to be shown.
  virtual void set_shown(bool on);
  // Makes the weapon a child of the holder (of the holder's member of the
  // bone's name when the holder is a conglomerate that has one) and sets its
  // local transform from the offset, the rotation in degrees and the scale.
  // The transform is set also without a holder.
  void attach_to_holder(const resource_key& bone, float scale, const vector3d& offset, const vector3d& rotation);

  // The entity the weapon aims in the frame of: the holder while alive, else
  // the fallback, else the weapon's owner (null with none of them).
  entity_base* aim_reference(entity_base* fallback) const;
  // A direction local to the aim reference turned into world space, by its
  // axes rebuilt orthonormal (scale and shear of a stretched body dropped)
  // or by its axes as they stand. Neither moves it: a direction has no
  // place. Unturned without a reference or a world transform.
  vector3d aim_direction(const vector3d& local, entity_base* fallback) const;
  vector3d aim_direction_raw(const vector3d& local, entity_base* fallback) const;

  // Every live weapon interface stands in one registry.
  weapon_interface* next;
  weapon_interface* prev;
  void* list;  // the registry holding it; null when unlinked
  mString name;
  // string_hash of the weapon's description: the guns of one description
  // share a beam pool, the thrown weapons of one a grenade pool.
  uint32_t description_id;
  // In a union so that the in-place constructor, which does not name it,
  // leaves the loaded keys and id alone (their own constructors zero them).
  union {
    weapon_attach_info attach;
  };
  // The entries of a gun hit's first and second reaction block.
  mash_record_ptr_vector<hit_reaction_entry> list_a;
  mash_record_ptr_vector<hit_reaction_entry> list_b;
  uint32_t holder;  // entity handle of the character holding the weapon; 0 none
  // The weapon data flag word: bit 0 in hand, bit 4 an aim beam, bit 6 the
  // beam on, bit 7 bolts; the rest for the kinds.
  uint32_t flags;
  float settle_timer;  // seconds left for a dropped weapon to come to rest
  uint8_t shown;       // the weapon is meant to be visible
  uint8_t pad_shown[3];
  // Run time only, 0 in stored data: what the AI's weapon module keeps on
  // the weapon. The kind bits of the weapon it spawned (one-handed, aims
  // once drawn), its second flag word's firing bits, the description copied
  // in when the weapon is spawned, and the last attachment asked for (0
  // none, 1 holster point, 2 hand point).
  uint32_t weapon_flags;
  uint32_t flags2;
  uint32_t description[25];
  uint8_t attached;
  uint8_t pad_attached[3];

 private:
  // Attached to the holder: shown when asked and bit 16 allows it, else
  // hidden; filed in the regions either way.
  void show_attached(bool show_it);
};
static_assert(offsetof(weapon_interface, next) == 12);
static_assert(offsetof(weapon_interface, name) == 24);
static_assert(offsetof(weapon_interface, description_id) == 36);
static_assert(offsetof(weapon_interface, attach) == 40);
static_assert(offsetof(weapon_interface, list_a) == 136);
static_assert(offsetof(weapon_interface, list_b) == 152);
static_assert(offsetof(weapon_interface, holder) == 168);
static_assert(offsetof(weapon_interface, flags) == 172);
static_assert(offsetof(weapon_interface, settle_timer) == 176);
static_assert(offsetof(weapon_interface, shown) == 180);
static_assert(offsetof(weapon_interface, weapon_flags) == 184);
static_assert(sizeof(weapon_interface) == 296);

// The mash binding of the weapon interface and of the thrown weapon
// interface, run before the class registry is filled.
void bind_weapon_interface_mash_classes();

// The relative transform of an offset (w ignored), three angles in radians
// and a scale: the rotations about -x, then -y, then -z (row vectors), each
// axis row times the scale with w 0, and the position row (offset, 1).
matrix4x4& make_po_from_euler(matrix4x4& out, const vector4& offset, const vector3d& angles, float scale);
// Every one of the sixteen elements of in times the scale.
matrix4x4& matrix4x4_scaled(matrix4x4& out, const matrix4x4& in, float scale);

// The frame step of an object its owner entity times: dt times the owner's
// time interface scale, else the world's time scale. The full form takes the
// world's fifth factor (unless the interface is exempt from it); the reduced
// form, which the guns run on, never does.
float owner_scaled_step(entity_base* owner, float dt, bool reduced);

// Advances every registered weapon interface, in list order, by its owner's
// full scaled step.
void weapon_interfaces_frame_update(float dt);
// The registry's count, for tests and diagnostics.
uint32_t weapon_interface_count();

// The weapon interface of the entity, made and inserted when it has none.
weapon_interface* create_weapon_interface_on_demand(entity_base* e);
// The entity's gun weapon interface, or null (also for a null entity).
class gun_weapon_interface;
gun_weapon_interface* gun_weapon_of(entity_base* e);

// The shared base of the three kinds: the owner's weapon interface.
class weapon_interface_extender : public entity_interface {
 public:
  using mash_base_class = entity_interface;
  static constexpr const char* mash_class_name = "weapon_interface_extender";
  static constexpr uint32_t mash_class_hash = mash_name_hash("weapon_interface_extender");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<entity_interface>(hash); }

  weapon_interface_extender() : weapon(nullptr) {}
  explicit weapon_interface_extender(mash_in_place_t t) : entity_interface(t) {}
  ~weapon_interface_extender() override { weapon = nullptr; }

  // Stores the owner and keeps its weapon interface, making one when the
  // owner has none.
  entity_base* set_owner(entity_base* e) override;

  weapon_interface* weapon;
};
static_assert(offsetof(weapon_interface_extender, weapon) == 12);

// A swung weapon (a club, a pipe, any prop): it answers the two hit
// reaction levels its blows carry and tells listeners each time it is used.
// The blows themselves are dealt by the combat states.
class melee_weapon_interface : public weapon_interface_extender {
  MASH_CLASS_GLUE(melee_weapon_interface, "melee_weapon_interface", weapon_interface_extender)

 public:
  melee_weapon_interface() : words{}, reaction_level_1(0), reaction_level_2(0) {}
  explicit melee_weapon_interface(mash_in_place_t t) : weapon_interface_extender(t) {}

  // Loaded in place: the owner and weapon words of the image are stale, so
  // the interface answers no owner until set_owner binds it.
  void post_unmash() override;
  void release_members() override;

  uint32_t get_type_id() const override { return interface_type_melee_weapon; }

  // Raises "USE" on the weapon entity, once per call, whoever swings it.
  void use(entity_base* user);
  int32_t get_reaction_level_1() const { return reaction_level_1; }
  int32_t get_reaction_level_2() const { return reaction_level_2; }

  uint32_t words[2];  // stored with the interface; nothing here reads them
  int32_t reaction_level_1;
  int32_t reaction_level_2;
};
static_assert(offsetof(melee_weapon_interface, weapon) == 12);
static_assert(offsetof(melee_weapon_interface, words) == 16);
static_assert(offsetof(melee_weapon_interface, reaction_level_1) == 24);
static_assert(offsetof(melee_weapon_interface, reaction_level_2) == 28);
static_assert(sizeof(melee_weapon_interface) == 32);

// The mash binding of the melee weapon interface, run before the class
// registry is filled.
void bind_melee_weapon_mash_classes();

// A thrown weapon: hand grenades, sticky and remote charges, mines, rockets
// and the sub-munition items of cluster charges differ only in these
// settings. The object is loaded in place from a pack with every setting
// filled in, so its layout is the stored one; post_unmash fixes it up and
// ends with the grenade set-up (grenade_pool.h).
class thrown_weapon_interface : public weapon_interface_extender {
 public:
  using mash_base_class = weapon_interface_extender;
  static constexpr const char* mash_class_name = "thrown_weapon_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("thrown_weapon_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<weapon_interface_extender>(hash); }
  uint32_t get_size() const override { return sizeof(thrown_weapon_interface); }
  static void mash_construct_in_place(void* at) { ::new (at) thrown_weapon_interface(::mash_in_place); }

  // A run-time weapon: zero settings, no fuse at rest, lobbed forward and 45
  // degrees up at 10 u/s, no pool or in-flight array until its owner and
  // its set-up.
  thrown_weapon_interface();
  explicit thrown_weapon_interface(mash_in_place_t t)
      : weapon_interface_extender(t), explode_effect(t), bounce_effect(t), throw_effect(t), arm_effect(t),
        intercept_effect(t), script_executable_name(mString::in_place_tag{}),
        script_object_name(mString::in_place_tag{}) {}

  uint32_t get_type_id() const override { return interface_type_thrown_weapon; }

  // Reaction levels of the three pairs: pair a, the pair for victims whose
  // second flag word has bit 9, the pair for everyone else.
  int32_t get_reaction_level(uint32_t which) const;

  // The grenade's damage, blast and timing. A guard that blocks the weapon
  // reads damage as the attack's weight; a blast radius of 0 or less means a
  // fuse clears the grenade instead of blowing it up.
  int32_t damage;
  float impact;
  uint32_t word_24;  // stored; nothing reads it
  uint32_t word_28;  // stored; nothing reads it
  float direct_hit_factor;
  float blast_radius;
  uint32_t word_40;  // stored; nothing reads it
  float push_force;
  float life_time;      // seconds, plus life_variance times a draw in [-1, 1]
  float life_variance;
  float arming_delay;   // seconds
  // Copied into the grenade's physics at every throw.
  float bounce_factor;
  float slide_factor;
  uint32_t pad_68;
  weapon_fx_record explode_effect;
  weapon_fx_record bounce_effect;
  weapon_fx_record throw_effect;
  weapon_fx_record arm_effect;
  weapon_fx_record intercept_effect;
  // In the thrower's frame (in world space with the world-aim flag); the AI
  // writes it, normalised, before each throw.
  vector3d throw_direction;
  float throw_speed;  // units per second
  vector3d last_explosion_position;
  vector3d throw_effect_offset;  // relative to the weapon entity
  vector3d spin_axis;
  float spin_rate;
  float spin_variance;
  // Template of each grenade's separate visual entity; empty none. Keys sit
  // in unions so that the in-place constructor leaves their loaded words.
  union {
    resource_key visual_template;
  };
  // Ise effect names (string hashes; 0 none).
  uint32_t lifetime_effect_name;
  uint32_t flight_effect_name;  // only with the rest-fuse flag
  uint32_t holder_throw_effect_name;
  uint32_t victim_effect_name;
  uint32_t fuse_effect_name;
  uint32_t impact_effect_name;
  float guided_lock_chance;  // 0 to 1
  // Copied into the rocket guidance at each propelled launch.
  float guidance_turn_mode;
  float guidance_turn_rate;
  float guidance_acceleration;
  float guidance_tumble_time;
  float guidance_steer_delay_base;
  float guidance_accel_delay_base;
  float guidance_tumble_time_range;
  float guidance_steer_delay_range;
  float guidance_accel_delay_range;
  float guidance_drive_time;
  float sticky_offset;
  float proximity_radius;
  float visibility_distance;  // 0 or less: none
  // The pool shared by the weapons of this kind; null until the owner is set.
  struct grenade_pool* grenade_pool;
  // The throw state, reset by the set-up after load.
  uint8_t pending_throw;
  uint8_t pad_pending[3];
  uint32_t pending_target;
  vector3d pending_point;
  // Template of the sub-munition item (an entity carrying its own thrown
  // weapon); empty none.
  union {
    resource_key submunition_template;
  };
  uint32_t submunition_item;  // entity handle made by the set-up; 0 none
  int32_t submunition_count;
  float submunition_spread;  // radians
  // Rows of the detonation frame: +-1 x, +-2 y, +-3 z, negative negated.
  int32_t submunition_axis;
  int32_t submunition_turn_axis;
  float rest_fuse;     // seconds at rest before the fuse fires; negative none
  float throw_spread;  // full opening angle of the scatter cone; 0 or less none
  int32_t reaction_pair_a[2];
  int32_t reaction_pair_tracked[2];
  int32_t reaction_pair[2];
  // The game-script object that receives the grenade's callbacks.
  mString script_executable_name;
  mString script_object_name;
  uint8_t guided_redirect;
  uint8_t plain_visual;
  uint8_t random_spin_axis;
  uint8_t align_to_velocity;
  // The grenades this weapon has thrown and not yet cleared; null until the
  // weapon's set-up after load makes it.
  std::vector<grenade*>* grenades_in_flight;

  // Weapon flag bits only the throw reads: the throw effect plays without
  // sound; a pool grenade borrows an actor weapon's model; the throw
  // direction is a world direction.
  static constexpr uint32_t flag_silent_throw = 0x2;
  static constexpr uint32_t flag_borrow_model = 0x100000;
  static constexpr uint32_t flag_world_aim = 0x800000;

  // throw_direction = the direction normalised (the AI writes it before
  // each throw).
  void set_throw_direction(const vector3d& direction);
  // pending_throw cleared, then a throw at pending_target and pending_point.
  void use(entity_base* thrower);
  // A throw at the target (a handle, 0 none) and point by the holder, else
  // the thrower, else the weapon entity: throw_direction carried into that
  // thrower's frame (unless it aims in world space), scattered within the
  // spread cone, launched at throw_speed; then "USE" on the weapon entity.
  void throw_at(entity_base* thrower, uint32_t target, const vector3d& target_point);
  // A pool grenade put in flight along the unit direction at the speed,
  // from the position when use_position is set, else from the weapon
  // entity. The grenade, or null without a pool.
  grenade* launch(uint32_t target, const vector3d& target_point, const vector3d& direction, float speed,
                  bool use_position, const vector3d& position);
  const vector3d& get_last_explosion_position() const { return last_explosion_position; }

  // explode, bounce, throw, arm, intercept.
  std::array<weapon_fx_record*, 5> effect_records() {
    return {&explode_effect, &bounce_effect, &throw_effect, &arm_effect, &intercept_effect};
  }

  // The five effect records' script names, then the two script names (the
  // keys and effect names are plain words read where they lie).
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // Fixed up in place: owner and weapon cleared, the effect records bound,
  // then the grenade set-up. Torn down before unload and on destruction
  // (in-flight grenades cleared, the pool released).
  void post_unmash() override;
  void release_members() override;
  ~thrown_weapon_interface() override;
  // The owner, then one more user of the grenade pool of the weapon's kind.
  entity_base* set_owner(entity_base* e) override;
};
static_assert(offsetof(thrown_weapon_interface, damage) == 16);
static_assert(offsetof(thrown_weapon_interface, word_24) == 24);
static_assert(offsetof(thrown_weapon_interface, blast_radius) == 36);
static_assert(offsetof(thrown_weapon_interface, arming_delay) == 56);
static_assert(offsetof(thrown_weapon_interface, slide_factor) == 64);
static_assert(offsetof(thrown_weapon_interface, explode_effect) == 72);
static_assert(offsetof(thrown_weapon_interface, bounce_effect) == 152);
static_assert(offsetof(thrown_weapon_interface, throw_effect) == 232);
static_assert(offsetof(thrown_weapon_interface, arm_effect) == 312);
static_assert(offsetof(thrown_weapon_interface, intercept_effect) == 392);
static_assert(offsetof(thrown_weapon_interface, throw_direction) == 472);
static_assert(offsetof(thrown_weapon_interface, throw_speed) == 484);
static_assert(offsetof(thrown_weapon_interface, last_explosion_position) == 488);
static_assert(offsetof(thrown_weapon_interface, throw_effect_offset) == 500);
static_assert(offsetof(thrown_weapon_interface, spin_axis) == 512);
static_assert(offsetof(thrown_weapon_interface, spin_variance) == 528);
static_assert(offsetof(thrown_weapon_interface, visual_template) == 532);
static_assert(offsetof(thrown_weapon_interface, lifetime_effect_name) == 540);
static_assert(offsetof(thrown_weapon_interface, impact_effect_name) == 560);
static_assert(offsetof(thrown_weapon_interface, guided_lock_chance) == 564);
static_assert(offsetof(thrown_weapon_interface, guidance_turn_mode) == 568);
static_assert(offsetof(thrown_weapon_interface, guidance_drive_time) == 604);
static_assert(offsetof(thrown_weapon_interface, sticky_offset) == 608);
static_assert(offsetof(thrown_weapon_interface, proximity_radius) == 612);
static_assert(offsetof(thrown_weapon_interface, visibility_distance) == 616);
static_assert(offsetof(thrown_weapon_interface, grenade_pool) == 620);
static_assert(offsetof(thrown_weapon_interface, pending_throw) == 624);
static_assert(offsetof(thrown_weapon_interface, pending_target) == 628);
static_assert(offsetof(thrown_weapon_interface, pending_point) == 632);
static_assert(offsetof(thrown_weapon_interface, submunition_template) == 644);
static_assert(offsetof(thrown_weapon_interface, submunition_item) == 652);
static_assert(offsetof(thrown_weapon_interface, submunition_turn_axis) == 668);
static_assert(offsetof(thrown_weapon_interface, rest_fuse) == 672);
static_assert(offsetof(thrown_weapon_interface, throw_spread) == 676);
static_assert(offsetof(thrown_weapon_interface, reaction_pair_a) == 680);
static_assert(offsetof(thrown_weapon_interface, reaction_pair_tracked) == 688);
static_assert(offsetof(thrown_weapon_interface, reaction_pair) == 696);
static_assert(offsetof(thrown_weapon_interface, script_executable_name) == 704);
static_assert(offsetof(thrown_weapon_interface, script_object_name) == 716);
static_assert(offsetof(thrown_weapon_interface, guided_redirect) == 728);
static_assert(offsetof(thrown_weapon_interface, align_to_velocity) == 731);
static_assert(offsetof(thrown_weapon_interface, grenades_in_flight) == 732);
static_assert(sizeof(thrown_weapon_interface) == 736);

// The hits one shot gathers on one damageable root, summed and dealt once
// the shot's pellets are all traced.
struct gun_pending_hit {
  uint32_t victim;  // entity handle of the damageable root
  int32_t damage;   // summed
  vector3d position;   // of the latest hit
  vector3d direction;  // of the latest hit
  int32_t count;
  uint32_t part;  // body part handed to the damage; 10 when none was found
};

// Every gun weapon interface stands in one registry, a doubly linked list.
//
// A loaded gun lies in its pack in the layout below: the stored fields in
// the description's order, then the run-time words, which the fix-up clears.
class gun_weapon_interface : public weapon_interface_extender {
  MASH_CLASS_GLUE(gun_weapon_interface, "gun_weapon_interface", weapon_interface_extender)

 public:

  // Bits of the weapon interface's flag word a gun reads.
  static constexpr uint32_t flag_no_sound = 0x2u;
  static constexpr uint32_t flag_team_gun = 0x4u;
  static constexpr uint32_t flag_strong_hits = 0x8u;
  static constexpr uint32_t flag_sight = 0x10u;
  static constexpr uint32_t flag_beams = 0x20u;
  static constexpr uint32_t flag_sight_on = 0x40u;
  static constexpr uint32_t flag_bolts = 0x80u;
  static constexpr uint32_t flag_automatic = 0x100u;
  static constexpr uint32_t flag_firing = 0x200u;
  static constexpr uint32_t flag_along_barrel = 0x400u;

  // Joins the registry (made on the first registration) with the
  // description's defaults.
  gun_weapon_interface();
  explicit gun_weapon_interface(mash_in_place_t t)
      : weapon_interface_extender(t), script_function(mString::in_place_tag{}), fire_fx(t), ricochet_fx(t),
        impact_fx(t), bodyhit_fx(t) {}
  ~gun_weapon_interface() override;

  uint32_t get_type_id() const override { return interface_type_gun_weapon; }
  // The walk after the fixed part: the script name, the four effect
  // records' script names, then each beam description's second texture.
  void unmash(mash_info& info, void* owner_object, uint32_t section) override;
  // Loaded in place: links and run-time words cleared, the effect records
  // and beam textures bound, then into the registry.
  void post_unmash() override;
  void release_members() override;
  // The owner, then the beam pool of the weapon's description (10 bolt
  // records for a bolt gun, else 5 tracers).
  entity_base* set_owner(entity_base* e) override;

  void link();
  // Out of the registry; nothing when it is not in it.
  void unlink();
  // Cooldown, the sight trace, automatic fire and the continuous beam.
  virtual void frame_advance(float dt);

  // The trigger: the holder shoots when it resolves, else the argument,
  // else the weapon entity. A second trigger stops an automatic gun.
  void use(entity_base* shooter);
  // One shot of every pellet; an empty clip stops the gun and clicks. A
  // null shooter is the weapon entity.
  void fire(entity_base* shooter = nullptr);
  void reload();
  void cock();
  virtual void stop_firing();
  // Traces one pellet from the muzzle (or the sight origin): leaves the end
  // in aim_point and the entity hit in aim_target; true when it ended on
  // something. With gather_hits it walks through dodging and repeatedly
  // hit victims.
  bool trace_shot(entity_base* shooter, float spread, bool from_muzzle, const vector3d& aim, bool gather_hits);
  // Adds damage to the pending hit of the victim's damageable root (the
  // first hit on it records the gun's damage); nothing without a root.
  void queue_hit(entity_base* victim, const vector3d& position, const vector3d& direction, int32_t damage,
                 uint32_t part);
  virtual void apply_hit(entity_base* attacker, entity_base* hit, const vector3d& position, const vector3d& direction,
                         uint32_t part);
  // Deals the summed pending hits (blocks offered, strong hits counted) and
  // empties the list.
  void deal_pending_hits(entity_base* shooter);
  // Flies every bolt in the list one frame: new bolts wait two frames, a
  // homing bolt turns at most homing rate x dt towards its target, a
  // top-priority gun sweeps each step for hits, and dead bolts go back to
  // the pool once their tail has caught up.
  void advance_bolts(float dt);
  // Sweeps a bolt's step for what it hits, passing whoever dodges, is
  // immune to gunfire, shoots it or holds the gun (each joins the bolt's
  // hit list and is left out of the rest of the sweep). Every out may be
  // null.
  bool trace_bolt(blaster_beam* bolt, const vector3d& start, const vector3d& end, vector3d* point_out,
                  vector3d* normal_out, entity_base** entity_out, uint32_t* part_out);

  gun_weapon_interface* next;
  gun_weapon_interface* prev;
  void* list;  // the registry holding it; null when unlinked
  std::vector<gun_pending_hit>* pending_hits;  // made at fix-up
  // Damage per hit (10 unless the data says otherwise); a guard that blocks
  // the shot reads it as the attack's weight.
  int32_t damage;
  int32_t word_36;  // stored, -1 by default; nothing here reads it
  float word_40;    // stored, 0 by default; nothing here reads it
  int32_t clip_size;  // 0 or less: no clip
  int32_t rounds;
  uint32_t shots_fired;
  float refire_interval;
  float cooldown;
  float range;    // 0 or less: 300
  float word_68;  // stored, 1 by default; nothing here reads it
  float spread;   // full opening angle of the scatter cone, radians
  int32_t pellets;
  int32_t strong_hit_count;  // pending hits from which the hit is strong; -1 never
  // What the shot aims at, and after a shot what it hit.
  uint32_t aim_target;
  vector3d aim_point;
  vector3d muzzle_offset;
  mString script_function;  // called for every pellet; empty none
  weapon_fx_record fire_fx;
  weapon_fx_record ricochet_fx;
  weapon_fx_record impact_fx;
  weapon_fx_record bodyhit_fx;
  float blast_radius;  // 0 or less: no area damage
  float direct_blast_scale;
  float bolt_tail_length;
  float impulse;
  int32_t reaction_pair_a[2];
  int32_t reaction_pair_b[2];  // victims whose second flag word has bit 9
  int32_t reaction_pair_c[2];
  // In unions so that the in-place constructor, which does not name them,
  // leaves the loaded texture keys alone.
  union {
    beam_description shot_beam;
  };
  union {
    beam_description sight_beam;
  };
  std::vector<blaster_beam*>* bolts;  // bolts in flight; made at fix-up
  uint8_t needs_cock;
  uint8_t empty_clicked;
  uint8_t shot_hit;
  uint8_t pad_shot_hit;
  int32_t max_penetrations;
  float homing_rate;  // radians per second
  int32_t max_hits_per_victim;
  // Written each frame by the guns' frame pass.
  float active_frames;
  float priority;
  uint8_t top_priority;
  // Run time only, after the stored words: the AI has written an aim point
  // of its own (cleared at load).
  uint8_t aim_point_set;
  uint8_t pad_run_time[2];

  // fire, ricochet, impact, body hit.
  std::array<weapon_fx_record*, 4> effect_records() { return {&fire_fx, &ricochet_fx, &impact_fx, &bodyhit_fx}; }

  void get_muzzle_point(vector3d& out) const;
  // The sight beam's origin offset placed as the muzzle is.
  void get_sight_point(vector3d& out) const;
  // While an automatic gun fires, its shot beam runs from the muzzle to the
  // aim point; the sight beam from the sight origin to it.
  virtual void update_shot_beam();
  void update_sight_beam();
  // With a holder and an aim beam the sight beam is made and goes on.
  void start_aim_beam();
  // The sight beam is destroyed and goes off.
  void stop_aim_beam();

 private:
  void point_in_weapon_frame(const vector3d& offset, vector3d& out) const;
  // Both beam descriptions let go (their entities and the pool reference),
  // and the bolt list goes; safe to run twice.
  void release_beams();
  // The description's defaults and the run-time state of a fresh gun.
  void set_description_defaults();
};
static_assert(offsetof(gun_weapon_interface, next) == 16);
static_assert(offsetof(gun_weapon_interface, pending_hits) == 28);
static_assert(offsetof(gun_weapon_interface, damage) == 32);
static_assert(offsetof(gun_weapon_interface, word_36) == 36);
static_assert(offsetof(gun_weapon_interface, clip_size) == 44);
static_assert(offsetof(gun_weapon_interface, rounds) == 48);
static_assert(offsetof(gun_weapon_interface, refire_interval) == 56);
static_assert(offsetof(gun_weapon_interface, range) == 64);
static_assert(offsetof(gun_weapon_interface, spread) == 72);
static_assert(offsetof(gun_weapon_interface, pellets) == 76);
static_assert(offsetof(gun_weapon_interface, strong_hit_count) == 80);
static_assert(offsetof(gun_weapon_interface, aim_target) == 84);
static_assert(offsetof(gun_weapon_interface, aim_point) == 88);
static_assert(offsetof(gun_weapon_interface, muzzle_offset) == 100);
static_assert(offsetof(gun_weapon_interface, script_function) == 112);
static_assert(offsetof(gun_weapon_interface, fire_fx) == 128);  // 8-aligned: the records hold locks
static_assert(offsetof(gun_weapon_interface, ricochet_fx) == 208);
static_assert(offsetof(gun_weapon_interface, impact_fx) == 288);
static_assert(offsetof(gun_weapon_interface, bodyhit_fx) == 368);
static_assert(offsetof(gun_weapon_interface, blast_radius) == 448);
static_assert(offsetof(gun_weapon_interface, impulse) == 460);
static_assert(offsetof(gun_weapon_interface, reaction_pair_a) == 464);
static_assert(offsetof(gun_weapon_interface, reaction_pair_b) == 472);
static_assert(offsetof(gun_weapon_interface, reaction_pair_c) == 480);
static_assert(offsetof(gun_weapon_interface, shot_beam) == 488);
static_assert(offsetof(gun_weapon_interface, sight_beam) == 560);
static_assert(offsetof(gun_weapon_interface, bolts) == 632);
static_assert(offsetof(gun_weapon_interface, needs_cock) == 636);
static_assert(offsetof(gun_weapon_interface, shot_hit) == 638);
static_assert(offsetof(gun_weapon_interface, max_penetrations) == 640);
static_assert(offsetof(gun_weapon_interface, homing_rate) == 644);
static_assert(offsetof(gun_weapon_interface, max_hits_per_victim) == 648);
static_assert(offsetof(gun_weapon_interface, active_frames) == 652);
static_assert(offsetof(gun_weapon_interface, top_priority) == 660);
static_assert(offsetof(gun_weapon_interface, aim_point_set) == 661);
static_assert(sizeof(gun_weapon_interface) == 664);
static_assert(alignof(gun_weapon_interface) == 8);

// The mash binding of the gun weapon interface, run before the class
// registry is filled.
void bind_gun_weapon_mash_classes();

// A shot direction scattered inside the cone of full angle spread about
// direction: tilted by (2 r1 / 32767 - 1) * spread / 2 about side, then spun
// by r2 / 32767 turns about direction (r1, r2 in 0..32767).
vector3d gun_scatter_direction(const vector3d& direction, const vector3d& side, float spread, int32_t r1,
                               int32_t r2);

// The guns' frame job. A gun is considered while its sight is on, it fires,
// or it flies bolts whose newest still has its beam; any other gun has its
// ranking cleared and is not advanced. A considered gun gains an active
// frame and, with a live target, a score: up to 20 for a target drawn this
// frame (4 when not drawn), falling from the camera's 20 units out to 100,
// plus 5 for the hero. The four best ranked get top priority (the bolt
// sweep, which uses it up), then every considered gun is advanced, the best
// first, by its owner's reduced scaled step.
void gun_weapon_interfaces_frame_advance(float dt);
// The guns' ranking: a's active frames and score above b's.
bool gun_rank_greater(const gun_weapon_interface* a, const gun_weapon_interface* b);
// The registry's count, for tests and diagnostics.
uint32_t gun_weapon_interface_count();
// The registry's lock, which the guns' frame pass holds: every trigger takes
// it too, so shots cast from AI jobs run one at a time and never beside the
// frame pass.
struct recursive_lock* gun_weapon_lock();

// Stores the holder in the weapon interface and follows the chain of
// sub-munition items: while the owner of the weapon has a thrown weapon
// interface whose item is alive, the item's weapon interface takes the
// holder too.
void item_holder_chain_set(weapon_interface* holder, uint32_t value);
