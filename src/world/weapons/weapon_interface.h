// The weapon interfaces: weapon_interface (type 6), which every weapon entity
// carries, and the three kinds that sit beside it on the same entity and keep
// a pointer to it (thrown 7, gun 8, melee 9).
//
// TODO(world): the weapon interface's placement data, name, hit-reaction
// lists, settle timer work, frame update, draw and holster; the gun's shots,
// beams and bolts; the thrown weapon's settings and launch. For now each
// class has the fields the holder chain, the owner binding and the gun
// registry need, in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "interfaces/base/entity_interface.h"
#include "world/weapons/gun_beam.h"
#include "world/weapons/weapon_fx_record.h"

class entity_base;

class weapon_interface : public entity_interface {
 public:
  using mash_base_class = entity_interface;
  static constexpr const char* mash_class_name = "weapon_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("weapon_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<entity_interface>(hash); }
  uint32_t get_size() const override { return sizeof(weapon_interface); }

  weapon_interface();
  explicit weapon_interface(mash_in_place_t t) : entity_interface(t) {}

  uint32_t get_type_id() const override { return interface_type_weapon; }

  // TODO(world): the registry links and the fields between them and the
  // holder (name, description id, placement, reaction lists).
  uint32_t holder;  // entity handle of the character holding the weapon; 0 none
  uint32_t weapon_flags;
  float settle_timer;
  uint8_t shown;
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
};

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

class melee_weapon_interface : public weapon_interface_extender {
 public:
  using mash_base_class = weapon_interface_extender;
  static constexpr const char* mash_class_name = "melee_weapon_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("melee_weapon_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<weapon_interface_extender>(hash); }
  uint32_t get_size() const override { return sizeof(melee_weapon_interface); }

  melee_weapon_interface() : words{}, reaction_level_1(0), reaction_level_2(0) {}
  explicit melee_weapon_interface(mash_in_place_t t) : weapon_interface_extender(t) {}

  uint32_t get_type_id() const override { return interface_type_melee_weapon; }

  uint32_t words[2];
  int32_t reaction_level_1;
  int32_t reaction_level_2;
};
static_assert(offsetof(melee_weapon_interface, reaction_level_1) == 24);
static_assert(sizeof(melee_weapon_interface) == 32);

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
class gun_weapon_interface : public weapon_interface_extender {
 public:
  using mash_base_class = weapon_interface_extender;
  static constexpr const char* mash_class_name = "gun_weapon_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("gun_weapon_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<weapon_interface_extender>(hash); }
  uint32_t get_size() const override { return sizeof(gun_weapon_interface); }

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
      : weapon_interface_extender(t), fire_fx(t), ricochet_fx(t), impact_fx(t), bodyhit_fx(t) {}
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
  // TODO(world): the stored place of the description after the damage and
  // the gun's unmash (script name, effect records, then each beam
  // description's unmash for its second texture); the fields below keep
  // the description's order.
  vector3d muzzle_offset;
  uint32_t aim_target;
  vector3d aim_point;
  uint8_t aim_point_set;
  uint8_t pad_aim[3];
  int32_t clip_size;  // 0 or less: no clip
  int32_t rounds;
  uint32_t shots_fired;
  float refire_interval;
  float cooldown;
  float spread;  // full opening angle of the scatter cone, radians
  int32_t pellets;
  int32_t strong_hit_count;  // pending hits from which the hit is strong; -1 never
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
  uint8_t needs_cock;
  uint8_t empty_clicked;
  uint8_t shot_hit;
  uint8_t top_priority;
  int32_t max_penetrations;
  int32_t max_hits_per_victim;
  float active_frames;
  float priority;

  float range;  // 0 or less: 300
  float homing_rate;
  beam_description shot_beam;
  beam_description sight_beam;
  std::vector<blaster_beam*>* bolts;  // bolts in flight; made at fix-up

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
static_assert(offsetof(gun_weapon_interface, damage) == 32);

// A shot direction scattered inside the cone of full angle spread about
// direction: tilted by (2 r1 / 32767 - 1) * spread / 2 about side, then spun
// by r2 / 32767 turns about direction (r1, r2 in 0..32767).
vector3d gun_scatter_direction(const vector3d& direction, const vector3d& side, float spread, int32_t r1,
                               int32_t r2);

// Advances every gun weapon interface of the registry by dt.
void gun_weapon_interfaces_frame_advance(float dt);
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
