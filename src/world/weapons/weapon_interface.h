// The weapon interfaces: weapon_interface (type 6), which every weapon entity
// carries, and the three kinds that sit beside it on the same entity and keep
// a pointer to it (thrown 7, gun 8, melee 9).
//
// TODO(world): the weapon interface's name, hit-reaction lists and registry;
// the gun's shots, beams and bolts; the thrown weapon's settings and launch.
// For now each
// class has the fields the holder chain, the owner binding and the gun
// registry need, in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash_id.h"
#include "interfaces/base/entity_interface.h"
#include "world/weapons/gun_beam.h"
#include "resources/keys/resource_key.h"

class entity_base;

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

class weapon_interface : public entity_interface {
 public:
  using mash_base_class = entity_interface;
  static constexpr const char* mash_class_name = "weapon_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("weapon_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<entity_interface>(hash); }
  uint32_t get_size() const override { return sizeof(weapon_interface); }

  // The placement defaults, nothing held, hidden; into the registry.
  weapon_interface();
  explicit weapon_interface(mash_in_place_t t) : entity_interface(t) {}
  ~weapon_interface() override;
  // Loaded in place: nothing held, hidden, not drawn, links cleared, then
  // into the registry.
  void post_unmash() override;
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

  // Every live weapon interface stands in one registry.
  weapon_interface* next;
  weapon_interface* prev;
  void* list;  // the registry holding it; null when unlinked
  // TODO(world): the name and the description id before the placement, and
  // the reaction lists after it.
  weapon_attach_info attach;
  uint32_t holder;  // entity handle of the character holding the weapon; 0 none
  uint32_t weapon_flags;
  float settle_timer;  // seconds left for a dropped weapon to come to rest
  uint8_t shown;       // the weapon is meant to be visible
  uint8_t pad_25[3];
  // TODO(world): where these lie in the stored interface. The AI's weapon
  // module reads and writes them: bit 0 of the flag word in hand, bit 4 an
  // aim beam, bit 6 the beam on; the second flag word's firing bits; the
  // description copied in when the weapon is spawned; and the last
  // attachment asked for (0 none, 1 holster point, 2 hand point).
  uint32_t flags;
  uint32_t flags2;
  uint32_t description[25];
  uint8_t attached;
  uint8_t pad_attached[3];
  // TODO(world): its stored place (after the name). The identity of the
  // weapon's description: the guns of one description share a beam pool.
  uint32_t description_id;

 private:
  // Attached to the holder: shown when asked and bit 16 allows it, else
  // hidden; filed in the regions either way.
  void show_attached(bool show_it);
};

// The relative transform of an offset (w ignored), three angles in radians
// and a scale: the rotations about -x, then -y, then -z (row vectors), each
// axis row times the scale with w 0, and the position row (offset, 1).
matrix4x4& make_po_from_euler(matrix4x4& out, const vector4& offset, const vector3d& angles, float scale);
// Every one of the sixteen elements of in times the scale.
matrix4x4& matrix4x4_scaled(matrix4x4& out, const matrix4x4& in, float scale);

// Advances every registered weapon interface by dt times its owner's time
// scale (the world's without a time interface).
void weapon_interfaces_frame_update(float dt);
// The registry's count, for tests and diagnostics.
uint32_t weapon_interface_count();

// The weapon interface of the entity, made and inserted when it has none.
weapon_interface* create_weapon_interface_on_demand(entity_base* e);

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

class thrown_weapon_interface : public weapon_interface_extender {
 public:
  using mash_base_class = weapon_interface_extender;
  static constexpr const char* mash_class_name = "thrown_weapon_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("thrown_weapon_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<weapon_interface_extender>(hash); }
  uint32_t get_size() const override { return sizeof(thrown_weapon_interface); }

  thrown_weapon_interface()
      : damage(0), submunition_item(0), local_fire_direction(0, 0, 1), launch_speed(10.0f), launches(0),
        last_target(0), last_target_position(0, 0, 0), last_direction(0, 0, 0), last_speed(0) {}
  explicit thrown_weapon_interface(mash_in_place_t t) : weapon_interface_extender(t) {}

  uint32_t get_type_id() const override { return interface_type_thrown_weapon; }

  // The first of the grenade's settings: what a guard that blocks the
  // weapon reads as the attack's weight.
  int32_t damage;
  // TODO(world): the settings after the damage (the blast and timing
  // settings to the grenade pool and the pending throw) and after the item.
  uint32_t submunition_item;  // entity handle of the sub-munition item; 0 none
  // TODO(world): the stored place of the launch settings. The fire direction
  // is in the holder's frame; launch records the throw until the grenade
  // pool takes it.
  vector3d local_fire_direction;
  float launch_speed;
  uint32_t launches;
  uint32_t last_target;
  vector3d last_target_position;
  vector3d last_direction;
  float last_speed;

  void launch(uint32_t target, const vector3d& target_position);
};
static_assert(offsetof(thrown_weapon_interface, damage) == 16);

// Every gun weapon interface stands in one registry, a doubly linked list.
class gun_weapon_interface : public weapon_interface_extender {
 public:
  using mash_base_class = weapon_interface_extender;
  static constexpr const char* mash_class_name = "gun_weapon_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("gun_weapon_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<weapon_interface_extender>(hash); }
  uint32_t get_size() const override { return sizeof(gun_weapon_interface); }

  // Joins the registry (made on the first registration).
  gun_weapon_interface();
  explicit gun_weapon_interface(mash_in_place_t t) : weapon_interface_extender(t) {}
  ~gun_weapon_interface() override;

  uint32_t get_type_id() const override { return interface_type_gun_weapon; }
  // Loaded in place: links cleared, then into the registry.
  void post_unmash() override;
  void release_members() override;
  // The owner, then the beam pool of the weapon's description (10 bolt
  // records for a bolt gun, else 5 tracers).
  entity_base* set_owner(entity_base* e) override;

  void link();
  // Out of the registry; nothing when it is not in it.
  void unlink();
  // TODO(world): aim, fire, shots and bolts in flight.
  virtual void frame_advance(float dt);

  gun_weapon_interface* next;
  gun_weapon_interface* prev;
  void* list;  // the registry holding it; null when unlinked
  // TODO(world): the hits gathered during one shot (made at fix-up).
  void* pending_hits;
  // Damage per hit (10 unless the data says otherwise); a guard that blocks
  // the shot reads it as the attack's weight.
  int32_t damage;
  // TODO(world): the rest of the gun's description after the damage; its
  // aim, clip and muzzle below have no stored place yet. fire spends a
  // round and counts the shot until the shots themselves are built.
  vector3d muzzle_offset;
  uint32_t aim_target;
  vector3d aim_point;
  uint8_t aim_point_set;
  uint8_t pad_aim[3];
  int32_t clip_size;
  int32_t rounds;
  uint32_t shots_fired;

  // TODO(world): the stored place of the shot's range (0 or less: 300), the
  // bolts' homing rate, the two beam descriptions and the bolt list, and
  // the gun's unmash (script name, effect records, then each description's
  // unmash for its second texture).
  float range;
  float homing_rate;
  beam_description shot_beam;
  beam_description sight_beam;
  std::vector<blaster_beam*>* bolts;  // bolts in flight; made at fix-up

  void get_muzzle_point(vector3d& out) const;
  // A round spent and the shot counted; a gun that draws beams draws it
  // from the muzzle to the aim point, as a bolt when it fires bolts.
  void fire();
  // With a holder and an aim beam the sight beam is made and goes on.
  void start_aim_beam();
  // The sight beam is destroyed and goes off.
  void stop_aim_beam();

 private:
  // Both beam descriptions let go (their entities and the pool reference),
  // and the bolt list goes; safe to run twice.
  void release_beams();
};
static_assert(offsetof(gun_weapon_interface, next) == 16);
static_assert(offsetof(gun_weapon_interface, damage) == 32);

// Advances every gun weapon interface of the registry by dt.
void gun_weapon_interfaces_frame_advance(float dt);
// The registry's count, for tests and diagnostics.
uint32_t gun_weapon_interface_count();

// Stores the holder in the weapon interface and follows the chain of
// sub-munition items: while the owner of the weapon has a thrown weapon
// interface whose item is alive, the item's weapon interface takes the
// holder too.
void item_holder_chain_set(weapon_interface* holder, uint32_t value);
